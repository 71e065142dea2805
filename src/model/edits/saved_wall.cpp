/*
 * Reduces straight walls to whole-number values that can be compared exactly before and after a
 * write. `Model::wall_snapshots` picks the walls to compare, has `SavedWall::from_wall` convert
 * each one from feet, adds its level and top binding, and sorts the list by value. A wall without
 * a level fails the whole list, so a caller gets either a complete list or an error.
 */
#include "src/model/edits/saved_wall.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/catalogue_info.hpp"
#include "src/model/edits/element_edit.hpp"

namespace dorvek {

// NaN has to be tested first, since it fails both range comparisons and would reach the cast,
// which is undefined for it.
std::int64_t round_saturating(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::round(value);
  // The literal is 2^63. The largest 64-bit integer, 2^63 - 1, has no exact double, so the test is
  // `>=` against the next power of two.
  if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

std::string param_text(const Element& element, std::int64_t param) {
  if (const ParamValue* v = find_param(element, param))
    if (const auto* text = std::get_if<ParamValue::Text>(&v->value)) return text->value;
  return {};
}

std::expected<SavedWall, std::string> SavedWall::from_wall(const Model& model,
                                                           const Element& wall) {
  if (!wall.wall_line) return std::unexpected(std::string(tr("Отсутствует ось стены")));
  const Level* level = model.level_of_element(wall);
  if (level == nullptr) return std::unexpected(std::string(tr("У стены отсутствует уровень")));
  SavedWall out;
  out.mark = param_text(wall, -1001203);
  out.comments = param_text(wall, -1010106);
  using End = std::tuple<std::int64_t, std::int64_t, std::int64_t>;
  // Plan coordinates become millimetres and z becomes micrometres, so heights are compared a
  // thousand times finer than plan position: 10 ft gives 3048 in x but 3048000 in z.
  auto end_of = [](const Point3d& p) {
    return End{round_saturating(p[0] * 304.8), round_saturating(p[1] * 304.8),
               round_saturating(p[2] * 304800)};
  };
  std::array<End, 2> ends{end_of(wall.wall_line->start), end_of(wall.wall_line->end)};
  // Each z travels inside its tuple, so `base_um[i]` still belongs to `ends_mm[i]` after the sort.
  // An axis drawn from x = 10 ft to x = 0 is stored as 0, then 3048.
  std::sort(ends.begin(), ends.end());
  for (int i = 0; i < 2; ++i) {
    out.ends_mm[i] = {std::get<0>(ends[i]), std::get<1>(ends[i])};
    out.base_um[i] = std::get<2>(ends[i]);
  }
  out.level_elevation_mm = round_saturating(level->elevation * 304.8);
  out.height_um = round_saturating(wall.wall_line->height * 304800);
  return out;
}

namespace {

// A wall the editor wrote as a DirectShape is compared by its shape records,
// not as a wall.
bool is_direct_shape(const Model& model, ElementId id) {
  const quelmar::ElementInfo* info = catalogue_info(model, id);
  return info != nullptr && info->direct_shape_app_data();
}

}  // namespace

std::expected<std::vector<WallSnapshot>, std::string> Model::wall_snapshots(
    const std::set<ElementId>* scope) const {
  std::vector<WallSnapshot> out;
  for (const auto& [id, e] : elements) {
    if (is_authored_element_id(id) || !e.wall_line || is_direct_shape(*this, id)) continue;
    // A null scope means the whole model, while an empty set selects no wall.
    if (scope != nullptr && !scope->contains(id)) continue;
    auto wall = SavedWall::from_wall(*this, e);
    if (!wall) return std::unexpected(wall.error());
    WallSnapshot s{e.level, wall_top_level_id(e), 0, std::move(*wall)};
    // The offset counts only with a top level. Without one it stays 0, so a leftover parameter
    // value cannot make two unbound walls differ.
    if (s.top_level) s.top_offset_um = round_saturating(wall_top_offset(e) * 304800);
    out.push_back(std::move(s));
  }
  std::sort(out.begin(), out.end(),
            [](const WallSnapshot& a, const WallSnapshot& b) { return a.key() < b.key(); });
  return out;
}

}  // namespace dorvek
