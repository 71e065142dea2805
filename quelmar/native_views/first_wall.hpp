#pragma once

// The records the native wall writers copy and compare byte for byte: the
// prototype and shared definition records for the first wall of a project
// made from the metric template, and the records of a wall with the elements
// it hosts for a wall copy or an opening transfer. Both read every frame kind
// (101 headers, 102 element records, 103 graphics records) of the partition
// streams with the file's own element-id width.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"

namespace quelmar {

class RvtFile;
struct ClassTable;

// A shared definition the first wall builds on, with the class its element
// record has in the metric template. The name is owned: a calibration may
// be derived from a template read at run time and outlive its class table.
struct SharedDefinition {
  std::int64_t id = 0;
  std::string class_name;
};

// What the metric template holds: the prototype geometry record (one per
// frame kind 101, 102, 103, each with the CRC-32 of its body) and the eight
// shared definitions. These ids and checksums belong to one template; in any
// other file the ids name other records, or none, and the collection refuses
// rather than hand back a stranger's record.
inline constexpr std::int64_t kPrototypeLevelId = 311;

struct PrototypeCalibration {
  std::int64_t geometry_id = 354975;
  // The shared level, which a project may have renamed.
  std::int64_t level_id = kPrototypeLevelId;
  // Per frame kind 101, 102, 103; none: no calibrated template is known for
  // that kind, so no geometry record is accepted.
  std::array<std::optional<std::uint32_t>, 3> geometry_checksums;
  std::vector<SharedDefinition> shared = {
      {24, "MaterialElem"},   {30, "GStyleElem"},    {32, "GStyleElem"},      {311, "Level"},
      {398, "BasicWallType"}, {24925, "GStyleElem"}, {86961, "ProjectPhase"}, {99880, "CoverType"}};
};

// The calibration the library ships. No template is bundled yet, so it knows
// no geometry checksum and every prototype check refuses.
const PrototypeCalibration& metric_template_calibration();

struct PrototypeRecords {
  // Frame kind -> body of the prototype geometry record (prototype check only).
  std::map<std::uint32_t, std::vector<std::uint8_t>> geometry_by_kind;
  // Shared definition id -> body of its element record (frame kind 102).
  std::map<std::int64_t, std::vector<std::uint8_t>> shared_by_id;
  // Id -> frame kinds its records were found in: 1 for 101, 2 for 102, 4 for 103.
  std::map<std::int64_t, std::uint8_t> kinds_by_id;

  friend bool operator==(const PrototypeRecords&, const PrototypeRecords&) = default;
};

// The partition streams that hold at least one record: a project saved
// empty keeps a partition of no record beside its model's, which says
// nothing about where the model lies. Frames that do not inflate count as
// holding records (the scan that reads them then refuses them).
RvtResult<std::vector<std::string>> partitions_holding_records(const RvtFile& file);

// Reads the one partition stream that holds records of a template
// (`check_prototype` on) or of a project (off). Only records whose id is in
// `ids` are looked at; an empty set returns three empty maps. With
// `classes`, a wall element record in the set is refused ("В проекте уже
// есть стена."). Refusals (MalformedData): "Прототип требует одного
// проектного раздела." (not exactly one partition holding records), "Не
// удалось распаковать раздел проекта." (a frame does not inflate),
// "Неизвестная геометрия или состав метрического прототипа." (a geometry
// record with another checksum, twice in one kind, or missing from a kind),
// "В файле нет общих определений метрического прототипа {ids}." (shared
// definitions missing or of another class, ids ascending). Read errors pass
// through.
RvtResult<PrototypeRecords> collect_prototype_records(
    const RvtFile& file, const std::unordered_set<std::int64_t>& ids, const ClassTable* classes,
    bool check_prototype, const PrototypeCalibration& calibration = metric_template_calibration());

// Whether the template's level record and the project's differ only in the
// level's name: the project's name ("m_text") written into the template's
// record must give the project's record byte for byte. Never fails.
bool record_matches_after_rename(const ClassTable& classes,
                                 std::span<const std::uint8_t> prototype_body,
                                 std::span<const std::uint8_t> project_body);
// The same for the level of another id.
bool record_matches_after_rename(const ClassTable& classes, std::int64_t level_id,
                                 std::span<const std::uint8_t> prototype_body,
                                 std::span<const std::uint8_t> project_body);

// (element id, frame kind) -> the record, decoded completely.
using HostedWallRecords = std::map<std::pair<std::uint64_t, std::uint32_t>, DecodedRecord>;

// The records of the wall and of every element it hosts, one per element and
// frame kind, over every partition stream. Refusals (MalformedData):
// "incomplete or duplicate hosted-wall record" (a record that does not decode
// to its last byte, or a second record of one id and kind), "incomplete
// native records for a wall and its hosted opening" (not three records per
// listed id). Read and inflation errors pass through.
RvtResult<HostedWallRecords> collect_hosted_wall_records(const RvtFile& file,
                                                         const ClassTable& classes,
                                                         std::span<const std::uint64_t> ids);

}  // namespace quelmar
