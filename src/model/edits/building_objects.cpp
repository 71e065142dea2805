// Ready-made building objects placed at one plan point or along two:
// columns, architectural columns, stepped footings, beams, desks, air
// terminals, ceiling lights and washbasins. Each is built from fixed
// proportions in millimetres and becomes one authored element with its own
// undo step. Sizes below an object's minimum are raised to it; a point, angle
// or size that is no finite number is refused before anything is built.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "src/i18n/tr.hpp"
#include "src/model/edits/parametric_frame.hpp"
#include "src/model/edits/parametric_shapes.hpp"
#include "src/model/edits/rebar_mesh_bars.hpp"
#include "src/model/i_section_outline.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

constexpr Colour kSteel{91, 107, 127, 255};

// Shared last step of the producers below. The element is added here, after the frame check and
// the mesh, so an early refusal leaves none behind. The insertion is in millimetres, like the
// mesh.
ElementId add(Model& model, std::string_view ifc, std::string_view name, std::size_t level,
              MeshBuilder builder, const Colour& colour, const PointMm& insert_mm, double angle) {
  return commit_mesh_element(model, std::move(builder), level, ifc, name, colour, insert_mm, angle);
}

std::vector<PlanPointMm> i_profile(double width, double height) {
  const auto outline = i_section_outline(width, height);
  return {outline.begin(), outline.end()};
}

}  // namespace

// kind 0 is an I-section between two end plates, 1 a plain concrete box, and any other value a
// round column, which takes width_mm as its diameter and leaves depth_mm without effect on the
// shape.
std::expected<ElementId, std::string> Model::place_column(std::size_t level, const PlanPoint& p,
                                                          double angle, double width_mm,
                                                          double depth_mm, double height_mm,
                                                          int kind) {
  auto f = parametric_frame(*this, level, {p[0], p[1], width_mm, depth_mm, height_mm}, angle);
  if (!f) return std::unexpected(f.error());
  // The raised sizes also feed the name, so a request for 80 × 80 becomes a column called 120×120.
  const double w = std::max(width_mm, 120.0), dp = std::max(depth_mm, 120.0);
  // At the least height of 400 the I-section shaft still keeps 400 - 22 - 20 = 358 mm between its
  // plates.
  const double e = f->e, top = e + std::max(height_mm, 400.0);
  MeshBuilder mesh;
  std::string name;
  Colour colour;
  if (kind == 0) {
    mesh_add_plan_box_mm(mesh, p, f->d, w + 90, dp + 90, e, e + 22);
    const auto profile = i_profile(w, dp);
    // The shaft runs from the top face of the base plate to the underside of the head plate: for a
    // height of 3000, from 22 to 2980 above e.
    mesh_sweep_profile_mm(mesh, profile, {p[0], p[1], e + 22}, {p[0], p[1], top - 20},
                          {f->d[0], f->d[1], 0}, {f->n[0], f->n[1], 0});
    mesh_add_plan_box_mm(mesh, p, f->d, w + 60, dp + 60, top - 20, top);
    name = tr_format("Колонна двутавр {0}×{1}", whole_mm(w), whole_mm(dp));
    colour = kSteel;
  } else if (kind == 1) {
    mesh_add_plan_box_mm(mesh, p, f->d, w, dp, e, top);
    name = tr_format("Колонна ж/б {0}×{1}", whole_mm(w), whole_mm(dp));
    colour = {176, 180, 186, 255};
  } else {
    mesh_add_plan_box_mm(mesh, p, f->d, w + 80, w + 80, e, e + 20);
    // Equal radii at both ends make this frustum a straight shaft; it starts on top of the 20 mm
    // base plate.
    mesh_add_frustum_mm(mesh, p, e + 20, top, w / 2, w / 2, 20);
    name = tr_format("Колонна круглая Ø{0}", whole_mm(w));
    colour = {105, 118, 134, 255};
  }
  return add(*this, "IFCCOLUMN", name, level, std::move(mesh), colour, {p[0], p[1], e}, angle);
}

