// Building objects the plan tools make from a few clicks and typed sizes:
// a railing, a wall along a polyline, a stair flight, a flat or gable roof
// and a curtain wall. Each is one authored element whose mesh is boxes laid
// along plan segments (the gable roof: two sloped slabs), added through
// `Model::add_custom_element` so that it is one undo step. Sizes are raised
// to minimums rather than refused, because a click without typed sizes must
// still give an object; only input that gives no object, or one no mesh can
// hold, is refused.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "quelmar/base/units.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/authored_input.hpp"
#include "src/model/edits/mesh_builder.hpp"
#include "src/model/edits/wall_pieces.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

using Plan = std::array<double, 2>;

using quelmar::kFeetPerMillimetre;
constexpr double kShortestSegment = 0.2;  // feet: below it posts shrink too

constexpr std::int64_t kAreaParam = -1012805;    // HOST_AREA_COMPUTED
constexpr std::int64_t kVolumeParam = -1012806;  // HOST_VOLUME_COMPUTED

constexpr std::array<std::uint8_t, 4> kRailingColour{120, 130, 140, 255};
constexpr std::array<std::uint8_t, 4> kWallColour{205, 198, 188, 255};
constexpr std::array<std::uint8_t, 4> kStairColour{196, 188, 174, 255};
constexpr std::array<std::uint8_t, 4> kRoofColour{115, 91, 81, 255};
constexpr std::array<std::uint8_t, 4> kCurtainWallColour{170, 192, 204, 110};

// A guard rail 1000 mm high.
constexpr double kRailHeight = 3.28;
constexpr double kPostSpacing = 3.5;

constexpr double kRoofSlabThickness = 0.7217847769028871;  // 220 mm
constexpr double kFlatRoofThicknessMm = 240;

std::unexpected<std::string> refusal(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

Plan feet(const PlanPoint& p) { return {p[0] * kFeetPerMillimetre, p[1] * kFeetPerMillimetre}; }

Plan lerp(const Plan& s, const Plan& e, double t) {
  return {s[0] + t * (e[0] - s[0]), s[1] + t * (e[1] - s[1])};
}

// The number of intervals between posts or mullions `spacing` apart along a
// segment of `length` (at least one), refused past the limit: a mistyped
// length would otherwise fill memory with boxes.
std::expected<int, std::string> span_count(double length, double spacing) {
  const double wanted = std::ceil(std::max(length, kShortestSegment) / spacing);
  if (!(wanted <= Model::kMaxParametricSpans))
    return refusal("Объект слишком длинный: больше 10000 пролётов между стойками.");
  return std::max(static_cast<int>(wanted), 1);
}

// Upright boxes `half_length` before and after each of the n + 1 points
// dividing s -> e into n intervals; u is the direction scaled as the posts
// shrink on a segment shorter than the shortest one.
void add_posts(MeshBuilder& mesh, const Plan& s, const Plan& e, int intervals, double half_length,
               double bottom, double height, double width) {
  const double length = std::hypot(e[0] - s[0], e[1] - s[1]);
  const double scale = half_length / std::max(length, kShortestSegment);
  const Plan step{(e[0] - s[0]) * scale, (e[1] - s[1]) * scale};
  for (int i = 0; i <= intervals; ++i) {
    const Plan p = lerp(s, e, static_cast<double>(i) / intervals);
    mesh_add_segment_box(mesh, {p[0] - step[0], p[1] - step[1]}, {p[0] + step[0], p[1] + step[1]},
                         bottom, bottom, height, width);
  }
}

// One gable slope: a slab from the eave line at `eave_y` (height h) up to
// the ridge at `ridge_y` (height h + rise), `thickness` thick, over x0..x1.
// It adds its lower and upper faces, its two end faces and, when asked, the
// face along the eave; the face along the ridge is left out because the
// other slope meets it there. Each face turns outwards from the slab's
// middle (the slab is convex).
void add_roof_slope(MeshBuilder& mesh, double x0, double x1, double eave_y, double ridge_y,
                    double h, double rise, double thickness) {
  using P = MeshPoint;
  const P middle{(x0 + x1) / 2, (eave_y + ridge_y) / 2, h + rise / 2 + thickness / 2};
  auto face = [&](P a, P b, P c, P d) {
    // Orientation from the two edges at a: flip b and d when the normal
    // points into the slab.
    const P u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w{d[0] - a[0], d[1] - a[1], d[2] - a[2]};
    const P n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const double outward = n[0] * ((a[0] + c[0]) / 2 - middle[0]) +
                           n[1] * ((a[1] + c[1]) / 2 - middle[1]) +
                           n[2] * ((a[2] + c[2]) / 2 - middle[2]);
    if (outward < 0) std::swap(b, d);
    mesh_add_face(mesh, a, b, c, d);
  };
  const double top = h + rise;
  const P eave0{x0, eave_y, h}, eave1{x1, eave_y, h}, ridge0{x0, ridge_y, top},
      ridge1{x1, ridge_y, top};
  auto up = [&](P p) { return P{p[0], p[1], p[2] + thickness}; };
  face(eave0, eave1, ridge1, ridge0);                  // lower
  face(up(eave0), up(eave1), up(ridge1), up(ridge0));  // upper
  face(eave0, ridge0, up(ridge0), up(eave0));          // end at x0
  face(eave1, ridge1, up(ridge1), up(eave1));          // end at x1
  face(eave0, eave1, up(eave1), up(eave0));            // along the eave
}

}  // namespace

