/*
 * Tries proposed floor offsets by running the native save on a const model and keeping only its
 * verdict, which the installed hook hands to the model's edits.
 */
#include "src/model/save/floor_offset_trial.hpp"

#include <utility>

#include "src/i18n/tr.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/save/session_changes.hpp"

namespace dorvek {

std::expected<void, std::string> floor_offset_trial_save(
    const Model& model, const std::map<ElementId, double>& floor_offsets) {
  auto saved = save_native(model, floor_offsets);
  if (!saved) return std::unexpected(std::move(saved.error()));
  // A save can return a result and still list edits it could not write, so that counts as refusal
  // too.
  if (!saved->unwritable.empty())
    return std::unexpected(
        tr_format("Сначала исправьте правки, которые нельзя записать в RVT.\n{0}",
                  unwritable_lines(saved->unwritable)));
  return {};
}

void install_floor_offset_trial_save(Model& model) {
  model.floor_offset_check = floor_offset_trial_save;
}

}  // namespace dorvek
