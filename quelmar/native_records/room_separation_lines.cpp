/*
 * Finds room separation lines by narrowing in steps of rising cost: wanted id and class tag, then
 * the root object alone, then the whole record. From a whole record it follows the root to its
 * curve driver and on to the curve, whose endpoints give the line. The file-wide collector
 * prepares the class table, the listed ids and the current copies once, then applies the visitor
 * to each partition run. Lines are appended to the output, so results of earlier runs stay.
 */
#include "quelmar/native_records/room_separation_lines.hpp"

#include <string_view>

#include "quelmar/access/field_readers.hpp"
#include "quelmar/access/record_probes.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/element_index/live_record_scan.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_walk.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {
bool is_room_separation_root(const Object& root) {
  if (bool_field(root, "m_areaSeparation") != true || bool_field(root, "m_detail") != false)
    return false;
  if (!is_project_level(root) || is_moribund(root)) return false;
  const auto level = field_element_id(root, "m_assocLevelId");
  // A level id of -1 or 0 means no level here, so such a curve is rejected.
  return level && *level > 0;
}

std::optional<RoomSeparationLine> read_room_separation_line(const DecodedRecord& record,
                                                            std::int64_t id) {
  // The pointer chain below is followed only in a record that decoded without an error or an early
  // stop.
  if (record.error || record.stopped_at_blob) return std::nullopt;
  const Object* root = identified_root(record, id);
  if (!root || !is_room_separation_root(*root)) return std::nullopt;
  // Each step needs the index found by the one before, so a break anywhere in the chain ends with
  // ends empty.
  const auto driver = single_target(record, 0, "m_pCurveDriver");
  const auto curve = driver ? single_target(record, *driver, "m_pCrv") : std::nullopt;
  const Object* line = curve ? object_at(record, *curve) : nullptr;
  const auto ends = line ? horizontal_line_endpoints(*line) : std::nullopt;
  if (!ends) return std::nullopt;
  // The level is dereferenced unchecked because is_room_separation_root has already required it to
  // be present; keep that test ahead of this line.
  return RoomSeparationLine{id, *field_element_id(*root, "m_assocLevelId"), ends->start, ends->end};
}

void visit_room_separation_lines(const ClassTable& classes, std::span<const std::uint8_t> run,
                                 std::span<const RecordSpan> spans, IdMembership wanted,
                                 std::vector<RoomSeparationLine>& out) {
  const auto curve_tag = classes.tag_of("CurveElem");
  // Besides saving work, this keeps an empty curve_tag out of the comparison below, where it would
  // equal the empty tag of a record that has none.
  if (!curve_tag) return;
  for (const RecordSpan& span : spans) {
    if (!wanted.contains(span.id) || span_class_tag(run, span) != curve_tag) continue;
    // Most curves are family sketch lines or detail lines: the root says so
    // before the curve's objects are decoded.
    const auto root = decode_root_object(classes, run, span);
    if (!root || !root_is_record(*root, span) || !is_room_separation_root(*root)) continue;
    const auto record = decode_span_exact(classes, span, run);
    if (!record) continue;
    if (auto line = read_room_separation_line(*record, span_id(span))) out.push_back(*line);
  }
}

RvtResult<std::vector<RoomSeparationLine>> collect_room_separation_lines(
    const RvtFile& file, const RecordCapture* capture) {
  std::vector<RoomSeparationLine> out;
  auto classes = class_table(file);
  auto ids = element_id_set(file);
  // Returns success with an empty list, not an error.
  if (!classes || !ids) return out;  // no records to read lines from
  const ClassTable& table = **classes;
  if (!table.tag_of("CurveElem")) return out;
  const unsigned id_width = element_id_width(table);
  const std::unordered_set<std::uint64_t> wanted((*ids)->ordered.begin(), (*ids)->ordered.end());
  std::shared_ptr<const LiveCopies> copies;
  // If no current copies can be found, copies stays null and the walk still runs.
  if (auto found = current_copies(file); found && !(*found)->records.empty()) copies = *found;
  static constexpr std::string_view kClasses[] = {"CurveElem"};
  const PartitionRunWalk walk{id_width, {}, kClasses, capture};
  auto walked =
      for_each_partition_run(file, walk, [&](std::string_view stream, const RunView& run) {
        visit_room_separation_lines(
            table, run.bytes,
            live_record_spans(run.bytes, id_width, copies.get(), kElementFrameKind, stream), wanted,
            out);
      });
  if (!walked) return fail(walked.error());
  return out;
}

}  // namespace quelmar