std::expected<ElementId, std::string> Model::place_arch_column(std::size_t level,
                                                               const PlanPoint& p, double angle,
                                                               double diameter_mm,
                                                               double height_mm) {
  auto f = parametric_frame(*this, level, {p[0], p[1], diameter_mm, height_mm}, angle);
  if (!f) return std::unexpected(f.error());
  const double d = std::max(diameter_mm, 200.0), h = std::max(height_mm, 600.0), e = f->e;
  // o is the height of the head and l that of the base, both following the column within limits: h
  // = 3000 gives 180 and 195, while h = 600 would give 36 and 39 and is held at 100 and 120,
  // leaving a shaft of 380.
  const double o = std::clamp(0.06 * h, 100.0, 240.0), l = std::clamp(0.065 * h, 120.0, 260.0);
  MeshBuilder mesh;
  // Five pieces are stacked without gaps; for h = 3000 they join at 126.75, 195, 2820 and 2919
  // above e. Each boundary is written in both pieces that touch it, so change the two together.
  mesh_add_plan_box_mm(mesh, p, f->d, 1.28 * d, 1.28 * d, e, e + 0.65 * l);
  mesh_add_plan_box_mm(mesh, p, f->d, 1.12 * d, 1.12 * d, e + 0.65 * l, e + l);
  // The shaft narrows slightly upwards: d = 400 goes from radius 200 to 188.
  mesh_add_frustum_mm(mesh, p, e + l, e + h - o, 0.5 * d, 0.47 * d, 12);
  mesh_add_plan_box_mm(mesh, p, f->d, 1.14 * d, 1.14 * d, e + h - o, e + h - 0.45 * o);
  mesh_add_plan_box_mm(mesh, p, f->d, 1.3 * d, 1.3 * d, e + h - 0.45 * o, e + h);
  return add(*this, "IFCCOLUMN", tr_format("Колонна арх. Ø{0}", whole_mm(d)), level,
             std::move(mesh), {216, 212, 204, 255}, {p[0], p[1], e}, angle);
}

std::expected<ElementId, std::string> Model::place_stepped_footing(std::size_t level,
                                                                   const PlanPoint& p,
                                                                   double angle) {
  auto f = parametric_frame(*this, level, {p[0], p[1]}, angle);
  if (!f) return std::unexpected(f.error());
  const double e = f->e;
  MeshBuilder mesh;
  // Three steps meet face to face from 600 mm below e to 40 above it. The insertion below lies at
  // the underside of the lowest step, not at e.
  mesh_add_plan_box_mm(mesh, p, f->d, 1400, 1400, e - 600, e - 280);
  mesh_add_plan_box_mm(mesh, p, f->d, 820, 820, e - 280, e - 20);
  mesh_add_plan_box_mm(mesh, p, f->d, 520, 520, e - 20, e + 40);
  return add(*this, "IFCFOOTING", tr("Фундамент столбчатый ступенчатый 1400×1400"), level,
             std::move(mesh), {138, 144, 152, 255}, {p[0], p[1], e - 600}, angle);
}

std::expected<ElementId, std::string> Model::place_beam(std::size_t level, const PlanPoint& a,
                                                        const PlanPoint& b, double base_offset_mm,
                                                        double width_mm, double height_mm,
                                                        int kind) {
  auto f =
      parametric_frame(*this, level, {a[0], a[1], b[0], b[1], base_offset_mm, width_mm, height_mm});
  if (!f) return std::unexpected(f.error());
  const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
  // Has to come before the division by length below, which has no direction to give for coinciding
  // points.
  if (!(length > 1e-6))
    return std::unexpected(std::string(tr("Начало и конец балки должны различаться.")));
  const double z = f->e + base_offset_mm;
  const PointMm u{(b[0] - a[0]) / length, (b[1] - a[1]) / length, 0};
  MeshBuilder mesh;
  std::string name;
  Colour colour;
  if (kind == 0) {
    const auto profile = i_profile(std::max(width_mm, 80.0), std::max(height_mm, 120.0));
    const double axis_z = z + height_mm / 2;
    // The profile's first axis is u turned a quarter turn to the left and its second is the
    // vertical: for a beam along x, u is (1, 0) and the first axis (0, 1).
    mesh_sweep_profile_mm(mesh, profile, {a[0], a[1], axis_z}, {b[0], b[1], axis_z},
                          {-u[1], u[0], 0}, {0, 0, 1});
    name = tr_format("Балка двутавр I{0}×{1}", whole_mm(height_mm), whole_mm(width_mm));
    colour = kSteel;
  } else if (kind == 1) {
    // This box is placed by its centre, hence the midpoint of a and b, and stands on z, while the
    // other two kinds run their axis half of height_mm above z.
    mesh_add_plan_box_mm(mesh, {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2}, {u[0], u[1]}, length,
                         std::max(width_mm, 80.0), z, z + std::max(height_mm, 100.0));
    name = tr_format("Балка ж/б {0}×{1}", whole_mm(width_mm), whole_mm(height_mm));
    colour = {166, 172, 180, 255};
  } else {
    const double axis_z = z + height_mm / 2;
    mesh_add_cylinder(mesh, {a[0], a[1], axis_z}, {b[0], b[1], axis_z}, std::max(width_mm, 60.0),
                      18);
    name = tr_format("Балка трубчатая Ø{0}", whole_mm(width_mm));
    colour = {100, 116, 139, 255};
  }
  // The mesh already lies from a to b, so the rotation stored with the insertion is 0.
  return add(*this, "IFCBEAM", name, level, std::move(mesh), colour, {a[0], a[1], z}, 0);
}

