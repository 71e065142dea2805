/*
 * Collects the raw records that a first wall is built from, compares records apart from a rename,
 * and collects the decoded records of hosted walls. The prototype path first requires a single
 * partition stream with records, then scans it once per frame kind with one shared PrototypeScan,
 * and judges completeness only after the last pass. The visitors answer not_found even after
 * taking records, because that keeps the scan going to the end; only a failure stops it early.
 */
#include "quelmar/native_views/first_wall.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quelmar/archive/class_queries.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/checksum_visitors.hpp"
#include "quelmar/visitors/record_visitors.hpp"
#include "quelmar/writeback/record_patch.hpp"
#include "quelmar/writeback/rename_edit.hpp"

namespace quelmar {

namespace {

constexpr std::array<std::uint32_t, 3> kRecordFrameKinds = {kPlainFrameKind, kElementFrameKind,
                                                            kGraphicsFrameKind};

constexpr std::string_view kUnknownPrototype =
    "Неизвестная геометрия или состав метрического прототипа.";
constexpr std::string_view kIncompleteHostedRecord = "incomplete or duplicate hosted-wall record";

// Distance from the plain kind, used as an index into the geometry checksums and as a bit number.
// The subtraction is unsigned, so a kind below kPlainFrameKind would wrap to a huge index; the
// scans here pass only the kinds listed above.
std::size_t kind_slot(std::uint32_t frame_kind) { return frame_kind - kPlainFrameKind; }
// Slots 0, 1 and 2 give 1, 2 and 4, so one byte per id can record which kinds were met.
std::uint8_t kind_bit(std::uint32_t frame_kind) {
  return static_cast<std::uint8_t>(1u << kind_slot(frame_kind));
}

// The bytes are copied so that the collected record does not depend on the batch it was found in.
std::vector<std::uint8_t> copy_body(std::span<const std::uint8_t> batch, const RecordSpan& span) {
  const auto body = span_body(batch, span);
  return {body.begin(), body.end()};
}

// An unknown class gives an empty name, which later fails the comparison with a definition's class
// name.
std::string class_name_of(const ClassTable& classes, std::span<const std::uint8_t> batch,
                          const RecordSpan& span) {
  const auto tag = span_class_of(classes, batch, span);
  const ClassDef* def = tag ? classes.class_def(*tag) : nullptr;
  return def ? def->name : std::string();
}

// Without a class list the wall test is off. The tag is the first two bytes of the body,
// little-endian, hence the size check. Only these two names match; subclasses are not followed.
bool names_wall_class(const ClassTable* classes, std::span<const std::uint8_t> body) {
  if (!classes || body.size() < 2) return false;
  const ClassDef* def = classes->class_def(load_u16le(body.data()));
  return def && (def->name == "SWall" || def->name == "VWall");
}

// Holds references only, apart from the map, so the ids, the calibration and the output must
// outlive the scan. The same object serves all three passes, which lets the results add up.
struct PrototypeScan {
  const std::unordered_set<std::int64_t>& ids;
  const ClassTable& file_classes;  // names the file's own records
  const ClassTable* wall_classes;  // the caller's list for the wall test
  bool check_prototype = false;
  const PrototypeCalibration& calibration;
  PrototypeRecords& out;
  // The class each shared definition's element record has in this file.
  std::map<std::int64_t, std::string> shared_classes;
};

const SharedDefinition* shared_definition(const PrototypeCalibration& calibration,
                                          std::int64_t id) {
  const auto it = std::find_if(calibration.shared.begin(), calibration.shared.end(),
                               [id](const SharedDefinition& d) { return d.id == id; });
  return it == calibration.shared.end() ? nullptr : &*it;
}

// Handles one batch of one frame kind. The geometry element is held to its checksums, while any
// other wanted id is tested for being a wall and kept if it is a shared definition.
CollectOutcome visit_prototype_records(PrototypeScan& scan, const RunView& batch) {
  const std::uint32_t kind = batch.frame_kind;
  for (const RecordSpan& span : batch_records(batch, element_id_width(scan.file_classes))) {
    const std::int64_t id = span_element_id(span);
    if (!scan.ids.contains(id)) continue;
    if (scan.check_prototype && id == scan.calibration.geometry_id) {
      // Three things refuse the geometry: no checksum for this kind, a body that differs from it,
      // and a second record of the same kind.
      const auto expected = scan.calibration.geometry_checksums[kind_slot(kind)];
      if (!expected || record_body_checksum(batch.bytes, span) != *expected ||
          !scan.out.geometry_by_kind.emplace(kind, copy_body(batch.bytes, span)).second)
        return CollectOutcome::failure(RvtError::malformed(std::string(kUnknownPrototype)));
    } else {
      // Only element records of the wanted ids are tested. The message says that the project
      // already has a wall.
      if (kind == kElementFrameKind &&
          names_wall_class(scan.wall_classes, span_body(batch.bytes, span)))
        return CollectOutcome::failure(RvtError::malformed("В проекте уже есть стена."));
      // The shared definitions are compared as element records: the header
      // and graphics records of an id say nothing about what it defines.
      if (kind == kElementFrameKind && shared_definition(scan.calibration, id)) {
        // Unlike the geometry, a repeated definition is no error: the later record replaces the
        // earlier one. Body and class name are replaced together and so stay a pair.
        scan.out.shared_by_id.insert_or_assign(id, copy_body(batch.bytes, span));
        scan.shared_classes.insert_or_assign(id,
                                             class_name_of(scan.file_classes, batch.bytes, span));
      }
    }
    // A new id starts at 0 and gains a bit per kind, so after the passes 1 | 4 = 5 means slots 0
    // and 2 were met, but not slot 1.
    scan.out.kinds_by_id[id] |= kind_bit(kind);
  }
  return CollectOutcome::not_found();
}

// The shared definitions that are missing, or are records of another class
// than in the template (the same ids name other elements in other files).
std::vector<std::int64_t> foreign_shared_definitions(const PrototypeScan& scan) {
  std::vector<std::int64_t> bad;
  for (const SharedDefinition& definition : scan.calibration.shared) {
    const auto found = scan.shared_classes.find(definition.id);
    if (found == scan.shared_classes.end() || found->second != definition.class_name)
      bad.push_back(definition.id);
  }
  // Sorted so that the ids in the error message do not depend on the calibration's order.
  std::sort(bad.begin(), bad.end());
  return bad;
}

// Both decompression failures become one malformed error saying that a project partition could not
// be unpacked. Other errors pass unchanged.
RvtError prototype_scan_error(RvtError error) {
  if (error.kind() == RvtErrorKind::DecompressionFailed ||
      error.kind() == RvtErrorKind::DecompressionLimit)
    return RvtError::malformed("Не удалось распаковать раздел проекта.");
  return error;
}

}  // namespace

const PrototypeCalibration& metric_template_calibration() {
  // Built on the first call and shared by all callers afterwards; C++ makes this initialisation
  // thread-safe.
  static const PrototypeCalibration calibration;
  return calibration;
}

RvtResult<std::vector<std::string>> partitions_holding_records(const RvtFile& file) {
  std::vector<std::string> out;
  for (const std::string& stream : partition_stream_names(file)) {
    auto payload = file.read_stream_payload(stream, file.limits().max_stream_bytes);
    if (!payload) return fail(payload.error());
    const PartitionIndex index = partition_frames_of(*payload);
    bool holds = false;
    for (const PartitionFrame& frame : index.frames) {
      // A frame that does not inflate counts as holding records, so a stream that cannot be read
      // is not mistaken for an empty one. Plain frames get only the plain scan, other frames the
      // tagged scans as well.
      const auto data = try_inflate_partition_frame(*payload, frame);
      const bool plain = frame.frame_kind == kPlainFrameKind;
      // Ids of either width: the schema is not read for this.
      holds = !data || !scan_plain_records_any_width(*data).empty() ||
              (!plain &&
               (!scan_tagged_records(*data, 4).empty() || !scan_tagged_records(*data, 8).empty()));
      // One frame with records settles the stream, and the rest need not be inflated.
      if (holds) break;
    }
    if (holds) out.push_back(stream);
  }
  return out;
}

RvtResult<PrototypeRecords> collect_prototype_records(const RvtFile& file,
                                                      const std::unordered_set<std::int64_t>& ids,
                                                      const ClassTable* classes,
                                                      bool check_prototype,
                                                      const PrototypeCalibration& calibration) {
  auto holding = partitions_holding_records(file);
  if (!holding) return fail(holding.error());
  const std::vector<std::string>& streams = *holding;
  // Checked even when no ids are wanted: zero streams with records are refused just like two.
  if (streams.size() != 1)
    return fail(RvtError::malformed("Прототип требует одного проектного раздела."));
  PrototypeRecords out;
  // Returns before the checks on geometry and shared definitions, so an empty request succeeds
  // with empty records.
  if (ids.empty()) return out;
  auto table = quelmar::class_table(file);
  if (!table) return fail(table.error());
  PrototypeScan scan{ids, **table, classes, check_prototype, calibration, out, {}};
  ScanOptions options;
  options.unreadable = UnreadableFrame::Fail;
  // One pass per kind over the same stream. Completeness can be judged only after all three.
  for (const std::uint32_t kind : kRecordFrameKinds) {
    options.frame_kind = kind;
    auto outcome = scan_partitions_with<Found>(
        file, streams.front(), element_id_width(**table),
        [&](const RunView& run) { return visit_prototype_records(scan, run); }, options);
    if (outcome.is_error()) return fail(prototype_scan_error(outcome.error()));
  }
  // Wrong or repeated geometry has failed during the scan already; this catches a kind that was
  // not met at all.
  if (check_prototype && out.geometry_by_kind.size() != kRecordFrameKinds.size())
    return fail(RvtError::malformed(std::string(kUnknownPrototype)));
  // Runs whether or not check_prototype is set. The visitor sees only wanted ids, so the caller
  // has to include every shared definition's id in ids, or it is reported here as missing.
  if (const auto bad = foreign_shared_definitions(scan); !bad.empty())
    return fail(RvtError::malformed(fmt::format(
        "В файле нет общих определений метрического прототипа [{}].", fmt::join(bad, ", "))));
  return out;
}

bool record_matches_after_rename(const ClassTable& classes,
                                 std::span<const std::uint8_t> prototype_body,
                                 std::span<const std::uint8_t> project_body) {
  return record_matches_after_rename(classes, kPrototypeLevelId, prototype_body, project_body);
}

// Takes the name from the project record, writes it into the prototype record and compares the
// bytes. Any difference beyond what that rename changes makes the result false.
bool record_matches_after_rename(const ClassTable& classes, std::int64_t level_id,
                                 std::span<const std::uint8_t> prototype_body,
                                 std::span<const std::uint8_t> project_body) {
  // Has to come before the class tag is loaded from the first bytes of the body.
  if (project_body.size() < kMinRecordBodyBytes || prototype_body.size() < kMinRecordBodyBytes)
    return false;
  static const OverrideLengths kNoOverrides;
  const DecodedRecord project = decode_record(classes, kNoOverrides, project_body, 2,
                                              load_u16le(project_body.data()), kElementRootIndex);
  const std::string* name = nullptr;
  // The first object with an m_text field supplies the name. Within an object the search runs
  // backwards, so the last field of that name counts.
  for (const ObjectEntry& entry : project.objects) {
    const auto& fields = entry.object.fields;
    const auto text = std::find_if(fields.rbegin(), fields.rend(),
                                   [](const ObjectField& f) { return f.name_text() == "m_text"; });
    if (text == fields.rend()) continue;
    const auto* str = text->value.get_if<av::Str>();
    // A value that is not a string ends the comparison; later objects are not tried.
    if (!str) return false;
    name = &str->value;
    break;
  }
  if (!name) return false;
  const RecordEdit rename = rename_record_edit(static_cast<std::uint64_t>(level_id), *name);
  // A span from offset 0 over the full length, as the prototype body stands alone and not inside a
  // batch.
  const RecordSpan whole{static_cast<std::uint64_t>(level_id), 0, prototype_body.size(), 0};
  const auto renamed = apply_object_edits_to_record(classes, prototype_body, whole, {&rename});
  // An edit that could not be applied counts as no match. With both end iterators given, bodies of
  // different length compare unequal instead of being read past the end.
  return renamed &&
         std::equal(renamed->begin(), renamed->end(), project_body.begin(), project_body.end());
}

RvtResult<HostedWallRecords> collect_hosted_wall_records(const RvtFile& file,
                                                         const ClassTable& classes,
                                                         std::span<const std::uint64_t> ids) {
  HostedWallRecords out;
  const unsigned id_width = element_id_width(classes);
  const auto visit = [&](const RunView& batch) -> CollectOutcome {
    for (const RecordSpan& span : batch_records(batch, id_width)) {
      if (std::find(ids.begin(), ids.end(), span.id) == ids.end()) continue;
      static const OverrideLengths kNoOverrides;
      DecodedRecord record = decode_element_record(classes, kNoOverrides, batch.bytes, span);
      // A record has to decode up to the end of its body, and its id and kind have to be new. A
      // second copy of either is refused, even an identical one.
      if (!decoded_to_body_end(record, span) ||
          !out.emplace(std::pair{span.id, batch.frame_kind}, std::move(record)).second)
        return CollectOutcome::failure(RvtError::malformed(std::string(kIncompleteHostedRecord)));
    }
    return CollectOutcome::not_found();
  };
  for (const std::uint32_t kind : kRecordFrameKinds) {
    auto outcome = scan_every_partition<Found>(file, id_width, kind, visit, true);
    if (outcome.is_error()) return fail(outcome.error());
  }
  // Each id needs one record of every kind: two ids need 2 × 3 = 6. The ids must be distinct,
  // since {7, 7} would also ask for 6 while only 3 keys can exist. No ids give an empty result.
  if (out.size() != kRecordFrameKinds.size() * ids.size())
    return fail(RvtError::malformed("incomplete native records for a wall and its hosted opening"));
  return out;
}

}  // namespace quelmar
