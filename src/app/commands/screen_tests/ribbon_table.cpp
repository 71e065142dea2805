// Prints the ribbon as the window builds it, for the window check that
// clicks every command by its label: one line per button, in the order the
// strip draws them, in the current language (DORVEK_LANG):
//   tab <TAB> panel <TAB> label <TAB> enabled <TAB> reason
// where `label` is the button's text as the window labels it (line breaks
// as spaces, the select tool by its name), `enabled` 1 or 0 with a model
// open, and `reason` why a greyed button cannot run ("-" when it can).
// The check takes its list from here rather than from a copy of its own, so
// that a button added to the ribbon is clicked too.

#include <cstdio>
#include <string>

#include "src/app/commands/command_availability.hpp"
#include "src/app/commands/ribbon_layout.hpp"
#include "src/app/commands/ribbon_view.hpp"
#include "src/i18n/tr.hpp"

namespace {

std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\t' || c == '\r') c = ' ';
  return text;
}

}  // namespace

int main() {
  using namespace dorvek;
  using namespace dorvek::commands;
  for (const RibbonTabName& tab : ribbon_tab_names()) {
    const std::string tab_title = one_line(std::string(tr(tab.name)));
    for (const RibbonPanel& panel : build_ribbon(tab.tab)) {
      for (const RibbonButton& button : panel.buttons) {
        const bool select = button.icon == Icon::Select;
        const std::string label =
            one_line(select ? std::string(tr("Выбор элементов")) : button.text);
        const bool enabled = ribbon_button_enabled(button.command, true);
        const auto reason = command_unavailable_reason(button.command);
        std::printf("%s\t%s\t%s\t%d\t%s\n", tab_title.c_str(), one_line(panel.title).c_str(),
                    label.c_str(), enabled ? 1 : 0,
                    reason ? one_line(std::string(tr(*reason))).c_str() : "-");
      }
    }
  }
  return 0;
}