std::expected<ElementId, std::string> Model::place_desk(std::size_t level, const PlanPoint& p,
                                                        double angle) {
  auto f = parametric_frame(*this, level, {p[0], p[1]}, angle);
  if (!f) return std::unexpected(f.error());
  const double e = f->e;
  MeshBuilder mesh;
  // The legs below reach the underside of this top at 710. With centres 540 and 290 from the
  // middle and a side of 50, their outer faces stop at 565 and 315, inside the top's 600 and 350.
  mesh_add_plan_box_mm(mesh, p, f->d, 1200, 700, e + 710, e + 750);
  mesh_add_plan_box_mm(mesh, p, f->d, 1080, 580, e + 665, e + 710);
  for (double t : {-540.0, 540.0})
    for (double s : {-290.0, 290.0})
      mesh_add_plan_box_mm(mesh, plan_offset(p, f->d, t, f->n, s), f->d, 50, 50, e, e + 710);
  return add(*this, "IFCFURNISHINGELEMENT", tr("Стол рабочий 1200×700"), level, std::move(mesh),
             {188, 160, 128, 255}, {p[0], p[1], e}, angle);
}

std::expected<ElementId, std::string> Model::place_air_terminal(std::size_t level,
                                                                const PlanPoint& p, double angle,
                                                                double mounting_offset_mm) {
  auto f = parametric_frame(*this, level, {p[0], p[1], mounting_offset_mm}, angle);
  if (!f) return std::unexpected(f.error());
  const double h = f->e + mounting_offset_mm;
  MeshBuilder mesh;
  // The plates shrink downwards from 600 to 200 mm, and each one's upper edge lies inside the
  // plate above: the 480 plate ends at h + 8, within the 600 plate that starts at h.
  mesh_add_plan_box_mm(mesh, p, f->d, 600, 600, h, h + 26);
  mesh_add_plan_box_mm(mesh, p, f->d, 480, 480, h - 16, h + 8);
  mesh_add_plan_box_mm(mesh, p, f->d, 340, 340, h - 30, h - 8);
  mesh_add_plan_box_mm(mesh, p, f->d, 200, 200, h - 40, h - 20);
  // Above the plates come a box and a round neck, which brings the top to 250 mm over h; the
  // insertion stays at h.
  mesh_add_plan_box_mm(mesh, p, f->d, 420, 420, h + 26, h + 115);
  mesh_add_frustum_mm(mesh, p, h + 115, h + 250, 125, 125, 18);
  return add(*this, "IFCAIRTERMINAL", tr("Корпус воздухораспределителя"), level, std::move(mesh),
             {180, 218, 238, 255}, {p[0], p[1], h}, angle);
}

std::expected<ElementId, std::string> Model::place_light_fixture(std::size_t level,
                                                                 const PlanPoint& p, double angle,
                                                                 double mounting_offset_mm) {
  auto f = parametric_frame(*this, level, {p[0], p[1], mounting_offset_mm}, angle);
  if (!f) return std::unexpected(f.error());
  // b is both the underside of the 600 mm frame and the insertion height. The panel drops 12 mm
  // below it and the rods end 150 mm above, so the mesh is 162 mm high.
  const double b = f->e + mounting_offset_mm;
  MeshBuilder mesh;
  mesh_add_plan_box_mm(mesh, p, f->d, 600, 600, b, b + 22);
  mesh_add_plan_box_mm(mesh, p, f->d, 520, 520, b - 12, b + 4);
  mesh_add_plan_box_mm(mesh, p, f->d, 440, 320, b + 22, b + 78);
  // At 180 mm from the middle with radius 10 the rods reach 190, within the 220 half-length of the
  // box they stand on.
  for (double t : {-180.0, 180.0})
    mesh_add_frustum_mm(mesh, plan_offset(p, f->d, t), b + 78, b + 150, 10, 10, 8);
  return add(*this, "IFCLIGHTFIXTURE", tr("Светильник LED потолочный 600×600"), level,
             std::move(mesh), {252, 232, 152, 255}, {p[0], p[1], b}, angle);
}

