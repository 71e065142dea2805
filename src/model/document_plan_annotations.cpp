#include "src/model/document_plan_annotations.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "quelmar/access/length_format.hpp"
#include "quelmar/base/id_membership.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/element_index/live_record_scan.hpp"
#include "quelmar/native_records/floor_plan_lookup.hpp"
#include "quelmar/native_records/linear_dimension_record.hpp"
#include "quelmar/native_records/native_detail_lines.hpp"
#include "quelmar/native_records/native_dimensions.hpp"
#include "quelmar/native_records/room_separation_lines.hpp"
#include "quelmar/partitions/partition_walk.hpp"
#include "quelmar/schema/file_records.hpp"

namespace dorvek {
namespace {

// Taken once per id, in the place of the first record, with the last version
// (an element's records are its current copy's where the file's copies are
// known, and every copy's where they are not).
template <class T>
void keep_last_version(std::vector<T>& items, std::map<ElementId, std::size_t>& slots, ElementId id,
                       T item) {
  const auto [at, fresh] = slots.try_emplace(id, items.size());
  if (fresh)
    items.push_back(std::move(item));
  else
    items[at->second] = std::move(item);
}

}  // namespace

DocumentPlanAnnotations read_document_plan_annotations(const quelmar::RvtFile& file,
                                                       const quelmar::RecordCapture* capture) {
  DocumentPlanAnnotations out;
  const auto classes = quelmar::class_table(file);
  const auto ids = quelmar::element_id_set(file);
  if (!classes || !ids) return out;  // no records to read annotations from
  const quelmar::ClassTable& table = **classes;
  if (!table.tag_of("DBViewPlan")) return out;
  // The table's own set, which the walks below ask as it is.
  const quelmar::IdMembership live = (*ids)->members;
  const unsigned id_width = quelmar::element_id_width(table);

  quelmar::DimensionContextOutputs dims;
  // The plans take a dimension's format from the units alone (no style
  // format is read), so the styles and fonts, hundreds in a project, are
  // not decoded.
  quelmar::DimensionContext dim_context{id_width, live,
                                        table,    {quelmar::read_linear_dimension_record, {}, {}},
                                        dims,     quelmar::DimensionRecordsRead::AllButStyles};
  quelmar::DetailLineContextOutputs lines;
  quelmar::DetailLineContext line_context{
      id_width, live, table, false, {quelmar::detail_curve_line, {}, {}}, lines};
  std::vector<quelmar::RoomSeparationLine> separation_lines;
  // Both readers' classes are captured ones, so one pass over the capture
  // serves them together.
  static constexpr std::string_view kClasses[] = {"UnitsElem",       "DBViewPlan", "DimensionStyle",
                                                  "FontElem",        "Grid",       "CurveElem",
                                                  "LinearDimString", "SketchPlane"};
  // An annotation, its view or its style stored in more than one partition
  // is read from its current copy, as the open reads every element.
  std::shared_ptr<const quelmar::LiveCopies> copies;
  if (auto found = quelmar::current_copies(file); found && !(*found)->records.empty())
    copies = *found;
  const quelmar::PartitionRunWalk walk{id_width, {}, kClasses, capture};
  auto walked = quelmar::for_each_partition_run(
      file, walk, [&](std::string_view stream, const quelmar::RunView& run) {
        const std::vector<quelmar::RecordSpan> spans = quelmar::live_record_spans(
            run.bytes, id_width, copies.get(), quelmar::kElementFrameKind, stream);
        quelmar::visit_dimension_context_records(dim_context, run.bytes, spans);
        quelmar::visit_detail_line_context_records(line_context, run.bytes, spans);
        quelmar::visit_room_separation_lines(table, run.bytes, spans, live, separation_lines);
      });
  if (!walked) {
    out.problem = walked.error().display();
    return out;
  }

  const auto level_of = [&](std::int64_t view) -> std::optional<ElementId> {
    const auto at = dims.plan_view_levels.find(view);
    if (at == dims.plan_view_levels.end()) return std::nullopt;
    return at->second;
  };
  std::map<ElementId, std::size_t> slots;
  std::set<ElementId> plans_with_dimensions;
  for (const quelmar::NativeDimension& dim : dims.existing_dimensions) {
    const auto level = level_of(dim.owner_view_id);
    if (!level) continue;  // a section, elevation, drafting view or sheet
    DocumentDimension read;
    read.id = dim.id;
    read.owner_view = dim.owner_view_id;
    read.level_id = *level;
    for (const quelmar::Point3& p : dim.reference_points) read.points.push_back({p[0], p[1]});
    read.origin = {dim.line_origin[0], dim.line_origin[1]};
    read.direction = {dim.line_direction[0], dim.line_direction[1]};
    const auto style = dims.style_formats.find(dim.style_id);
    read.format = quelmar::choose_length_format(
        style == dims.style_formats.end() ? std::nullopt : std::optional(style->second),
        dims.length_format);
    keep_last_version(out.dimensions, slots, dim.id, std::move(read));
    plans_with_dimensions.insert(dim.owner_view_id);
  }
  slots.clear();
  // A level's plan shows the lines its first floor plan owns; those of its
  // other floor plans belong to those views alone.
  const std::map<std::int64_t, std::int64_t> first_plans =
      quelmar::first_floor_plans(dims.plan_view_levels);
  for (const quelmar::DetailCurve& curve : lines.detail_curves) {
    const auto level = level_of(curve.owner_view_id);
    if (!level) continue;
    if (const auto first = first_plans.find(*level);
        first == first_plans.end() || first->second != curve.owner_view_id)
      continue;
    keep_last_version(
        out.detail_lines, slots, curve.id,
        DocumentDetailLine{*level, {curve.start[0], curve.start[1]}, {curve.end[0], curve.end[1]}});
  }
  slots.clear();
  for (const quelmar::RoomSeparationLine& line : separation_lines)
    keep_last_version(
        out.room_separation_lines, slots, line.id,
        DocumentDetailLine{
            line.level_id, {line.start[0], line.start[1]}, {line.end[0], line.end[1]}});
  for (const ElementId view : plans_with_dimensions) {
    const auto name = dims.plan_view_names.find(view);
    out.dimension_plans.push_back(
        {view, *level_of(view), name == dims.plan_view_names.end() ? std::string() : name->second});
  }
  return out;
}

}  // namespace dorvek
