#include "src/mcp/model_tools/element_details.hpp"

#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model_params.hpp"

namespace dorvek::mcp {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

std::optional<JsonValue> arc_wall_summary_json(const Model& model, ElementId id) {
  const auto found = model.arc_walls.find(id);
  if (found == model.arc_walls.end()) return std::nullopt;
  const ArcWall& arc = found->second.arc;
  const auto& [a, b, c] = arc.points_mm;
  // The circle through three points; collinear points have none.
  const double d = 2 * (a[0] * (b[1] - c[1]) + b[0] * (c[1] - a[1]) + c[0] * (a[1] - b[1]));
  if (!std::isfinite(d) || std::abs(d) < 1e-9) return std::nullopt;
  auto sq = [](const std::array<double, 2>& p) { return p[0] * p[0] + p[1] * p[1]; };
  const double ux = (sq(a) * (b[1] - c[1]) + sq(b) * (c[1] - a[1]) + sq(c) * (a[1] - b[1])) / d;
  const double uy = (sq(a) * (c[0] - b[0]) + sq(b) * (a[0] - c[0]) + sq(c) * (b[0] - a[0])) / d;
  const double radius = std::hypot(a[0] - ux, a[1] - uy);
  if (!std::isfinite(radius) || radius <= 0) return std::nullopt;
  // The sweep from start to end that passes through the middle point.
  auto angle = [&](const std::array<double, 2>& p) { return std::atan2(p[1] - uy, p[0] - ux); };
  auto ccw = [](double from, double to) {
    double sweep = std::fmod(to - from, 2 * std::numbers::pi);
    return sweep < 0 ? sweep + 2 * std::numbers::pi : sweep;
  };
  const double to_end = ccw(angle(a), angle(c));
  const double to_mid = ccw(angle(a), angle(b));
  const double sweep = to_mid <= to_end ? to_end : 2 * std::numbers::pi - to_end;
  // Adding 0.0 turns a computed -0 into 0, which readers do not stumble on.
  auto point_m = [](double x, double y) {
    return JsonValue(JsonArray{JsonValue(x / 1000.0 + 0.0), JsonValue(y / 1000.0 + 0.0)});
  };
  JsonObject out;
  out.insert("kind", JsonValue("circular_arc"));
  out.insert("start_m", point_m(a[0], a[1]));
  out.insert("through_m", point_m(b[0], b[1]));
  out.insert("end_m", point_m(c[0], c[1]));
  out.insert("center_m", point_m(ux, uy));
  out.insert("radius_m", JsonValue(radius / 1000.0));
  out.insert("length_m", JsonValue(radius * sweep / 1000.0));
  out.insert("base_m", JsonValue(arc.base_mm / 1000.0));
  out.insert("height_m", JsonValue(arc.height_mm / 1000.0));
  out.insert("width_m", JsonValue(arc.width_mm / 1000.0));
  out.insert("rvt_representation", JsonValue("DirectShape"));
  return JsonValue(std::move(out));
}

}  // namespace dorvek::mcp