std::expected<ElementId, std::string> Model::place_washbasin(std::size_t level, const PlanPoint& p,
                                                             double angle) {
  auto f = parametric_frame(*this, level, {p[0], p[1]}, angle);
  if (!f) return std::unexpected(f.error());
  const double e = f->e;
  const PlanPointMm& d = f->d;
  // The slab's centre is shifted 30 mm from the pedestal, so with its 460 mm it spans -200 to 260
  // along d, measured from p.
  const PlanPointMm c = plan_offset(p, d, 30);
  MeshBuilder mesh;
  mesh_add_plan_box_mm(mesh, p, d, 220, 220, e, e + 60);
  mesh_add_frustum_mm(mesh, p, e + 60, e + 680, 95, 115, 12);
  mesh_add_plan_box_mm(mesh, c, d, 460, 620, e + 680, e + 730);
  // The back rim covers -200 to -130 and the front one 210 to 260, each flush with an end of the
  // slab. Both stand on its top face at 730.
  mesh_add_plan_box_mm(mesh, plan_offset(p, d, -165), d, 70, 620, e + 730, e + 850);
  mesh_add_plan_box_mm(mesh, plan_offset(p, d, 235), d, 50, 620, e + 730, e + 850);
  // The side rims are centred on c like the slab and span -170 to 230, so they run into the back
  // and front rims and close the corners. Their outer faces, at 280 + 30 = 310, match the slab's
  // width.
  for (double s : {-280.0, 280.0})
    mesh_add_plan_box_mm(mesh, plan_offset(c, d, 0, f->n, s), d, 400, 60, e + 730, e + 850);
  // At -155 with radius 22 the faucet stands wholly on the back rim.
  const PlanPointMm faucet = plan_offset(p, d, -155);
  mesh_add_frustum_mm(mesh, faucet, e + 850, e + 995, 22, 18, 10);
  // The spout: a box from the faucet 130 mm along the basin.
  mesh_add_plan_box_mm(mesh, plan_offset(faucet, d, 65), d, 130, 24, e + 965, e + 992);
  return add(*this, "IFCSANITARYTERMINAL", tr("Умывальник на пьедестале 620×460"), level,
             std::move(mesh), {235, 242, 248, 255}, {p[0], p[1], e}, angle);
}

// With mullions set this builds a horizontal bar and a post at each end, otherwise a single bar.
// base_offset_mm guides the bar's height in both cases, but by different rules.
std::expected<ElementId, std::string> Model::place_curtain_mullions(
    std::size_t level, const PlanPoint& a, const PlanPoint& b, double base_offset_mm,
    double height_mm, bool mullions) {
  auto f = parametric_frame(*this, level, {a[0], a[1], b[0], b[1], base_offset_mm, height_mm});
  if (!f) return std::unexpected(f.error());
  if (!(std::hypot(b[0] - a[0], b[1] - a[1]) > 1e-6))
    return std::unexpected(std::string(tr("Начало и конец объекта должны различаться.")));
  const double e = f->e;
  // A height below the level would leave the bar no range to sit in.
  const double h = std::max(height_mm, 0.0);
  const PlanPointMm along{(b[0] - a[0]), (b[1] - a[1])};
  const double length = std::hypot(along[0], along[1]);
  const PlanPointMm d{along[0] / length, along[1] / length};
  const PlanPointMm middle{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
  MeshBuilder mesh;
  if (mullions) {
    // std::clamp requires a low bound no higher than the high one, which h at or above zero
    // ensures. With h = 3000 an offset of 3500 puts the bar at 3000, and a negative one puts it at
    // 0.
    const double bar = e + std::clamp(base_offset_mm, 0.0, h);
    mesh_add_plan_box_mm(mesh, middle, d, length, 140, bar, bar + 70);
    // The posts stand along x whatever the bar's direction.
    for (const PlanPoint& post : {a, b})
      mesh_add_plan_box_mm(mesh, post, {1, 0}, 70, 140, e, e + std::max(h, 600.0));
    return add(*this, "IFCMEMBER", tr("Импост витража 65×140"), level, std::move(mesh),
               {64, 74, 86, 255}, {a[0], a[1], e}, 0);
  }
  // An offset above 50 is taken as the height of the bar's centre; otherwise the bar goes to the
  // middle: with h = 3000, offset 0 gives 1500 and offset 900 gives 900.
  const double zt = (base_offset_mm > 50 ? base_offset_mm : h / 2) + e;
  mesh_add_plan_box_mm(mesh, middle, d, length, 110, zt - 28, zt + 28);
  // The name and the insertion both use the bar's centre height, whereas the branch with posts
  // inserts at e.
  return add(*this, "IFCMEMBER", tr_format("Ригель разрезки витража (Z={0})", whole_mm(zt - e)),
             level, std::move(mesh), {88, 102, 118, 255}, {a[0], a[1], zt}, 0);
}

}  // namespace dorvek
