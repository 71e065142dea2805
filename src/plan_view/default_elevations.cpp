/*
 * Sets four markers around a building's plan box, points a camera from each at the near face, and
 * renames the views when the interface language changes. Each view is made with its text key, its
 * shown name and a copy of that name; the language pass later compares the two names to tell which
 * views the user renamed.
 */
#include "src/plan_view/default_elevations.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "src/i18n/tr.hpp"

namespace dorvek {

std::vector<CompassElevation> default_elevation_views(const View3dState& state,
                                                      const SceneModel& model,
                                                      const ModelBox& building,
                                                      std::uint32_t first_number) {
  double x0 = building.min[0], y0 = building.min[1], x1 = building.max[0], y1 = building.max[1];
  // Infinite, not-a-number and inverted extents all end here, before the margin is worked out from
  // them.
  if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)) ||
      x0 > x1 || y0 > y1) {
    // The empty model's box: the views still face something sensible.
    x0 = y0 = 0.0;
    x1 = y1 = 1.0;
  }
  const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  // A 200 by 30 ft box gives 0.12 * 200 = 24 ft; a 20 by 50 ft box gives 6, raised to 10.
  const double m = std::max(0.12 * std::max(x1 - x0, y1 - y0), kElevationMinMarginFt);
  struct Entry {
    std::string_view name;
    std::array<double, 2> p, q;
  };
  const Entry entries[4] = {{"Север", {cx, y1 + m}, {cx, y1}},
                            {"Юг", {cx, y0 - m}, {cx, y0}},
                            {"Восток", {x1 + m, cy}, {x1, cy}},
                            {"Запад", {x0 - m, cy}, {x0, cy}}};
  std::vector<CompassElevation> out;
  for (std::uint32_t k = 0; k < 4; ++k) {
    CompassElevation e;
    e.name_key = entries[k].name;
    e.name = std::string(tr(e.name_key));
    e.keyed_name = e.name;
    e.number = first_number + k;
    e.elevation.line = {entries[k].p, entries[k].q, false};
    look_along_section(state, e.elevation.view, model, e.elevation.line,
                       std::numeric_limits<double>::infinity());
    out.push_back(std::move(e));
  }
  return out;
}

void default_elevations_follow_language(std::vector<CompassElevation>& elevations) {
  for (CompassElevation& e : elevations) {
    if (e.name_key.empty() || e.name != e.keyed_name) continue;
    e.name = std::string(tr(e.name_key));
    // Kept in step with the name, or the next language switch would take the view for a renamed
    // one.
    e.keyed_name = e.name;
  }
}

}  // namespace dorvek
