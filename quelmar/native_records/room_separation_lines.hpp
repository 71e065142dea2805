#pragma once

// Revit's own room separation lines: the project's model curves flagged as
// room boundaries ("m_areaSeparation"), each on the level it is associated
// with. Only straight lines in plan are read; an arc or spline separation
// line, or one that is not horizontal, is left out rather than guessed.

#include <array>
#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/base/id_membership.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

class RvtFile;

struct RoomSeparationLine {
  std::int64_t id = 0;
  std::int64_t level_id = 0;  // "m_assocLevelId"
  std::array<double, 3> start{};
  std::array<double, 3> end{};  // feet

  friend bool operator==(const RoomSeparationLine&, const RoomSeparationLine&) = default;
};

// A "CurveElem" root that says it is a live room separation line of the
// project on a level: enough to decide before the whole record is decoded.
bool is_room_separation_root(const Object& root);

// The line of a decoded "CurveElem" record whose root names `id`; none for
// any other curve, a record that did not decode whole, or a curve that is
// not a straight horizontal line longer than 1e-6 ft.
std::optional<RoomSeparationLine> read_room_separation_line(const DecodedRecord& record,
                                                            std::int64_t id);

// The room separation lines among a run's records, in run order; only the
// records whose ids are in `wanted` are looked at.
void visit_room_separation_lines(const ClassTable& classes, std::span<const std::uint8_t> run,
                                 std::span<const RecordSpan> spans, IdMembership wanted,
                                 std::vector<RoomSeparationLine>& out);

class RecordCapture;

// Every room separation line of a file, from the current copy of a record
// kept in several partitions, in partition order; `capture` (may be null)
// holds the records a walk already copied. Fails only when a partition
// cannot be read.
RvtResult<std::vector<RoomSeparationLine>> collect_room_separation_lines(
    const RvtFile& file, const RecordCapture* capture = nullptr);

}  // namespace quelmar
