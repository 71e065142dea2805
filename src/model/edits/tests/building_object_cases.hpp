/*
 * Supplies a table of building objects to place and what each placement should yield: class, name,
 * colour, volume, lowest point and undo steps. The expected volumes are worked out from dimensions
 * rather than read from a mesh, with round parts taken as regular polygons. A test builds the
 * table for one angle, calls a case's `place` with a model and a level index, and compares the
 * mesh volume within the error that volume_tolerance returns. Sizes are in millimetres, while an
 * element's box is in feet.
 */
#pragma once

// The placed building objects with the volume their own dimensions give,
// shared by the unit cases and the corpus sweep.

#include <cmath>
#include <expected>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "src/model/i_section_outline.hpp"
#include "src/model/model.hpp"

namespace dorvek::test {

// The area of a regular polygon of n sides and circumradius r.
inline double ngon_area(int n, double r) {
  // Splits the polygon into n triangles from its centre, each of area r² sin(2π/n) / 2. For n = 8
  // and r = 8 that is 181.0, against 201.1 for the circle, so a circle's area would not do for a
  // faceted bar.
  return n / 2.0 * r * r * std::sin(2 * std::numbers::pi / n);
}

// A frustum between two regular n-gons.
inline double frustum_volume(int n, double r0, double r1, double h) {
  // The square root term holds because the two polygons are similar and aligned, differing in
  // scale only. With r0 = 0 the formula becomes that of a pyramid, h * a1 / 3, which the
  // ellipsoid's end bands use.
  const double a0 = ngon_area(n, r0), a1 = ngon_area(n, r1);
  return h / 3 * (a0 + a1 + std::sqrt(a0 * a1));
}

// A latitude-longitude ellipsoid of `segments` around and `rings` bands:
// a stack of frustums between the regular polygons of its latitudes,
// stretched by the radii.
inline double ellipsoid_volume(int segments, int rings, double rx, double ry, double rz) {
  double unit = 0;
  for (int i = 0; i < rings; ++i) {
    const double a0 = -std::numbers::pi / 2 + std::numbers::pi * i / rings;
    const double a1 = -std::numbers::pi / 2 + std::numbers::pi * (i + 1) / rings;
    // The poles get exactly 0, where the cosine of a rounded π/2 would leave a tiny residue. With
    // 6 rings the first band runs from -90° to -60°: radii 0 and 0.5, height 0.134.
    const double r0 = i == 0 ? 0 : std::cos(a0), r1 = i + 1 == rings ? 0 : std::cos(a1);
    unit += frustum_volume(segments, r0, r1, std::sin(a1) - std::sin(a0));
  }
  return unit * rx * ry * rz;
}

// The terrain patch's body over the rectangle (0, 0)–(w, d) with relief c:
// a prism under every surface triangle down to 600 mm below the level.
inline double toposurface_volume(double w, double d, double c) {
  // Height of the surface above the body's underside at grid node (i, j). Where s is 0 it is 480,
  // so the surface there lies 120 mm below the level; c scales only what rises above that.
  auto z = [&](int i, int j) {
    const double u = i / 10.0, v = j / 10.0;
    const double s =
        0.72 * std::exp(-6.5 * ((v - 0.62) * (v - 0.62) + (u - 0.58) * (u - 0.58))) +
        std::sin(std::numbers::pi * v) * 0.35 * std::sin(1.2 * std::numbers::pi * u) * 0.28;
    return 600 - 120 + std::max(s, 0.0) * c;
  };
  const double half_cell = w / 10 * d / 10 / 2;
  double volume = 0;
  // Both triangles of a cell share the diagonal from (i, j) to (i + 1, j + 1). Each prism's volume
  // is its base times the mean of its three heights, and splitting along the other diagonal would
  // in general give a different sum.
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j)
      volume += half_cell * (z(i, j) + z(i, j + 1) + z(i + 1, j + 1)) / 3 +
                half_cell * (z(i, j) + z(i + 1, j + 1) + z(i + 1, j)) / 3;
  return volume;
}

