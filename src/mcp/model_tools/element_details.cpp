/*
 * Describes an arc wall as JSON, turning the model's millimetres into metres. The centre, radius
 * and length are worked out from the wall's three points at each call, and nothing is returned
 * when there is no arc or the points give no circle.
 */
#include "src/mcp/model_tools/element_details.hpp"

#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/arc_geometry.hpp"
#include "src/model/edits/arc_wall_store.hpp"
#include "src/model/model_params.hpp"

namespace dorvek::mcp {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

std::optional<JsonValue> arc_wall_geometry_json(const Model& model, ElementId id) {
  // The wall's arc where it stands now, not where it was drawn.
  const auto arc = arc_wall_arc(model, id);
  if (!arc) return std::nullopt;
  // The points are stored as start, through, end, but the circle function takes the through point
  // last.
  const auto& [start, through, end] = arc->points_mm;
  const auto circle = arc_from_three_points(start, end, through);
  if (!circle) return std::nullopt;
  // Adding 0.0 turns a computed -0 into 0, which readers do not stumble on.
  auto point_m = [](const std::array<double, 2>& p) {
    return JsonValue(JsonArray{JsonValue(p[0] / 1000.0 + 0.0), JsonValue(p[1] / 1000.0 + 0.0)});
  };
  JsonObject out;
  out.insert("kind", JsonValue("circular_arc"));
  out.insert("start_m", point_m(start));
  out.insert("through_m", point_m(through));
  out.insert("end_m", point_m(end));
  out.insert("center_m", point_m(circle->centre));
  out.insert("radius_m", JsonValue(circle->radius / 1000.0));
  // The two signed sweeps, in radians, add up to the whole arc, and abs drops its direction. Two
  // sweeps of -π/4 at a radius of 2000 mm give about 3.142 m.
  out.insert("length_m", JsonValue(std::abs(circle->sweep_to_through + circle->sweep_to_end) *
                                   circle->radius / 1000.0));
  out.insert("base_m", JsonValue(arc->base_mm / 1000.0));
  out.insert("height_m", JsonValue(arc->height_mm / 1000.0));
  out.insert("width_m", JsonValue(arc->width_mm / 1000.0));
  out.insert("rvt_representation", JsonValue("DirectShape"));
  return JsonValue(std::move(out));
}

}  // namespace dorvek::mcp
