/*
 * Turns the add-in list, in its order, into a capped list of panel buttons, skipping add-ins whose
 * assembly does not exist. Applications with known ribbon buttons give one run entry per button,
 * those without give one load entry, and other add-ins give one run entry.
 */
#include "src/app/commands/addin_panel_buttons.hpp"

#include "src/i18n/tr.hpp"

namespace dorvek::commands {

std::vector<AddinPanelButton> addin_panel_buttons(std::span<const RevitAddin> addins) {
  std::vector<AddinPanelButton> buttons;
  for (std::size_t i = 0; i < addins.size(); ++i) {
    const RevitAddin& addin = addins[i];
    if (!addin.assembly_exists) continue;
    if (addin.is_application && !addin.ribbon_buttons.empty()) {
      for (const AddinRibbonButton& button : addin.ribbon_buttons) {
        buttons.push_back({"▶ " + button.text, button.panel + " — " + button.class_name,
                           AddinRunRequest{button.text, button.assembly, button.class_name}, 0});
        if (buttons.size() == kAddinPanelMaxButtons) return buttons;
      }
    } else if (addin.is_application) {
      // Past this count load entries are skipped, but the loop goes on, so later run entries still
      // get places.
      if (buttons.size() >= kAddinPanelProbeBefore) continue;
      // A load entry carries no run request; i tells which add-in it stands for.
      buttons.push_back({"+ " + addin.name,
                         tr_format("Загрузить кнопки OnStartup для {0}", addin.name), std::nullopt,
                         i});
    } else {
      buttons.push_back({"▶ " + addin.text, addin.full_class_name + " (" + addin.source + ")",
                         AddinRunRequest{addin.text, addin.assembly, addin.full_class_name}, 0});
    }
    if (buttons.size() == kAddinPanelMaxButtons) return buttons;
  }
  return buttons;
}

}  // namespace dorvek::commands
