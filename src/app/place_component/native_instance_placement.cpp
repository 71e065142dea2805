#include "src/app/place_component/native_instance_placement.hpp"

#include <cmath>
#include <numbers>
#include <utility>

#include "quelmar/base/units.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/journal/family_instance_placement.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/temp_element_ids.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;

std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

std::unexpected<std::string> not_placed(std::string_view reason) {
  return std::unexpected(tr_format("Нативный экземпляр не размещён: {0}", reason));
}

// The writer's own trial on the document the save starts from: a
// prototype it cannot copy is refused here, at the click, rather than by
// the save.
std::expected<void, std::string> writer_accepts(const Model& model,
                                                const quelmar::FamilyInstancePlacement& placement) {
  auto file = quelmar::RvtFile::open(model.baseline_bytes());
  if (!file) return not_placed(file.error().display());
  auto placed = quelmar::place_family_instance(*file, placement);
  if (!placed) return not_placed(placed.error().text());
  return {};
}

}  // namespace

std::expected<PlacedNativeInstance, std::string> place_native_instance(
    Model& model, const NativeInstanceClick& click) {
  const Element* sample = model.element(click.sample);
  const bool on_level = sample && sample->level && click.level_index < model.levels.size() &&
                        *sample->level == model.levels[click.level_index].id;
  // Only a stored instance has records for the writer to copy.
  if (!on_level || click.sample < 1)
    return refuse("Выберите свободно размещённый образец на текущем уровне.");
  if (!sample->insert) return refuse("Выбранный прототип не имеет точки вставки.");
  PlacedNativeInstance out{0, model.element_display_name(*sample)};
  const double dx = click.point_mm[0] / kMillimetresPerFoot - (*sample->insert)[0];
  const double dy = click.point_mm[1] / kMillimetresPerFoot - (*sample->insert)[1];
  const double turn = std::remainder(click.turn_radians, 2 * std::numbers::pi);
  if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(turn))
    return not_placed("placement is not finite");
  if (auto accepted = writer_accepts(model, {click.sample, {dx, dy, 0}, turn}); !accepted)
    return std::unexpected(std::move(accepted.error()));

  // The copy takes the next session id; its turn follows as part of the
  // same undo step.
  const std::uint64_t height = model.history->undo.size();
  const ElementId id = next_free_temp_id(model, model.next_temp);
  if (auto copied = model.apply_edit(edit::Copy{click.sample, dx, dy, 0}); !copied)
    return std::unexpected(std::move(copied.error()));
  if (turn != 0) {
    if (auto turned = model.apply_edit(edit::Rotate{id, turn}); !turned) {
      // The copy goes again, and with it its redo: the copy cleared the
      // redo side when it was made.
      model.undo();
      model.history->clear_redo();
      model.undone.clear();
      return std::unexpected(std::move(turned.error()));
    }
    model.group_steps_since(height);
  }
  out.id = id;
  return out;
}

}  // namespace dorvek
