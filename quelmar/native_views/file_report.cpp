/*
 * Loads the class table and the element table, then walks the element frames of the partitions
 * once and shows every run to the level, grid, sheet, view and wall readers. Each reader has a
 * context set up before the walk; levels and walls go straight into the report, while grids, views
 * and sheets gather in locals that are copied over at the end. A change of stream closes the
 * previous partition, which is how views met in several partitions are counted.
 */
#include "quelmar/native_views/file_report.hpp"

#include <map>
#include <unordered_set>

#include "quelmar/access/record_accessors.hpp"
#include "quelmar/archive/class_queries.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/element_index/live_record_scan.hpp"
#include "quelmar/native_records/native_grids.hpp"
#include "quelmar/native_views/native_plan_copy.hpp"
#include "quelmar/native_views/native_sheets.hpp"
#include "quelmar/native_views/sheet_census.hpp"
#include "quelmar/partitions/partition_walk.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {

namespace {

// Accepts every root it is given, so no plan view is turned away for its content. Missing ids
// become -1.
std::optional<PlanViewData> any_plan(const Object& root, std::int64_t id, std::string_view name) {
  return PlanViewData{std::string(name), id, field_element_id(root, "m_dbViewTypeId").value_or(-1),
                      field_element_id(root, "m_genElemId").value_or(-1), 0};
}

}  // namespace

RvtResult<FileReport> read_file_report(const RvtFile& file) {
  auto table = quelmar::class_table(file);
  if (!table) return fail(table.error());
  const ClassTable& classes = **table;
  auto element_table = read_element_table(file);
  if (!element_table) return fail(element_table.error());
  const std::unordered_set<std::uint64_t> element_ids(element_table->ids.begin(),
                                                      element_table->ids.end());

  FileReport report;
  report.id_width = element_id_width(classes);
  // A stream whose size cannot be read adds 0 and does not fail the report.
  for (const std::string& stream : partition_stream_names(file))
    report.partition_bytes += file.stream_size(stream).value_or(0);

  const auto level_tag = classes.tag_of("Level");
  // The fallback tag 0 is not put to use: without a Level class the visit skips the level reader.
  LevelElevationContext levels{report.id_width, level_tag.value_or(0), classes, report.levels};

  GridRecordOutputs grid_out;
  GridRecordContext grids{report.id_width, classes, kGridClasses, element_ids,
                          // The report names grids; their lines are the grid writers'.
                          [](std::string_view name, const Object&) {
                            return std::optional<GridLine>(GridLine{std::string(name)});
                          },
                          [](const Object&) { return false; }, grid_out};

  const std::unordered_set<std::int64_t> no_skips;
  std::unordered_map<std::int64_t, std::uint32_t> no_dependencies;
  ExistingViews views;
  PlanCopyContext view_context{
      classes, no_skips, no_dependencies, classes.tag_of("DBViewPlan"), any_plan, views, {},
      nullptr, {}};

  SheetCensus census(classes);
  const OverrideLengths no_overrides;
  NativeSheetContext sheet_context{classes, no_overrides, census, nullptr, {}};

  std::vector<bool> wall_mask;
  // Stays empty when the file has no VWall class, which the visit takes as the sign to skip the
  // wall step.
  if (const auto wall = classes.tag_of("VWall")) wall_mask = subclass_mask(classes, *wall);

  // Real projects keep older versions of some elements in other
  // partitions: each reader of the report takes an element's current copy
  // alone, as the open does. Without the copies (record locations that do
  // not read) every copy is read, and a view met in several partitions is
  // the last one met, and counted. Within one partition a view met twice is
  // ambiguous, as the plan copy holds.
  std::shared_ptr<const LiveCopies> copies;
  // A failure here is not passed on: copies stays null and every copy is read. The contexts get
  // raw pointers, so this shared pointer has to live until the walk is over.
  if (auto found = current_copies(file)) copies = *found;
  view_context.copies = copies.get();
  sheet_context.copies = copies.get();
  std::unordered_set<std::int64_t> views_before;  // met in the partitions before this one
  const auto end_partition = [&] {
    // Counts before merging, or every view would find itself. The count is per repeat: a view met
    // in three partitions adds 2.
    for (const std::int64_t id : view_context.recorded_view_ids)
      report.views_in_several_partitions += views_before.contains(id);
    views_before.merge(view_context.recorded_view_ids);
    // merge leaves the ids that were already known in the source set, so it has to be cleared for
    // the next partition.
    view_context.recorded_view_ids.clear();
  };
  std::unordered_set<std::int64_t> wall_ids;
  const auto visit = [&](std::string_view stream, const RunView& run) -> RvtResult<void> {
    // Relies on the runs of one stream arriving together. On the first run there are no recorded
    // views yet, so closing changes nothing.
    if (stream != view_context.stream) {
      end_partition();
      view_context.stream = stream;
      sheet_context.stream = stream;
    }
    // The level, grid and wall steps use these filtered spans. The sheet and view readers take the
    // whole run and have the copies in their contexts.
    const std::vector<RecordSpan> current =
        live_record_spans(run.bytes, report.id_width, copies.get(), run.frame_kind, stream);
    if (level_tag) visit_level_elevation_records(levels, run.bytes, current);
    visit_grid_records(grids, run.bytes, current);
    visit_native_sheet_records(sheet_context, run);
    if (auto outcome = visit_plan_copy_view_records(view_context, run); outcome.is_error())
      return fail(outcome.error());
    if (wall_mask.empty()) return {};
    for (const RecordSpan& span : current) {
      const auto tag = span_class_of(classes, run.bytes, span);
      // The mask starts at the first class tag, so the tag has to be shifted before indexing.
      if (!tag || !wall_mask[*tag - kFirstClassTag]) continue;
      const std::uint64_t end = span.clamped_end(run.bytes.size());
      // Only the root is decoded, which is enough for the ownership test. Decoding starts 2 bytes
      // in, after the class tag that opens the body.
      const DecodedRecord record =
          decode_record_root(classes, no_overrides, run.bytes.first(static_cast<std::size_t>(end)),
                             span.offset + 2, *tag, kElementRootIndex);
      const std::int64_t id = span_element_id(span);
      // The set keeps a wall met twice from being listed twice, while the vector keeps the scan
      // order. Ownership is tested first, so a copy that fails it does not block a later one.
      if (project_owned_root(record, id) && wall_ids.insert(id).second) report.walls.push_back(id);
    }
    return {};
  };
  const PartitionRunWalk walk{
      report.id_width, {UnreadableFrame::Fail, kElementFrameKind}, {}, nullptr};
  if (auto walked = for_each_partition_run(file, walk, visit); !walked) return fail(walked.error());
  // No stream change follows the last partition, so it is closed by hand; otherwise its repeated
  // views would go uncounted.
  end_partition();
  view_context.stream = {};
  sheet_context.stream = {};

  // Both lists grow in the same step, which keeps each layout at the index of its sheet.
  for (const auto& [id, sheet] : census.sheets) {
    report.sheets.push_back(sheet);
    report.sheet_layouts.push_back(census.layout_of(sheet));
  }
  for (const GridEntry& grid : grid_out.grids) report.grid_names.push_back(grid.line.name);
  report.incomplete_grids = grid_out.incomplete_grids;
  for (const auto& [id, view] : views)
    report.views.push_back({id, view.name, view.plan.has_value()});
  return report;
}

}  // namespace quelmar
