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
  return n / 2.0 * r * r * std::sin(2 * std::numbers::pi / n);
}

// A frustum between two regular n-gons.
inline double frustum_volume(int n, double r0, double r1, double h) {
  const double a0 = ngon_area(n, r0), a1 = ngon_area(n, r1);
  return h / 3 * (a0 + a1 + std::sqrt(a0 * a1));
}

inline double i_section_area(double w, double h) {
  const auto p = i_section_outline(w, h);
  double sum = 0;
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
  double farthest = 0;
  for (int k = 0; k < 3; ++k)
    farthest = std::max({farthest, std::abs(e.lo[k]) * kMm, std::abs(e.hi[k]) * kMm});
  return std::max(1e-6 * volume_mm3, 10 * 2 * (a * b + b * c + c * a) * 1.2e-7 * farthest);
}

struct BuildingObjectCase {
  const char* what;
  std::function<std::expected<ElementId, std::string>(Model&, std::size_t level)> place;
  const char* ifc;
  const char* name;  // Russian
  std::array<std::uint8_t, 4> colour;
  double volume_mm3;
  double bottom_above_level_mm;  // of the element's box
};

inline std::vector<BuildingObjectCase> building_object_cases(double angle) {
  const PlanPoint p{1000, 2000};
  const double a = angle;
  const double o = 180, l = 195, d = 400;  // the arch column's capital and base, 3 m high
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
  };
}

}  // namespace dorvek::test
