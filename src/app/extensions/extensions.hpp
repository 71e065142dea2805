#pragma once

// What extends the editor: the installed DORVEK plug-ins (their ribbon
// commands, run one at a time on the plug-in job, their installation and
// the window "Плагины") and the Revit add-ins found on disk (the folder
// watch, the add-in host's probe and command jobs, and the add-in manager).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/app/extensions/addin_manager_action.hpp"
#include "src/app/extensions/plugin_job.hpp"
#include "src/app/services/app_services.hpp"
#include "src/plugins/addin_discovery.hpp"
#include "src/plugins/addin_host_job.hpp"
#include "src/plugins/manifest.hpp"

namespace dorvek {

struct ExtensionsState {
  // The installed plug-ins, read once when the window is made, for the
  // ribbon's plug-in panels; none without a data folder.
  std::vector<PluginManifest> installed_plugins;
  // The plug-in command running now (at most one), and the whole text of
  // the last plug-in result (the status line shows its first line).
  JobHandle plugin_job;
  std::optional<PluginResult> last_plugin_result;
  std::vector<std::string> plugin_errors;  // packages that did not read
  // The open dialog of "Установить плагин…" while it is shown.
  JobHandle plugin_package_pick;
  // The folder dialog of "Создать плагин на Rust…" while it is shown.
  JobHandle plugin_project_pick;
  // The window "Плагины" (the command "Менеджер плагинов").
  bool plugins_window_open = false;
  // The Revit add-ins found on disk, with the ribbon buttons their probes
  // found; read by the folder watch while the "Плагины" tab or the add-in
  // manager is shown.
  std::vector<RevitAddin> revit_addins;
  std::chrono::steady_clock::time_point addin_watch_checked_at{};
  // None until the first look at the folders.
  std::optional<std::uint64_t> addin_folders_stamp;
  // The one add-in host job that may still report (a probe or a command):
  // a new start drops it, and its event with it. Its busy text shows until
  // its event arrives.
  JobHandle addin_host_events;
  std::optional<std::string> addin_busy_text;
  // What the add-in jobs and the folder watch reported, oldest first, and
  // the latest outcome with whether it went well.
  std::vector<std::string> addin_log;
  struct AddinStatus {
    bool ok = false;
    std::string text;
  };
  std::optional<AddinStatus> addin_status;
  // The window "Менеджер плагинов Revit (.addin / .bundle) — DORVEK Host",
  // and the open dialog of its "Импорт .addin…" while it is shown.
  bool addin_manager_open = false;
  JobHandle addin_manifest_pick;
};

// ---- Plug-ins --------------------------------------------------------------

// A plug-in's ribbon button: makes sure the window's MCP server runs (the
// plug-in calls back through it), then runs the command on the plug-in
// job's thread with "Выполнение {0}..." in the status line. Dropped
// without a word while a plug-in job runs.
void spawn_plugin_command(ExtensionsState& ext, AppServices& services, const std::string& plugin_id,
                          const std::string& command_id, const std::string& title);
// Runs `request` as the window's one plug-in job, its label in the status
// line; the result goes to the status line in the frame after it ended.
// False when it could not start (reported as the result).
bool start_plugin_command(ExtensionsState& ext, AppServices& services,
                          PluginCommandRequest request);
void report_plugin_result(ExtensionsState& ext, AppServices& services, PluginResult result);
// Reads the installed plug-ins again.
void reload_plugin_commands(ExtensionsState& ext, const std::filesystem::path& data_dir);
// "Установить плагин…": asks for a package folder or its
// dorvek.plugin.json, installs it on the plug-in job's thread as
// --install-plugin does and reads the list again; the result shows in the
// window "Плагины" and the status line.
void pick_plugin_package(ExtensionsState& ext, AppServices& services);
// "Создать плагин на Rust…": asks for an empty folder and writes the
// starter project there (on the interface thread: nine small files); what
// came of it is the plug-in result. Not while a plug-in job runs.
void create_starter_plugin_project(ExtensionsState& ext, AppServices& services);
// "Папка плагинов": the plugins folder, created when missing, shown in
// Explorer (from WINDIR); a failure is the plug-in result.
void open_plugins_folder(ExtensionsState& ext, AppServices& services);
// "Скопировать команду SDK": the PowerShell line that prints the SDK
// contract of this editor; "dorvek.exe" stands in for an unknown path.
std::string plugin_sdk_copy_command(const std::optional<std::filesystem::path>& executable);
// The window "Плагины" while `plugins_window_open`.
void plugins_window_ui(ExtensionsState& ext, AppServices& services);

// ---- Revit add-ins -----------------------------------------------------------

// Asks the Revit add-in host for the ribbon buttons of `addin`'s OnStartup
// (its fields are copied), or runs one add-in command in it, on a worker:
// the job replaces the one before (whose event is then lost) and its
// event is taken by `take_addin_host_event` in the window's job poll.
void start_addin_probe(ExtensionsState& ext, AppServices& services, const RevitAddin& addin);
void start_addin_command(ExtensionsState& ext, AppServices& services, std::string label,
                         std::filesystem::path assembly, std::string class_name);
// What one event of an add-in host job changes: the busy text goes, the
// outcome is logged and shown, and a probe's buttons go to the add-in of
// that manifest and class (none when it left the list meanwhile).
void take_addin_host_event(ExtensionsState& ext, AppServices& services, AddinHostEvent event);
// While the "Плагины" tab or the add-in manager is shown: every 3
// seconds, a look at the add-in folders' change stamp, and a new scan
// when it moved (the probed ribbon buttons of the add-ins still there are
// kept).
void watch_addin_folders(ExtensionsState& ext, const AppServices& services,
                         std::chrono::steady_clock::time_point now);
// Reads the add-in folders again at once (the probed ribbon buttons of the
// add-ins still there are kept) and takes their stamp, so that the watch
// does not report the same change again.
void refresh_revit_addins(ExtensionsState& ext);
// "Надстройки Revit…": a fresh reading of the folders, then the manager.
void open_addin_manager(ExtensionsState& ext);
// Carries out what the add-in manager asked for in one frame, in the
// order refresh, folder preparation, hook scripts, import, then a command
// run or else a probe (a command clicked in the same frame wins). Each
// outcome goes to the manager's status line, and all but the refresh to
// its log.
void apply_addin_manager_action(ExtensionsState& ext, AppServices& services,
                                AddinManagerAction action);
void import_addin_manifest(ExtensionsState& ext, AppServices& services,
                           const std::filesystem::path& manifest);
// The Revit add-in manager while `addin_manager_open`; its requests are
// carried out once it is drawn.
void addin_manager_window_ui(ExtensionsState& ext, AppServices& services);

}  // namespace dorvek
