// What the Revit add-in manager window asks of the application: a fresh
// reading of the add-in folders, the preparation of Autodesk's folders for
// add-in installers, the registry hook scripts, the import of a manifest
// picked in the open dialog, and a run or probe in the add-in host. Every
// outcome is the manager's status line; all but the refresh also go to its
// log, which only grows while the window lives.

#include "src/app/extensions/extensions.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"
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

void log_and_show(ExtensionsState& ext, bool ok, std::string text) {
  log_info("add-in manager: {}", text);
  ext.addin_log.push_back(text);
  ext.addin_status = ExtensionsState::AddinStatus{ok, std::move(text)};
}

FileDialogRequest addin_manifest_request() { return {{{"Revit Add-In Manifest", {"addin"}}}, {}}; }

// The manifest picked for "Импорт .addin…", or none for a cancel.
void take_addin_manifest_pick(ExtensionsState& ext, AppServices& services,
                              std::optional<std::filesystem::path> answer) {
  if (!answer) {
    // A cancel says nothing; a dialog that could not be shown says why.
    if (const std::string error = services.file_dialog_error(); !error.empty())
      ext.addin_status = ExtensionsState::AddinStatus{
          false, tr_format("Окно выбора файла не открылось ({0}).", error)};
    return;
  }
  import_addin_manifest(ext, services, *answer);
}

}  // namespace

void refresh_revit_addins(ExtensionsState& ext) {
  AddinStates kept;
  collect_addin_states(ext.revit_addins, kept);
  const std::vector<AddinFolder> folders = list_addin_folders();
  ext.addin_folders_stamp = dorvek::addin_folders_stamp(folders);
  ext.addin_watch_checked_at = std::chrono::steady_clock::now();
  AddinScan scan = scan_revit_addins(folders);
  for (const AddinFileError& error : scan.errors)
    log_warn("add-in manifest not read: {}: {}", error.path.string(), error.message);
  restore_addin_states(scan.addins, kept);
  ext.revit_addins = std::move(scan.addins);
  log_info("Revit add-ins found: {}", ext.revit_addins.size());
}

void open_addin_manager(ExtensionsState& ext) {
  refresh_revit_addins(ext);
  ext.addin_manager_open = true;
}

void apply_addin_manager_action(ExtensionsState& ext, AppServices& services,
                                AddinManagerAction action) {
  const std::filesystem::path& data_dir = services.data_dir();
  if (action.refresh) {
    refresh_revit_addins(ext);
    ext.addin_status = ExtensionsState::AddinStatus{
        true, tr_format("Список обновлён: найдено плагинов {0}.", ext.revit_addins.size())};
  }
  if (action.prepare_folders && !data_dir.empty()) {
    const AutodeskFolderReport report = prepare_autodesk_addin_folders(data_dir / "Addins");
    for (const std::string& error : report.errors) log_warn("add-in folder not made: {}", error);
    log_and_show(ext, report.errors.empty(),
                 tr_format("Готово! Создано папок: {0}, уже существовало: {1}, HKCU-версий: {2}, "
                           "нетронутые установки Revit: {3}",
                           report.created.size(), report.existed, year_list(report.hkcu_years),
                           year_list(report.installed_years)));
    refresh_revit_addins(ext);
  }
  if (action.write_hook_scripts && !data_dir.empty()) {
    const auto scripts = write_virtual_revit_scripts(data_dir);
    if (!scripts)
      ext.addin_status = ExtensionsState::AddinStatus{false, scripts.error()};
    else
      log_and_show(ext, true,
                   tr_format("Скрипты созданы:\n  Установка: {0}\n  Откат: {1}",
                             path_display(scripts->register_script),
                             path_display(scripts->unregister_script)));
  }
  if (action.import_manifest && !ext.addin_manifest_pick) {
    ext.addin_manifest_pick = services.pick_file(
        addin_manifest_request(),
        [&ext, kept = services.kept()](std::optional<std::filesystem::path> answer) {
          take_addin_manifest_pick(ext, *kept, std::move(answer));
        });
    if (!ext.addin_manifest_pick)
      ext.addin_status =
          ExtensionsState::AddinStatus{false, std::string(tr("Окно выбора файла недоступно."))};
  }
  // One host job a frame: a command clicked with a probe wins.
  if (action.run)
    start_addin_command(ext, services, std::move(action.run->label),
                        std::move(action.run->assembly), std::move(action.run->class_name));
  else if (action.probe)
    start_addin_probe(ext, services, *action.probe);
}

void import_addin_manifest(ExtensionsState& ext, AppServices& services,
                           const std::filesystem::path& manifest) {
  const std::filesystem::path& data_dir = services.data_dir();
  if (data_dir.empty()) return;
  log_info("add-in manifest picked for import: {}", manifest.string());
  const auto imported = import_addin_file(manifest, data_dir / "Addins");
  if (!imported) {
    log_warn("add-in import of {} refused: {}", manifest.string(), imported.error());
    ext.addin_status = ExtensionsState::AddinStatus{false, imported.error()};
    return;
  }
  log_and_show(ext, true, tr_format("Плагин импортирован в {0}", path_display(*imported)));
  refresh_revit_addins(ext);
}

}  // namespace dorvek
