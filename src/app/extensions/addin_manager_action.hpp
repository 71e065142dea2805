#pragma once

// What the Revit add-in manager window asks for in one frame; its parts are
// independent, and the application carries them out once the window is
// drawn (`apply_addin_manager_action`).

#include <optional>

#include "src/app/commands/addin_panel_buttons.hpp"
#include "src/plugins/addin_discovery.hpp"

namespace dorvek {

struct AddinManagerAction {
  bool refresh = false;
  bool prepare_folders = false;
  bool write_hook_scripts = false;
  bool import_manifest = false;
  std::optional<commands::AddinRunRequest> run;  // a command add-in's "Запустить команду"
  std::optional<RevitAddin> probe;  // an application's "Загрузить кнопки (OnStartup)"
};

}  // namespace dorvek
