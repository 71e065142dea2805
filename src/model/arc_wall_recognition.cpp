/*
 * Checks run from the stored text to the element, then to the geometry, and the first that fails
 * ends in nullopt. The overload taking a model only looks the element up and passes it on.
 */
#include "src/model/arc_wall_recognition.hpp"

#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "src/model/arc_geometry.hpp"
#include "src/model/records/arc_wall.hpp"

namespace dorvek {

std::optional<RecognisedArcWall> arc_wall_from_record(const Model& model, ElementId id,
                                                      const quelmar::ElementInfo& entry) {
  return arc_wall_from_record(model.element(id), id, entry);
}

std::optional<RecognisedArcWall> arc_wall_from_record(const Element* element, ElementId id,
                                                      const quelmar::ElementInfo& entry) {
  if (!entry.direct_shape_app_data()) return std::nullopt;
  const std::optional<ArcWall> arc = parse_arc_wall_record(*entry.direct_shape_app_data());
  if (!arc) return std::nullopt;
  // The insertion point is copied into the result below, so an element without one cannot be
  // recognised.
  if (element == nullptr || !element->insert) return std::nullopt;
  if (entry.direct_shape_category() != quelmar::kWallsCategoryId || arc->ifc_key == 0)
    return std::nullopt;
  // Sizes that are numbers, and an arc wider in radius than half the wall:
  // what the arc wall's mesh is built from again.
  if (!arc_wall_is_buildable(*arc)) return std::nullopt;
  const auto& [start, through, end] = arc->points_mm;
  // The record stores start, through, end, but this call takes the through point last. Only
  // success matters here; the solved circle is dropped.
  if (!arc_from_three_points({start[0], start[1]}, {end[0], end[1]}, {through[0], through[1]}))
    return std::nullopt;
  return RecognisedArcWall{id, *element->insert, *arc};
}

}  // namespace dorvek