std::expected<ElementId, std::string> Model::add_railing(std::size_t level_index,
                                                         const PlanPoint& start,
                                                         const PlanPoint& end) {
  const auto elevation =
      checked_authored_elevation(*this, level_index, {start[0], start[1], end[0], end[1]});
  if (!elevation) return std::unexpected(elevation.error());
  const double z = *elevation;
  const Plan s = feet(start), e = feet(end);
  const auto posts = span_count(std::hypot(e[0] - s[0], e[1] - s[1]), kPostSpacing);
  if (!posts) return std::unexpected(posts.error());
  MeshBuilder mesh;
  mesh_add_segment_box(mesh, s, e, z + kRailHeight - 0.15, z + kRailHeight - 0.15, 0.15, 0.18);
  mesh_add_segment_box(mesh, s, e, z + 1.64, z + 1.64, 0.08, 0.1);
  add_posts(mesh, s, e, *posts, 0.07, z, kRailHeight, 0.14);
  BuiltMesh built = mesh_from_buffers(std::move(mesh));
  return add_custom_element("IFCRAILING", tr("Ограждение 1000 мм"), level_index,
                            std::move(built.mesh), built.box, kRailingColour,
                            std::array<double, 4>{s[0], s[1], z, 0});
}

std::expected<ElementId, std::string> Model::add_polyline_wall(std::size_t level_index,
                                                               std::span<const PlanPoint> points,
                                                               double height_mm,
                                                               double thickness_mm) {
  for (const PlanPoint& p : points)
    if (auto checked = check_authored_values({p[0], p[1]}); !checked)
      return std::unexpected(checked.error());
  const auto elevation = checked_authored_elevation(*this, level_index, {height_mm, thickness_mm});
  if (!elevation) return std::unexpected(elevation.error());
  // An empty mesh would be an element nobody can see or pick.
  if (points.size() < 2) return refusal("Для стены укажите не менее двух точек.");
  if (!elevation) return std::unexpected(elevation.error());
  const double z = *elevation;
  const double height = std::max(height_mm, 200.0) * kFeetPerMillimetre;
  const double thickness =
      thickness_mm * kFeetPerMillimetre > 0.2 ? thickness_mm * kFeetPerMillimetre : 0.2;
  MeshBuilder mesh;
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    mesh_add_segment_box(mesh, feet(points[i]), feet(points[i + 1]), z, z, height, thickness);
  BuiltMesh built = mesh_from_buffers(std::move(mesh));
  const Plan first = feet(points.front());
  const bool straight = points.size() == 2;
  const ElementId id = add_custom_element(
      "IFCWALL", tr(straight ? "Стена" : "Дуговая стена"), level_index, std::move(built.mesh),
      built.box, kWallColour, std::array<double, 4>{first[0], first[1], z, 0});
  if (straight) {
    // A straight wall gets the axis and quantities the wall tools edit; the
    // stored entry must match, since undo and redo bring the element back
    // from it.
    const Plan second = feet(points[1]);
    Element& wall = elements.at(id);
    wall.wall_line =
        WallLine{{first[0], first[1], z}, {second[0], second[1], z}, height, thickness};
    set_wall_dimension_params(wall, std::hypot(second[0] - first[0], second[1] - first[1]), height,
                              thickness);
    custom_elements.back().element = wall;
  }
  return id;
}

std::expected<ElementId, std::string> Model::add_stair_flight(std::size_t level_index,
                                                              const PlanPoint& start,
                                                              const PlanPoint& end, unsigned steps,
                                                              double width_mm, double rise_mm) {
  const auto elevation = checked_authored_elevation(
      *this, level_index, {start[0], start[1], end[0], end[1], width_mm, rise_mm});
  if (!elevation) return std::unexpected(elevation.error());
  const double z = *elevation;
  const unsigned count = std::clamp(steps, 3u, 40u);
  const double n = count;
  const double riser = std::max(rise_mm * kFeetPerMillimetre, 0.8) / n;
  const double width = std::max(width_mm * kFeetPerMillimetre, 1.0);
  const Plan s = feet(start), e = feet(end);
  MeshBuilder mesh;
  // Each step reaches 0.15 of a riser down into the one below, so the
  // flight reads as one solid from the side.
  for (unsigned i = 0; i < count; ++i) {
    const double bottom = z + 0.85 * i * riser;
    mesh_add_segment_box(mesh, lerp(s, e, i / n), lerp(s, e, (i + 1) / n), bottom, bottom, riser,
                         width);
  }
  BuiltMesh built = mesh_from_buffers(std::move(mesh));
  return add_custom_element("IFCSTAIR", tr_format("Лестничный марш ({0} ст.)", count), level_index,
                            std::move(built.mesh), built.box, kStairColour,
                            std::array<double, 4>{s[0], s[1], z, 0});
}