inline double i_section_area(double w, double h) {
  const auto p = i_section_outline(w, h);
  double sum = 0;
  // Shoelace sum over the closed outline: the modulo joins the last point to the first. The result
  // is positive only for a counter-clockwise outline, and it follows any change made to
  // i_section_outline.
  for (std::size_t k = 0; k < p.size(); ++k) {
    const auto& a = p[k];
    const auto& b = p[(k + 1) % p.size()];
    sum += a[0] * b[1] - b[0] * a[1];
  }
  return sum / 2;
}

// What a mesh of 32-bit coordinates can give of a volume: each corner
// rounded to its float's step moves the surface by up to that step, so the
// volume within 1e-6 of its own, or within ten times the box's surface by
// the float step of its farthest coordinate when that is more (a 16 mm
// slab 3 m up is only good to about 2e-5).
inline double volume_tolerance(const Element& e, double volume_mm3) {
  constexpr double kMm = 304.8;
  const double a = (e.hi[0] - e.lo[0]) * kMm, b = (e.hi[1] - e.lo[1]) * kMm,
               c = (e.hi[2] - e.lo[2]) * kMm;
  // Takes absolute coordinates, so an object high up or far out gets a looser bound. A 1000 mm
  // cube with a corner at the origin is allowed 10 * 6e6 * 1.2e-7 * 1000 = 7200 mm³, more than the
  // 1000 from its volume.
  double farthest = 0;
  for (int k = 0; k < 3; ++k)
    farthest = std::max({farthest, std::abs(e.lo[k]) * kMm, std::abs(e.hi[k]) * kMm});
  return std::max(1e-6 * volume_mm3, 10 * 2 * (a * b + b * c + c * a) * 1.2e-7 * farthest);
}

struct BuildingObjectCase {
  const char* what;
  // Returns the one element the other fields describe, even when the call adds several. The unit
  // test reads the colour from the last custom element, so it must be the one added last.
  std::function<std::expected<ElementId, std::string>(Model&, std::size_t level)> place;
  const char* ifc;
  const char* name;  // Russian
  std::array<std::uint8_t, 4> colour;
  double volume_mm3;
  double bottom_above_level_mm;  // of the element's box
  // How many undo calls bring the model back to where it was before `place`.
  int undo_steps = 1;
  bool needs_level = false;  // refused on a level past the list
};

