// Input that would change the open model while the window's save runs is
// held and applied once the save is collected: the file on disk and the
// model the window shows then agree on what was saved, and nothing the user
// asked for is lost.

#include <string>
#include <utility>
#include <vector>

#include "src/app/application/app.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"

namespace dorvek {

bool App::hold_while_saving(std::move_only_function<void()> change) {
  if (!document.window_save) return false;
  document.held_changes.push_back({model.get(), std::move(change)});
  status = tr_format("Сохранение «{0}»…: изменение будет применено после записи ({1}).",
                     document.window_save.name(), document.held_changes.size());
  return true;
}

void App::apply_held_changes() {
  std::vector<DocumentState::HeldChange> held = std::exchange(document.held_changes, {});
  if (held.empty()) return;
  log_info("applying {} changes held during the save", held.size());
  // The save's own outcome stays first on the status line.
  const std::string saved = status;
  for (DocumentState::HeldChange& change : held) {
    // A change is the open document's; one asked of a model that went
    // (a load finished meanwhile) has nothing to act on.
    if (!model || model.get() != change.model) continue;
    change.apply();
  }
  if (status != saved && !saved.empty()) status = saved + " " + status;
}

}  // namespace dorvek
