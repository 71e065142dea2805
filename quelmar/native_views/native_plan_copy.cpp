/*
 * Walks a project's element records batch by batch and decodes the root object of those whose
 * class qualifies. One visitor collects existing views and checks dependency checksums on the way,
 * failing on the first conflict; the other appends views that match a candidate and skips the
 * rest. Results build up through references held in the context, and not_found is the visitors'
 * answer when nothing is wrong, so the file-wide readers go on.
 */
#include "quelmar/native_views/native_plan_copy.hpp"

#include <fmt/format.h>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/partitions/partition_walk.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/visitors/checksum_visitors.hpp"

namespace quelmar {

namespace {

constexpr std::string_view kAmbiguousView = "Неоднозначная запись существующего вида.";
constexpr std::uint32_t kPlanCopyRootIndex = 1;

// Cutting the batch at the record's end keeps the decoder out of the next record while offsets
// still count from the batch's start.
DecodedRecord decode_root(const ClassTable& classes, std::span<const std::uint8_t> batch,
                          const RecordSpan& span, std::uint16_t tag, std::uint32_t root_index) {
  static const OverrideLengths kNoOverrides;
  const std::uint64_t end = span.clamped_end(batch.size());
  // With an offset of 100, an end of 101 leaves half a tag and gives an error record; an end of
  // 102 reaches the decoder.
  if (end < span.offset + 2) {
    DecodedRecord record;
    record.error = DecodeError{span.offset, "record body too short for a class tag"};
    return record;
  }
  return decode_record_root(classes, kNoOverrides, batch.first(static_cast<std::size_t>(end)),
                            span.offset + 2, tag, root_index);
}

bool is_view_class(const ClassTable& classes, std::uint16_t tag) {
  const ClassDef* def = classes.class_def(tag);
  return def && def->name.starts_with("DBView");
}

}  // namespace

CollectOutcome visit_plan_copy_view_records(PlanCopyContext& context, const RunView& batch) {
  const unsigned id_width = element_id_width(context.classes);
  for (const RecordSpan& span : batch_records(batch, id_width)) {
    const std::int64_t id = span_element_id(span);
    if (context.skip_ids.contains(id)) continue;
    // Must precede the checksum and ambiguity tests: an older copy could differ from the expected
    // body or count as a second record of its view.
    if (context.copies && context.copies->older_copy(span.id, batch.frame_kind, context.stream))
      continue;
    // Runs ahead of the class test because a dependency need not be a view. The checksum is copied
    // out first, as erase invalidates the iterator.
    if (const auto expected = context.expected_checksums.find(id);
        expected != context.expected_checksums.end()) {
      const std::uint32_t want = expected->second;
      context.expected_checksums.erase(expected);
      if (record_body_checksum(batch.bytes, span) != want)
        return CollectOutcome::failure(
            RvtError::malformed(fmt::format("Исходная зависимость №{} изменена.", id)));
    }
    const auto tag = span_class_of(context.classes, batch.bytes, span);
    if (!tag || !is_view_class(context.classes, *tag)) continue;
    const DecodedRecord record =
        decode_root(context.classes, batch.bytes, span, *tag, kPlanCopyRootIndex);
    const Object* root = record.root();
    if (!root) continue;
    const std::string* name = text_field(*root, "m_viewName");
    if (!name) continue;
    const auto own_id = field_element_id(*root, "m_id");
    // The id is inserted last, once the root has named it; a false result means this context has
    // already met the view.
    if (!own_id || *own_id != id || !context.recorded_view_ids.insert(id).second)
      return CollectOutcome::failure(RvtError::malformed(std::string(kAmbiguousView)));
    ExistingView view;
    view.name = *name;
    if (context.plan_class_tag && *context.plan_class_tag == *tag && context.read_plan_view_data)
      view.plan = context.read_plan_view_data(*root, id, *name);
    view.sheet_viewport_id = field_element_id(*root, "m_sheetViewportElemId");
    context.views.insert_or_assign(id, std::move(view));
  }
  return CollectOutcome::not_found();
}

RvtResult<void> read_plan_copy_views(const RvtFile& file, PlanCopyContext& context) {
  std::shared_ptr<const LiveCopies> copies;
  if (!context.copies)
    if (auto found = live_copies(file)) copies = *found;
  // The context borrows a bare pointer while the local shared_ptr keeps the copies alive for the
  // walk. A pointer the caller supplied is used instead of a lookup.
  if (copies) context.copies = copies.get();
  const PartitionRunWalk walk{
      element_id_width(context.classes), {UnreadableFrame::Fail, kElementFrameKind}, {}, nullptr};
  RvtResult<void> read = for_each_partition_run(
      file, walk, [&](std::string_view stream, const RunView& run) -> RvtResult<void> {
        context.stream = stream;
        if (auto outcome = visit_plan_copy_view_records(context, run); outcome.is_error())
          return fail(outcome.error());
        return {};
      });
  // Borrowed values are dropped on failure too, since the context outlives them. A caller's own
  // copies pointer stays, because the local one is then empty.
  context.stream = {};
  if (copies) context.copies = nullptr;
  return read;
}

// The class tag must be equal here, not merely belong to a DBView class, and an unfit record is
// skipped rather than refused.
CollectOutcome visit_matching_view_records(MatchingViewContext& context, const RunView& batch) {
  const unsigned id_width = element_id_width(context.classes);
  for (const RecordSpan& span : batch_records(batch, id_width)) {
    const auto tag = span_class_of(context.classes, batch.bytes, span);
    if (!tag || *tag != context.view_class_tag) continue;
    const DecodedRecord record =
        decode_root(context.classes, batch.bytes, span, *tag, kElementRootIndex);
    const Object* root = record.root();
    if (!root || !context.view_matches_template) continue;
    std::optional<std::size_t> matched;
    // Stops at the first hit: with equal candidates at indexes 1 and 4, the view gets 1.
    for (std::size_t i = 0; i < context.candidates.size() && !matched; ++i)
      if (context.view_matches_template(*root, context.candidates[i])) matched = i;
    if (!matched) continue;
    const std::int64_t id = span_element_id(span);
    const auto own_id = field_element_id(*root, "m_id");
    if (!own_id || *own_id != id) continue;
    const std::string* name = text_field(*root, "m_viewName");
    const auto viewer = field_element_id(*root, "m_viewerId");
    const auto level = field_element_id(*root, "m_genElemId");
    // The viewer id must be positive, but the level need only be present, so a level of -1 passes
    // if the matcher accepted it.
    if (!name || name->empty() || !viewer || *viewer <= 0 || !level) continue;
    context.matches.push_back(MatchingView{*name, id, *level, *matched, *viewer});
  }
  return CollectOutcome::not_found();
}

RvtResult<void> read_matching_views(const RvtFile& file, MatchingViewContext& context) {
  auto outcome = scan_every_partition<Found>(
      file, element_id_width(context.classes), kElementFrameKind,
      [&](const RunView& run) { return visit_matching_view_records(context, run); }, true);
  if (outcome.is_error()) return fail(outcome.error());
  return {};
}

}  // namespace quelmar