// `angle` is in radians and turns the objects whose call takes it; those laid between two points
// get their direction from the points. The lambdas capture by copy because the returned table
// outlives this function's locals.
inline std::vector<BuildingObjectCase> building_object_cases(double angle) {
  const PlanPoint p{1000, 2000};
  const double a = angle;
  const double o = 180, l = 195, d = 400;  // the arch column's capital and base, 3 m high
  const double bar = ngon_area(8, 8);      // a Ø16 bar's section
  const double bolt = ngon_area(10, 10) * 59 + ngon_area(6, 17.3) * (13 + 15);
  // Stacked parts fill the requested height: the steel column is 22 + 2958 + 20 = 3000, the
  // architectural one 195 + 2625 + 180. The undersized column checks the lower limits: -5, 0 and
  // 100 come out as 120, 120 and 400.
  return {
      {"stepped footing",
       [=](Model& m, std::size_t lv) { return m.place_stepped_footing(lv, p, a); },
       "IFCFOOTING",
       "Фундамент столбчатый ступенчатый 1400×1400",
       {138, 144, 152, 255},
       1400.0 * 1400 * 320 + 820.0 * 820 * 260 + 520.0 * 520 * 60,
       -600},
      {"concrete column",
       [=](Model& m, std::size_t lv) { return m.place_column(lv, p, a, 400, 500, 3000, 1); },
       "IFCCOLUMN",
       "Колонна ж/б 400×500",
       {176, 180, 186, 255},
       400.0 * 500 * 3000,
       0},
      {"a concrete column below its minimum sizes",
       [=](Model& m, std::size_t lv) { return m.place_column(lv, p, a, -5, 0, 100, 1); },
       "IFCCOLUMN",
       "Колонна ж/б 120×120",
       {176, 180, 186, 255},
       120.0 * 120 * 400,
       0},
      {"steel column",
       [=](Model& m, std::size_t lv) { return m.place_column(lv, p, a, 300, 300, 3000, 0); },
       "IFCCOLUMN",
       "Колонна двутавр 300×300",
       {91, 107, 127, 255},
       390.0 * 390 * 22 + i_section_area(300, 300) * (3000 - 42) + 360.0 * 360 * 20,
       0},
      {"round column",
       [=](Model& m, std::size_t lv) { return m.place_column(lv, p, a, 400, 0, 3000, 2); },
       "IFCCOLUMN",
       "Колонна круглая Ø400",
       {105, 118, 134, 255},
       480.0 * 480 * 20 + ngon_area(20, 200) * 2980,
       0},
      {"architectural column",
       [=](Model& m, std::size_t lv) { return m.place_arch_column(lv, p, a, 400, 3000); },
       "IFCCOLUMN",
       "Колонна арх. Ø400",
       {216, 212, 204, 255},
       std::pow(1.28 * d, 2) * 0.65 * l + std::pow(1.12 * d, 2) * 0.35 * l +
           frustum_volume(12, 0.5 * d, 0.47 * d, 3000 - o - l) + std::pow(1.14 * d, 2) * 0.55 * o +
           std::pow(1.3 * d, 2) * 0.45 * o,
       0},
      {"concrete beam",
       [=](Model& m, std::size_t lv) {
         // From (0, 0) to (3000, 4000) is a 3-4-5 triangle, hence the length 5000 here and in
         // later cases. The body is raised to 80 × 100 while the name keeps the requested 50 × 60.
         return m.place_beam(lv, {0, 0}, {3000, 4000}, 2800, 50, 60, 1);
       },
       "IFCBEAM",
       "Балка ж/б 50×60",
       {166, 172, 180, 255},
       80.0 * 100 * 5000,
       2800},
      {"steel beam",
       [=](Model& m, std::size_t lv) {
         return m.place_beam(lv, {0, 0}, {3000, 4000}, 2800, 150, 300, 0);
       },
       "IFCBEAM",
       "Балка двутавр I300×150",
       {91, 107, 127, 255},
       i_section_area(150, 300) * 5000,
       2800},
      {"tube beam",
       [=](Model& m, std::size_t lv) {
         // The axis is one radius above the offset, 2800 + 100 = 2900, and 2900 - 98.5 puts the
         // box's bottom at about 2801.5.
         return m.place_beam(lv, {0, 0}, {3000, 4000}, 2800, 200, 200, 2);
       },
       "IFCBEAM",
       "Балка трубчатая Ø200",
       {100, 116, 139, 255},
       ngon_area(18, 100) * 5000,
       // Eighteen sides put no corner straight down: the lowest two lie 10° off.
       2900 - 100 * std::cos(std::numbers::pi / 18)},
      {"desk",
       [=](Model& m, std::size_t lv) { return m.place_desk(lv, p, a); },
       "IFCFURNISHINGELEMENT",
       "Стол рабочий 1200×700",
       {188, 160, 128, 255},
       1200.0 * 700 * 40 + 1080.0 * 580 * 45 + 4 * 50.0 * 50 * 710,
       0},
      {"air terminal",
       [=](Model& m, std::size_t lv) { return m.place_air_terminal(lv, p, a, 2700); },
       "IFCAIRTERMINAL",
       "Корпус воздухораспределителя",
       {180, 218, 238, 255},
       600.0 * 600 * 26 + 480.0 * 480 * 24 + 340.0 * 340 * 22 + 200.0 * 200 * 20 +
           420.0 * 420 * 89 + ngon_area(18, 125) * 135,
       2700 - 40},
      {"ceiling light",
       [=](Model& m, std::size_t lv) { return m.place_light_fixture(lv, p, a, 2700); },
       "IFCLIGHTFIXTURE",
       "Светильник LED потолочный 600×600",
       {252, 232, 152, 255},
       600.0 * 600 * 22 + 520.0 * 520 * 16 + 440.0 * 320 * 56 + 2 * ngon_area(8, 10) * 72,
       2700 - 12},
      {"washbasin",
       [=](Model& m, std::size_t lv) { return m.place_washbasin(lv, p, a); },
       "IFCSANITARYTERMINAL",
       "Умывальник на пьедестале 620×460",
       {235, 242, 248, 255},
       220.0 * 220 * 60 + frustum_volume(12, 95, 115, 620) + 460.0 * 620 * 50 + 70.0 * 620 * 120 +
           50.0 * 620 * 120 + 2 * 400.0 * 60 * 120 + frustum_volume(10, 22, 18, 145) +
           130.0 * 24 * 27,
       0},
      {"bolt array",
       [=](Model& m, std::size_t lv) {
         return m.place_bolt_array(lv, {0, 0}, {1000, 0}, 500, 250);
       },
       "IFCMECHANICALFASTENER",
       "Болты M20 · 5 шт.",
       {91, 107, 127, 255},
       5 * bolt,
       500 - 30},
      {"duct",
       [=](Model& m, std::size_t lv) {
         // The offset 2700 is the duct's centre line, so the bottom is half its height lower, at
         // 2550.
         return m.place_trace_run(0, lv, {0, 0}, {3000, 4000}, 2700, 500, 300);
       },
       "IFCDUCTSEGMENT",
       "Воздуховод 500×300",
       {56, 189, 248, 255},
       500.0 * 300 * 5000,
       2700 - 150,
       1,
       true},
      {"pipe",
       [=](Model& m, std::size_t lv) {
         return m.place_trace_run(2, lv, {0, 0}, {3000, 4000}, 2700, 110, 0);
       },
       "IFCPIPESEGMENT",
       "Труба Ø110",
       {34, 197, 94, 255},
       ngon_area(32, 55) * 5000,
       2700 - 55,
       1,
       true},
      {"cable tray",
       [=](Model& m, std::size_t lv) {
         return m.place_trace_run(3, lv, {0, 0}, {0, 2000}, 2700, 300, 100);
       },
       "IFCCABLECARRIERSEGMENT",
       "Кабельный лоток 300×100",
       {245, 158, 11, 255},
       300.0 * 100 * 2000,
       2700 - 50,
       1,
       true},
      {"beam system, its last beam",
       [=](Model& m, std::size_t lv) -> std::expected<ElementId, std::string> {
         // The corners come in reverse order. Beams of 3000 lie 1500 apart over the 6000 side:
         // 6000 / 1500 + 1 = 5, all expected in one undo step.
         auto ids = m.place_beam_system(lv, {3000, 6000}, {0, 0}, 3000, 200, 400, 1500);
         if (!ids) return std::unexpected(ids.error());
         return ids->back();
       },
       "IFCBEAM",
       "Балка системы 5 из 5",
       {91, 107, 127, 255},
       200.0 * 400 * 3000,
       3000},
      {"area reinforcement",
       [=](Model& m, std::size_t lv) {
         // Bars run both ways at 200 mm: 600 / 200 + 1 = 4 of 1000 mm and 1000 / 200 + 1 = 6 of
         // 600 mm.
         return m.place_area_reinforcement(lv, {1000, 600}, {0, 0}, 100, 200);
       },
       "IFCREINFORCINGMESH",
       "Распределённая арматура Ø16",
       {166, 66, 48, 255},
       4 * bar * 1000 + 6 * bar * 600,
       100 - 8},
      {"path reinforcement",
       [=](Model& m, std::size_t lv) {
         return m.place_path_reinforcement(lv, {0, 0}, {1000, 0}, 100, 250, 400);
       },
       "IFCREINFORCINGBAR",
       "Арматура по траектории Ø16",
       {166, 66, 48, 255},
       5 * bar * 400,
       100 - 8},
      {"fillet weld",
       [=](Model& m, std::size_t lv) {
         // The section is a right triangle with legs of 8: 32 mm² over 5000 mm gives 160000 mm³.
         return m.place_fillet_weld(lv, {0, 0}, {3000, 4000}, 300, 8);
       },
       "IFCFASTENER",
       "Угловой сварной шов K8",
       {112, 96, 78, 255},
       8.0 * 8 / 2 * 5000,
       300},
      {"rebar",
       [=](Model& m, std::size_t lv) {
         return m.place_rebar(lv, {0, 0}, {3000, 4000}, 300);
       },
       "IFCREINFORCINGBAR",
       "Арматурный стержень Ø16",
       {166, 66, 48, 255},
       bar * 5000,
       300 - 8},
      {"tree",
       [=](Model& m, std::size_t lv) { return m.place_tree(lv, p); },
       "IFCPLANTING",
       "Дерево лиственное H=4.4м",
       {72, 146, 78, 255},
       frustum_volume(10, 165, 95, 1850) + ellipsoid_volume(12, 6, 1350, 1300, 950) +
           ellipsoid_volume(10, 5, 1050, 980, 820) + ellipsoid_volume(10, 5, 860, 840, 740),
       0},
      {"mullion frame",
       [=](Model& m, std::size_t lv) {
         return m.place_curtain_mullions(lv, {0, 0}, {3000, 4000}, 1000, 3000, true);
       },
       "IFCMEMBER",
       "Импост витража 65×140",
       {64, 74, 86, 255},
       5000.0 * 140 * 70 + 2 * 70.0 * 140 * 3000,
       0},
      {"a low mullion frame: posts of 600, the bar kept within the height",
       [=](Model& m, std::size_t lv) {
         return m.place_curtain_mullions(lv, {0, 0}, {3000, 4000}, 500, 300, true);
       },
       "IFCMEMBER",
       "Импост витража 65×140",
       {64, 74, 86, 255},
       5000.0 * 140 * 70 + 2 * 70.0 * 140 * 600,
       0},
      {"transom at its offset",
       [=](Model& m, std::size_t lv) {
         // 51 and 50 sit on either side of a switch: 51 is used as given, 50 falls back to 3000 /
         // 2 = 1500. The bar is 56 high about that height, so the bottoms are 23 and 1472.
         return m.place_curtain_mullions(lv, {0, 0}, {3000, 4000}, 51, 3000, false);
       },
       "IFCMEMBER",
       "Ригель разрезки витража (Z=51)",
       {88, 102, 118, 255},
       5000.0 * 110 * 56,
       51 - 28},
      {"transom at half the height (an offset of 50 is not used)",
       [=](Model& m, std::size_t lv) {
         return m.place_curtain_mullions(lv, {0, 0}, {3000, 4000}, 50, 3000, false);
       },
       "IFCMEMBER",
       "Ригель разрезки витража (Z=1500)",
       {88, 102, 118, 255},
       5000.0 * 110 * 56,
       1500 - 28},
      {"toposurface with contours",
       [=](Model& m, std::size_t lv) {
         return m.place_toposurface(lv, {20000, 0}, {0, 15000}, 3000);
       },
       "IFCSITE",
       "Топоповерхность TIN (рельеф +3.0 м)",
       {94, 128, 72, 255},
       toposurface_volume(20000, 15000, 3000),
       -600,
       2},
      {"toposurface with a relief beyond its limit",
       [=](Model& m, std::size_t lv) {
         // The relief 20000 is cut to 15000, seen in both the name and the volume, and the
         // negative corners must still give an 8000 × 6000 patch.
         return m.place_toposurface(lv, {0, 0}, {-8000, -6000}, 20000);
       },
       "IFCSITE",
       "Топоповерхность TIN (рельеф +15.0 м)",
       {94, 128, 72, 255},
       toposurface_volume(8000, 6000, 15000),
       -600,
       2},
      {"flat toposurface",
       [=](Model& m, std::size_t lv) {
         // The undo count stays 1: no contour step is expected for a relief of 399.
         return m.place_toposurface(lv, {0, 0}, {8000, 6000}, 399);
       },
       "IFCSITE",
       "Топоповерхность TIN (рельеф +0.4 м)",
       {94, 128, 72, 255},
       toposurface_volume(8000, 6000, 399),
       -600},
  };
}

}  // namespace dorvek::test
