/*
 * Copies one wall with its doors and windows by the vector between two clicks on a plan. The click
 * handler stores the first point, and on the second it turns the difference into feet and asks for
 * the copy. The selection decides the route: ids that resolve to a drafted wall go to the drafted
 * copy, and a selection with none goes to the native hosted wall copy. Both return the new ids and
 * a status text, or a refusal text that the click handler shows.
 */
#include "src/app/plan_tools/wall_opening_copy_tool.hpp"

#include <cmath>
#include <optional>

#include "quelmar/base/units.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/custom_element_edit.hpp"
#include "src/model/edits/drafted_openings.hpp"
#include "src/model/edits/drafted_wall_mirror.hpp"
#include "src/model/native_hosted_wall_copy/hosted_wall_copy.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;

std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

// The drafted wall a selected id stands for: the wall itself, or the wall
// whose opening its door or window fills (drawn in this session, or saved
// by the editor and opened again).
std::optional<ElementId> drafted_wall_named_by(const Model& model, ElementId id) {
  if (model.wall_bases.contains(id)) return id;
  // A leaf can appear in the layout of a wall under another id, so the records are scanned. A cut
  // without a leaf holds an empty optional, which equals no id and so never matches.
  for (const auto& [wall, record] : model.wall_bases)
    for (const WallOpening& o : record.layout.openings)
      if (o.leaf == id) return wall;
  return std::nullopt;
}

bool on_level(const Model& model, const Element& wall, std::size_t level_index) {
  // The index is tested before it is used, and a wall with no level counts as being on no plan.
  return level_index < model.levels.size() && wall.level &&
         *wall.level == model.levels[level_index].id;
}

constexpr std::string_view kOtherLevel = "Копирование выполняется на плане базового уровня стены.";

std::expected<WallOpeningCopy, std::string> copy_drafted(Model& model, ElementId wall,
                                                         std::size_t level_index, double dx,
                                                         double dy) {
  const Element* element = model.element(wall);
  if (element == nullptr) return refuse("Выберите прямую стену.");
  if (!on_level(model, *element, level_index)) return refuse(kOtherLevel);
  auto carried = drafted_wall_and_leaves(model, wall);
  // Two layers can fail: an empty outer result means there is no wall to carry and gets the
  // general text, while an inner error brings its own text.
  if (!carried || !*carried)
    return std::unexpected(carried ? std::move(carried->error())
                                   : std::string(tr("Выберите прямую стену.")));
  std::vector<ElementId> copies;
  if (is_authored_element_id(wall)) {
    auto moved = move_custom_element(model, **carried, dx, dy, true);
    if (!moved) return std::unexpected(std::move(moved.error()));
    copies = std::move(*moved);
  } else {
    // The file's shapes of a saved wall and its doors: built again from the
    // wall's layout at the offset.
    auto placed = place_drafted_wall(model, wall, PlanMotion{{0, 0}, 0, {dx, dy}}, true);
    if (!placed) return std::unexpected(std::move(placed.error()));
    for (const auto& [source, copy] : *placed) copies.push_back(copy);
  }
  return WallOpeningCopy{std::move(copies), std::string(tr("Скопированы стена и её проёмы."))};
}

}  // namespace

std::expected<WallOpeningCopy, std::string> copy_wall_with_openings(
    Model& model, const std::set<std::int64_t>& selection, std::size_t level_index, double dx,
    double dy) {
  // Two clicks on the same point give a length of 0 and stop here, before the selection is looked
  // at.
  if (!std::isfinite(dx) || !std::isfinite(dy) || !(std::hypot(dx, dy) > 1e-6))
    return refuse("Укажите конечную точку копирования, отличную от исходной.");
  std::optional<ElementId> drafted;
  bool other = false;
  for (const std::int64_t id : selection) {
    // A wall and its own door resolve to the same id, so selecting both is still one wall. An id
    // that resolves to nothing, or to a second wall, sets the flag whatever the order of the set.
    const auto wall = drafted_wall_named_by(model, id);
    if (!wall || (drafted && *wall != *drafted))
      other = true;
    else
      drafted = wall;
  }
  // The flag matters only once a drafted wall was found. An empty or wholly native selection falls
  // through, and the native check words the refusal.
  if (drafted) {
    if (other) return refuse("Выберите одну стену с её дверями и окнами.");
    return copy_drafted(model, *drafted, level_index, dx, dy);
  }
  // Resolving the source first gives the wall's level, so a plan of another level is refused
  // before the copy is made.
  auto source = hosted_wall_copy_source(model, selection);
  if (!source) return std::unexpected(std::move(source.error()));
  if (source->level_index != level_index) return refuse(kOtherLevel);
  auto copied = copy_hosted_wall(model, selection, {dx, dy});
  if (!copied) return std::unexpected(std::move(copied.error()));
  return WallOpeningCopy{{copied->first, copied->second},
                         std::string(tr("Скопированы нативная стена и её проём."))};
}

void wall_opening_copy_click(const WallOpeningCopyContext& c, commands::PlanPoint p) {
  if (c.tool.points.empty()) {
    c.tool.points.push_back(p);
    c.tool.started = true;
    return;
  }
  const commands::PlanPoint from = c.tool.points.front();
  // Clicks are in millimetres and the model is in feet: from y = 304.8 to y = 1219.2 is 914.4 mm,
  // a dy of 3.
  auto copied = copy_wall_with_openings(c.model, c.selection, c.level_index,
                                        (p[0] - from[0]) / kMillimetresPerFoot,
                                        (p[1] - from[1]) / kMillimetresPerFoot);
  // Tool and selection stay untouched here, so the next click tries another target from the same
  // source point.
  if (!copied) {
    c.status = std::move(copied.error());
    return;
  }
  c.selection = std::set<std::int64_t>(copied->ids.begin(), copied->ids.end());
  c.status = std::move(copied->status);
  c.tool = commands::Tool{};
}

}  // namespace dorvek
