/*
 * One pass of the shared record visitor yields the floor plans, sketch planes and straight detail
 * lines that later steps work from. scan_native_detail_lines hands the visitor its own curve
 * reader, collects the outputs and joins each curve to the plan that owns it.
 * read_native_detail_lines then narrows that result to the first plan of each level.
 * find_detail_line_curve decides what counts as a straight detail line, and the writer applies the
 * same test before it edits a copied curve.
 */
#include "quelmar/native_detail_lines/detail_line_scan.hpp"

#include <algorithm>
#include <unordered_set>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/native_records/detail_line_plainness.hpp"
#include "quelmar/native_records/native_detail_lines.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {

std::optional<DetailCurvePositions> find_detail_line_curve(const ClassTable& classes,
                                                           const DecodedRecord& record) {
  const Object* root = record.root();
  if (root == nullptr) return std::nullopt;
  const auto driver = single_target(record, 0, "m_pCurveDriver");
  if (!driver) return std::nullopt;
  // The line hangs on the driver and not on the root, so the driver's position has to be found
  // first.
  const auto line = single_target(record, *driver, "m_pCrv");
  if (!line) return std::nullopt;
  if (!object_class_is(classes, *root, "CurveElem")) return std::nullopt;
  if (bool_field(*root, "m_detail") != true || field_element_id(*root, "m_famId") != -1)
    return std::nullopt;
  const Object* curve = object_at(record, *line);
  if (curve == nullptr || !object_class_is(classes, *curve, "GLine")) return std::nullopt;
  return DetailCurvePositions{*driver, *line};
}

RvtResult<NativeDetailLineScan> scan_native_detail_lines(const RvtFile& file, bool collect_styles) {
  auto ids = element_id_set(file);
  if (!ids) return fail(ids.error());
  auto classes = class_table(file);
  if (!classes) return fail(classes.error());
  std::unordered_set<std::uint64_t> live;
  live.reserve((*ids)->size());
  for (std::int64_t id : (*ids)->ordered) live.insert(static_cast<std::uint64_t>(id));

  // The shared visitor reads each accepted curve and then asks whether it
  // is plain, one curve after the other on this thread: the plainness found
  // while the curve was accepted is the answer.
  bool last_plain = false;
  DetailLineReaders readers;
  readers.read_detail_curve = [&](const ClassTable& table,
                                  const DecodedRecord& rec) -> std::optional<std::uint64_t> {
    // Cleared before the test, so a curve that is turned down cannot leave the previous curve's
    // answer behind.
    last_plain = false;
    const auto found = find_detail_line_curve(table, rec);
    if (!found) return std::nullopt;
    const Object* driver = object_at(rec, found->driver);
    last_plain = driver != nullptr && is_plain_detail_line(*rec.root(), *driver);
    return found->line;
  };
  readers.detail_curve_parameters_match = [&](const Object&, const Object&) { return last_plain; };
  readers.read_view_sketch_plane = read_sketch_plane_elevation;
  DetailLineContextOutputs out;
  DetailLineContext ctx{element_id_width(**classes), live, **classes, collect_styles, readers, out};
  if (auto read = collect_detail_line_records(file, ctx); !read) return fail(read.error());

  NativeDetailLineScan scan;
  scan.thin_line_style = out.thin_line_style;
  scan.plans = std::move(out.plan_view_data);
  scan.sketch_planes = std::move(out.sketch_planes);
  scan.plain_lines = std::move(out.matching_curve_ids);
  // The plans are visited in ascending id and try_emplace keeps the entry already there, so the
  // lowest plan id wins: plans 12 and 30 on level 5 give 5 -> 12.
  for (const auto& [plan, data] : scan.plans) scan.first_plans.try_emplace(data.first, plan);
  for (const DetailCurve& curve : out.detail_curves) {
    const auto plan = scan.plans.find(curve.owner_view_id);
    // A curve whose owner view is not among the floor plans is dropped here, though plain_lines
    // may still hold its id.
    if (plan == scan.plans.end()) continue;
    scan.lines.push_back({curve.id, plan->second.first, curve.owner_view_id, curve.sketch_plane_id,
                          curve.start, curve.end});
  }
  // Prototype picking settles ties by position, so it depends on this ascending order.
  std::stable_sort(scan.lines.begin(), scan.lines.end(),
                   [](const auto& a, const auto& b) { return a.id < b.id; });
  return scan;
}

RvtResult<std::vector<NativeDetailLine>> read_native_detail_lines(const RvtFile& file) {
  auto scan = scan_native_detail_lines(file, false);
  if (!scan) return fail(scan.error());
  std::vector<NativeDetailLine> out;
  for (NativeDetailLine& line : scan->lines) {
    const auto first = scan->first_plans.find(line.level);
    // A line in a later plan of the same level is left out. Moving is fine because the scan is
    // local and ends here.
    if (first != scan->first_plans.end() && first->second == line.view)
      out.push_back(std::move(line));
  }
  return out;
}

}  // namespace quelmar
