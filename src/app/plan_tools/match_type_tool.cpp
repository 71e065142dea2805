/*
 * Turns plan clicks into type assignments in two phases. In phase 0 a click stores the type of the
 * element near it as the sample and moves the tool to phase 1; later clicks pass that type to
 * change_instance_types. Phase and sample live in the caller's objects, which is how they last
 * from one click to the next.
 */
#include "src/app/plan_tools/match_type_tool.hpp"

#include <span>

#include "src/i18n/tr.hpp"
#include "src/model/edits/type_change.hpp"

namespace dorvek {
namespace {

// The nearest element within twice the pick tolerance of 10 screen points.
std::optional<ElementId> pick_near(const MatchTypeContext& c, std::array<double, 2> p) {
  if (!c.view.hit_grid) return std::nullopt;
  // Dividing by the scale turns 20 screen points into a model distance: at scale 0.1 the reach is
  // 200.
  const std::vector<std::int64_t> near =
      c.view.hit_grid->items_near(c.view.segments, p[0], p[1], 20.0 / c.view.scale, c.hidden);
  for (const std::int64_t id : near)
    if (c.model.element(id)) return id;
  return std::nullopt;
}

}  // namespace

void match_type_click(const MatchTypeContext& c, std::array<double, 2> point) {
  const std::optional<ElementId> picked = pick_near(c, point);
  // A missing sample counts as phase 0, so the dereference further down always has a value.
  if (c.tool.phase == 0 || !c.sample) {
    const Element* element = picked ? c.model.element(*picked) : nullptr;
    if (!element || !element->type_id) {
      c.status = tr("Укажите элемент с назначенным типом.");
      return;
    }
    c.sample = *element->type_id;
    c.tool.phase = 1;
    c.tool.started = true;
    c.status = tr_format("Образец выбран ({0}). Щёлкайте целевые элементы.",
                         c.model.name_of(*element->type_id).value_or(""));
    return;
  }
  // A click beside every element with a sample in hand does nothing.
  if (!picked) return;
  const ElementId ids[] = {*picked};
  // A refusal only changes the status; sample and phase stay for the next click.
  const auto changed = change_instance_types(c.model, std::span<const ElementId>(ids), *c.sample);
  c.status = changed ? std::string(tr("Тип назначен.")) : changed.error();
}

}  // namespace dorvek
