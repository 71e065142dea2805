/*
 * Picks the "Level" records out of partition runs and takes each level's height from the origin of
 * the datum plane it owns. The whole-file collector looks up the class tag and the current record
 * copies, then hands every run to the visitor, which appends to one vector through the context.
 * The shared accessor keeps the collector's result with the open file.
 */
#include "quelmar/native_records/native_levels.hpp"

#include "quelmar/access/record_values.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/element_index/live_record_scan.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_walk.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {

void visit_level_elevation_records(LevelElevationContext& ctx, std::span<const std::uint8_t> run) {
  const std::vector<RecordSpan> spans = scan_tagged_records(run, ctx.id_width);
  visit_level_elevation_records(ctx, run, spans);
}

void visit_level_elevation_records(LevelElevationContext& ctx, std::span<const std::uint8_t> run,
                                   std::span<const RecordSpan> spans) {
  for (const RecordSpan& span : spans) {
    // The tag is compared before decoding, so records of other classes cost no decode.
    const auto tag = span_class_tag(run, span);
    if (!tag || *tag != ctx.level_tag) continue;
    const DecodedRecord rec = decode_span_root(ctx.classes, run, span);
    const Object* root = rec.root();
    if (rec.error || !root || !has_no_owner_reference(root->fields)) continue;
    const auto surface = single_target(rec, 0, "m_pSurface");
    if (!surface) continue;
    // `surface` is an index into the objects decoded with this record, not an element id.
    const ArchiveValue* origin = rec.objects[*surface].object.field("m_origin");
    const auto* items = origin ? origin->get_if<av::List>() : nullptr;
    if (!items || items->items.size() < 3) continue;
    // Only the third number counts: {1, 2, 12.5} gives 12.5, and numbers after it are ignored.
    const auto z = finite_number(items->items[2]);
    if (!z) continue;
    ctx.levels.push_back({static_cast<std::int64_t>(span.id), *z});
  }
}

RvtResult<std::vector<LevelElevation>> collect_level_datum_records(const RvtFile& file) {
  auto classes = quelmar::class_table(file);
  if (!classes) return fail(classes.error());
  const ClassTable& table = **classes;
  std::vector<LevelElevation> levels;
  const auto tag = table.tag_of("Level");
  if (!tag) return levels;
  // The context refers to `levels`, so what the visitor appends below is what this function
  // returns.
  LevelElevationContext ctx{element_id_width(table), *tag, table, levels};
  // A level stored in more than one partition counts once, from its current copy.
  std::shared_ptr<const LiveCopies> copies;
  // A failed or empty lookup is not an error here: `copies` stays null and the walk goes on
  // without it.
  if (auto found = current_copies(file); found && !(*found)->records.empty()) copies = *found;
  const PartitionRunWalk walk{ctx.id_width, {}, {}, nullptr};
  auto walked =
      for_each_partition_run(file, walk, [&](std::string_view stream, const RunView& run) {
        visit_level_elevation_records(
            ctx, run.bytes,
            live_record_spans(run.bytes, ctx.id_width, copies.get(), kElementFrameKind, stream));
      });
  if (!walked) return fail(walked.error());
  return levels;
}

RvtResult<std::shared_ptr<const std::vector<LevelElevation>>> shared_level_datum_records(
    const RvtFile& file) {
  return file.cached<std::vector<LevelElevation>>(
      [&file] { return collect_level_datum_records(file); });
}

}  // namespace quelmar