std::expected<ElementId, std::string> Model::add_roof(std::size_t level_index, const PlanPoint& a,
                                                      const PlanPoint& b, double rise_mm,
                                                      double base_offset_mm, bool flat) {
  const auto elevation = checked_authored_elevation(
      *this, level_index, {a[0], a[1], b[0], b[1], rise_mm, base_offset_mm});
  if (!elevation) return std::unexpected(elevation.error());
  if (flat)
    return add_box_element("IFCROOF", tr("Плоская крыша"), level_index, a, b, base_offset_mm,
                           kFlatRoofThicknessMm, kRoofColour);
  const Plan pa = feet(a), pb = feet(b);
  const Plan c{(pa[0] + pb[0]) / 2, (pa[1] + pb[1]) / 2};
  const double dx = std::max(std::abs(pb[0] - pa[0]), 0.2);
  const double dy = std::max(std::abs(pb[1] - pa[1]), 0.1);
  const double h = base_offset_mm * kFeetPerMillimetre + *elevation;
  const double rise = std::max(rise_mm * kFeetPerMillimetre, 0.5);
  const double x0 = c[0] - dx / 2, x1 = c[0] + dx / 2;
  MeshBuilder mesh;
  add_roof_slope(mesh, x0, x1, c[1] - dy / 2, c[1], h, rise, kRoofSlabThickness);
  add_roof_slope(mesh, x0, x1, c[1] + dy / 2, c[1], h, rise, kRoofSlabThickness);
  BuiltMesh built = mesh_from_buffers(std::move(mesh));
  const ElementId id =
      add_custom_element("IFCROOF", tr("Двускатная крыша"), level_index, std::move(built.mesh),
                         built.box, kRoofColour, std::array<double, 4>{c[0], c[1], h, 0});
  // The box-derived quantities would count the roof as a block: report the
  // two sloped surfaces and the slab's volume instead.
  Element& roof = elements.at(id);
  set_double_param(roof, kAreaParam, 2 * std::hypot(dy / 2, rise) * dx, true);
  set_double_param(roof, kVolumeParam, dy * dx * kRoofSlabThickness, true);
  custom_elements.back().element.params = roof.params;
  return id;
}

std::expected<ElementId, std::string> Model::add_curtain_wall(std::size_t level_index,
                                                              const PlanPoint& start,
                                                              const PlanPoint& end,
                                                              double height_mm,
                                                              double mullion_spacing_mm) {
  const auto elevation = checked_authored_elevation(
      *this, level_index, {start[0], start[1], end[0], end[1], height_mm, mullion_spacing_mm});
  if (!elevation) return std::unexpected(elevation.error());
  const double z = *elevation;
  const double height = std::max(height_mm * kFeetPerMillimetre, 1.0);
  const double spacing = std::max(mullion_spacing_mm * kFeetPerMillimetre, 1.0);
  const Plan s = feet(start), e = feet(end);
  const auto mullions = span_count(std::hypot(e[0] - s[0], e[1] - s[1]), spacing);
  if (!mullions) return std::unexpected(mullions.error());
  MeshBuilder mesh;
  mesh_add_segment_box(mesh, s, e, z, z, height, 0.16);                                // glass
  mesh_add_segment_box(mesh, s, e, z, z, 0.25, 0.35);                                  // bottom
  mesh_add_segment_box(mesh, s, e, z + height - 0.25, z + height - 0.25, 0.25, 0.35);  // top
  add_posts(mesh, s, e, *mullions, 0.15, z, height, 0.35);
  BuiltMesh built = mesh_from_buffers(std::move(mesh));
  return add_custom_element("IFCCURTAINWALL", tr("Витражная система"), level_index,
                            std::move(built.mesh), built.box, kCurtainWallColour,
                            std::array<double, 4>{s[0], s[1], z, 0});
}

// A ramp 1200 mm wide and 200 mm thick whose underside rises 1200 mm from
// the start to the end; equal points still give an element one can pick.
std::expected<ElementId, std::string> Model::add_ramp(std::size_t level_index,
                                                      const PlanPoint& start,
                                                      const PlanPoint& end) {
  constexpr double kRampWidth = 3.9370078740157477;      // 1200 mm
  constexpr double kRampThickness = 0.6561679790026247;  // 200 mm
  constexpr double kRampRise = 3.9370078740157477;       // 1200 mm
  constexpr std::array<std::uint8_t, 4> kRampColour{180, 184, 190, 255};
  const auto elevation =
      checked_authored_elevation(*this, level_index, {start[0], start[1], end[0], end[1]});
  if (!elevation) return std::unexpected(elevation.error());
  const double base = *elevation;
  const Plan s = feet(start), e = feet(end);
  MeshBuilder mesh;
  mesh_add_segment_box(mesh, s, e, base, base + kRampRise, kRampThickness, kRampWidth);
  BuiltMesh built = mesh_from_buffers(std::move(mesh));
  return add_custom_element("IFCRAMP", tr("Пандус"), level_index, std::move(built.mesh), built.box,
                            kRampColour, std::array<double, 4>{s[0], s[1], base, 0});
}

}  // namespace dorvek
