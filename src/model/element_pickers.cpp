/*
 * Tests one element, point or id per call and answers with a filled record or an empty result, so
 * a caller can run a test over a list and keep what comes back. The model's lengths are in feet.
 * The slab test converts them before comparing, because its rectangle is in millimetres, while the
 * wall test compares in feet and converts its result at the end. No call keeps state for the next.
 */
#include "src/model/element_pickers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quelmar/base/units.hpp"
#include "quelmar/ifc/category_ifc_class.hpp"
#include "quelmar/schema/builtin_names.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;
constexpr double kSlabOverlapMm = 10;
constexpr double kMinSlabThicknessMm = 20;

}  // namespace

std::optional<OpeningSlab> opening_slab_candidate(const Model& model, bool any_level,
                                                  std::optional<ElementId> level,
                                                  const OpeningRectangle& rectangle,
                                                  std::size_t default_level_index,
                                                  const CustomElementEntry& entry) {
  const Element& e = entry.element;
  // Class, box and level are taken from the entry's element; the model is asked whether the id
  // still exists and, further down, for its levels.
  if (!model.elements.contains(e.id)) return std::nullopt;  // removed in the editor
  if (!e.ifc.starts_with("IFCSLAB") && e.ifc != "IFCROOF" && e.ifc != "IFCCOVERING")
    return std::nullopt;
  // Both sides are optionals, so an empty `level` matches only elements that have no level
  // themselves.
  if (!any_level && e.level != level) return std::nullopt;
  const PlanPoint low{e.lo[0] * kMillimetresPerFoot, e.lo[1] * kMillimetresPerFoot};
  const PlanPoint high{e.hi[0] * kMillimetresPerFoot, e.hi[1] * kMillimetresPerFoot};
  // The box is drawn in by 10 mm on each side and the rectangle must cross what remains. With a
  // box from 0 to 1000 on x, a rectangle starting at 989 passes and one starting at 990 does not.
  if (!(low[0] + kSlabOverlapMm < rectangle.max_x && rectangle.min_x < high[0] - kSlabOverlapMm &&
        low[1] + kSlabOverlapMm < rectangle.max_y && rectangle.min_y < high[1] - kSlabOverlapMm))
    return std::nullopt;
  // The default index also stands when the element names a level that the model's list does not
  // hold. An index past the end of the list gives elevation 0, so the offset is then measured from
  // height zero.
  std::size_t level_index = default_level_index;
  if (e.level)
    for (std::size_t k = 0; k < model.levels.size(); ++k)
      if (model.levels[k].id == *e.level) {
        level_index = k;
        break;
      }
  const double elevation_mm = level_index < model.levels.size()
                                  ? model.levels[level_index].elevation * kMillimetresPerFoot
                                  : 0;
  // A base at 10 ft on a level at 9 ft gives an offset of 304.8 mm. A body 0.05 ft high measures
  // 15.24 mm and is reported as 20.
  return OpeningSlab{e.ifc,
                     e.name,
                     e.id,
                     level_index,
                     low,
                     high,
                     e.lo[2] * kMillimetresPerFoot - elevation_mm,
                     std::max((e.hi[2] - e.lo[2]) * kMillimetresPerFoot, kMinSlabThicknessMm),
                     entry.colour};
}

std::optional<OpeningWall> opening_wall_candidate(double band_low_ft, double band_high_ft,
                                                  const std::set<ElementId>& excluded,
                                                  const Model& model, PlanPoint point_ft,
                                                  double tolerance_ft, const Element& element) {
  const Element& e = element;
  // The ends of the band differ: a wall whose top is exactly at the low end is out, one whose base
  // is exactly at the high end is in.
  if (!e.ifc.starts_with("IFCWALL") || !(band_low_ft < e.hi[2] && e.lo[2] <= band_high_ft))
    return std::nullopt;
  if (excluded.contains(e.id)) return std::nullopt;
  PlanPoint start{}, end{};
  double thickness = 0;
  // Axis and thickness are taken from the same source, so the reach tested below belongs to the
  // axis it is measured from.
  if (const auto layout = model.wall_bases.find(e.id); layout != model.wall_bases.end()) {
    const WallLayout& drafted = layout->second.layout;
    start = {drafted.axis[0][0], drafted.axis[0][1]};
    end = {drafted.axis[1][0], drafted.axis[1][1]};
    thickness = drafted.thickness;
  } else if (e.wall_line) {
    start = {e.wall_line->start[0], e.wall_line->start[1]};
    end = {e.wall_line->end[0], e.wall_line->end[1]};
    thickness = e.wall_line->thickness;
  } else {
    return std::nullopt;
  }
  const double length = std::hypot(end[0] - start[0], end[1] - start[1]);
  // A zero, infinite or vanishing length has no direction to project on.
  if (!std::isnormal(1 / length)) return std::nullopt;
  const PlanPoint d{(end[0] - start[0]) / length, (end[1] - start[1]) / length};
  // The clamp keeps the foot on the axis segment, so a point beyond an end is measured to that
  // end. For an axis from (0, 0) to (10, 0) and a point at (12, 1), t goes from 12 to 10 and the
  // distance is about 2.24 ft.
  const double t =
      std::clamp((point_ft[0] - start[0]) * d[0] + (point_ft[1] - start[1]) * d[1], 0.0, length);
  const PlanPoint foot{start[0] + t * d[0], start[1] + t * d[1]};
  const double distance = std::hypot(point_ft[0] - foot[0], point_ft[1] - foot[1]);
  // Written as a negated comparison so that a distance that is not a number is rejected too.
  if (!(distance <= thickness / 2 + tolerance_ft)) return std::nullopt;
  return OpeningWall{distance,
                     {foot[0] * kMillimetresPerFoot, foot[1] * kMillimetresPerFoot},
                     e.id,
                     std::atan2(d[1], d[0]),
                     thickness * kMillimetresPerFoot};
}

CloudPointDeviation cloud_point_deviation(const std::array<double, 12>& t,
                                          const SurfaceIndex& surface,
                                          const std::array<float, 3>& point) {
  const double x = point[0], y = point[1], z = point[2];
  const std::array<double, 3> model_ft{t[0] * x + t[3] * y + t[6] * z + t[9],
                                       t[1] * x + t[4] * y + t[7] * z + t[10],
                                       t[2] * x + t[5] * y + t[8] * z + t[11]};
  const auto hit = surface.nearest(model_ft);
  if (!hit) return {};
  // The index gives the distance squared, so the root comes before the scaling: 0.25 becomes 0.5
  // ft, which is 152.4 mm.
  return {true, std::sqrt(hit->squared_distance) * 304.8};
}

std::optional<PlaceableTypeEntry> placeable_type_entry(const Model& model, ElementId id,
                                                       std::int64_t category) {
  // The name lookup takes 32 bits. Without this check a wider value would be cut down and could
  // pass for another category, as 4294967297 would for 1.
  if (category < std::numeric_limits<std::int32_t>::min() ||
      category > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  const auto category_name = quelmar::builtin_category_name(static_cast<std::int32_t>(category));
  if (!category_name || !quelmar::ifc_class_for_category(*category_name)) return std::nullopt;
  const auto type = model.type_name_of(id);
  const auto name = model.name_of(id);
  if (!type || !name) return std::nullopt;
  return PlaceableTypeEntry{*type + ": " + *name, id, category};
}

}  // namespace dorvek
