// What the Revit add-in manager window asks of the application: a fresh
// reading of the add-in folders, the preparation of Autodesk's folders for
// add-in installers, the registry hook scripts, the import of a manifest
// picked in the open dialog, and a run or probe in the add-in host. Every
// outcome is the manager's status line; all but the refresh also go to its
// log, which only grows while the window lives.

#include <spdlog/spdlog.h>

#include "src/app/application/app.hpp"
#include "src/app/application/desktop_file_dialogs.hpp"
#include "src/i18n/tr.hpp"
#include "src/plugins/addin_folder_tasks.hpp"
#include "src/plugins/plugin_paths.hpp"

namespace dorvek {

namespace {

// "[2024, 2025]", as the preparation's report lists years.
std::string year_list(const std::vector<std::uint32_t>& years) {
  std::string text = "[";
  for (std::size_t i = 0; i < years.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(years[i]);
  }
  return text + "]";
}

void log_and_show(App& app, bool ok, std::string text) {
  spdlog::info("add-in manager: {}", text);
  app.addin_log.push_back(text);
  app.addin_status = App::AddinStatus{ok, std::move(text)};
}

FileDialogRequest addin_manifest_request() { return {{{"Revit Add-In Manifest", {"addin"}}}, {}}; }

}  // namespace

void App::refresh_revit_addins() {
  AddinStates kept;
  collect_addin_states(revit_addins, kept);
  const std::vector<AddinFolder> folders = list_addin_folders();
  addin_folders_stamp = dorvek::addin_folders_stamp(folders);
  addin_watch_checked_at = std::chrono::steady_clock::now();
  AddinScan scan = scan_revit_addins(folders);
  for (const AddinFileError& error : scan.errors)
    spdlog::warn("add-in manifest not read: {}: {}", error.path.string(), error.message);
  restore_addin_states(scan.addins, kept);
  revit_addins = std::move(scan.addins);
  spdlog::info("Revit add-ins found: {}", revit_addins.size());
}

void App::open_addin_manager() {
  refresh_revit_addins();
  addin_manager_open = true;
}

void App::apply_addin_manager_action(AddinManagerAction action) {
  if (action.refresh) {
    refresh_revit_addins();
    addin_status =
        AddinStatus{true, tr_format("Список обновлён: найдено плагинов {0}.", revit_addins.size())};
  }
  if (action.prepare_folders && !data_dir.empty()) {
    const AutodeskFolderReport report = prepare_autodesk_addin_folders(data_dir / "Addins");
    for (const std::string& error : report.errors)
      spdlog::warn("add-in folder not made: {}", error);
    log_and_show(*this, report.errors.empty(),
                 tr_format("Готово! Создано папок: {0}, уже существовало: {1}, HKCU-версий: {2}, "
                           "нетронутые установки Revit: {3}",
                           report.created.size(), report.existed, year_list(report.hkcu_years),
                           year_list(report.installed_years)));
    refresh_revit_addins();
  }
  if (action.write_hook_scripts && !data_dir.empty()) {
    const auto scripts = write_virtual_revit_scripts(data_dir);
    if (!scripts)
      addin_status = AddinStatus{false, scripts.error()};
    else
      log_and_show(*this, true,
                   tr_format("Скрипты созданы:\n  Установка: {0}\n  Откат: {1}",
                             path_display(scripts->register_script),
                             path_display(scripts->unregister_script)));
  }
  if (action.import_manifest && !addin_manifest_pick) {
    if (!file_dialogs)
      addin_status = AddinStatus{false, std::string(tr("Окно выбора файла недоступно."))};
    else
      addin_manifest_pick =
          FilePickJob::open(file_dialogs, addin_manifest_request(), context.request_frame);
  }
  // One host job a frame: a command clicked with a probe wins.
  if (action.run)
    start_addin_command(std::move(action.run->label), std::move(action.run->assembly),
                        std::move(action.run->class_name));
  else if (action.probe)
    start_addin_probe(*action.probe);
}

void App::poll_addin_manifest_pick() {
  if (!addin_manifest_pick) return;
  std::optional<std::optional<std::filesystem::path>> answer = addin_manifest_pick->poll();
  if (!answer) return;
  addin_manifest_pick.reset();
  if (!*answer) {
    // A cancel says nothing; a dialog that could not be shown says why.
    const auto* desktop = dynamic_cast<const DesktopFileDialogs*>(file_dialogs.get());
    if (desktop && !desktop->last_error().empty())
      addin_status = AddinStatus{
          false, tr_format("Окно выбора файла не открылось ({0}).", desktop->last_error())};
    return;
  }
  import_addin_manifest(**answer);
}

void App::import_addin_manifest(const std::filesystem::path& manifest) {
  if (data_dir.empty()) return;
  spdlog::info("add-in manifest picked for import: {}", manifest.string());
  const auto imported = import_addin_file(manifest, data_dir / "Addins");
  if (!imported) {
    spdlog::warn("add-in import of {} refused: {}", manifest.string(), imported.error());
    addin_status = AddinStatus{false, imported.error()};
    return;
  }
  log_and_show(*this, true, tr_format("Плагин импортирован в {0}", path_display(*imported)));
  refresh_revit_addins();
}

}  // namespace dorvek
