// Plug-in commands from the ribbon: the window's MCP server is started when
// it is not running (a plug-in reaches the window only through it), the
// command runs on the plug-in job's thread, and its one result goes to the
// status line (first line) and to `last_plugin_result` (whole).

#include "src/app/extensions/extensions.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"
#include "src/plugins/manifest_reader.hpp"
#include "src/plugins/plugin_registry.hpp"

namespace dorvek {

namespace {

// A finished plug-in job's result goes to the status line; a successful
// installation reads the plug-in list again first.
void take_plugin_result(ExtensionsState& ext, AppServices& services, bool is_install,
                        PluginResult result) {
  const bool installed = is_install && result.has_value();
  ext.plugin_job.reset();
  if (installed) reload_plugin_commands(ext, services.data_dir());
  report_plugin_result(ext, services, std::move(result));
}

// A started job becomes the window's one plug-in job, its label the status;
// a job that did not start is reported as its result. Whether it started.
bool take_plugin_job(ExtensionsState& ext, AppServices& services, std::string label,
                     bool is_install, std::function<PluginResult()> work) {
  JobHandle job =
      start_plugin_job(services.jobs(), std::move(label), services.frame_request(), std::move(work),
                       [&ext, kept = services.kept(), is_install](PluginResult result) {
                         take_plugin_result(ext, *kept, is_install, std::move(result));
                       });
  if (!job.start_error().empty()) {
    report_plugin_result(ext, services, std::unexpected(job.start_error()));
    return false;
  }
  ext.plugin_job = std::move(job);
  ext.last_plugin_result.reset();
  services.set_status(ext.plugin_job.name());
  return true;
}

}  // namespace

bool start_plugin_command(ExtensionsState& ext, AppServices& services,
                          PluginCommandRequest request) {
  std::string label = tr_format("Выполнение {0}...", request.title);
  return take_plugin_job(ext, services, std::move(label), false,
                         plugin_command_work(std::move(request)));
}

void spawn_plugin_command(ExtensionsState& ext, AppServices& services, const std::string& plugin_id,
                          const std::string& command_id, const std::string& title) {
  if (ext.plugin_job) return;  // one at a time; a second click is dropped
  std::optional<McpEndpoint> server = services.running_mcp_server();
  if (!server) {
    // The start failure is already in the status line (or there is no
    // server in this window at all).
    report_plugin_result(
        ext, services,
        std::unexpected(
            services.status().empty()
                ? std::string(tr("Команде требуется локальный MCP-сеанс открытого редактора."))
                : services.status()));
    return;
  }
  PluginCommandRequest request{
      services.data_dir() / "Plugins", plugin_id, command_id, title, std::move(server->url),
      std::move(server->instance)};
  if (!start_plugin_command(ext, services, std::move(request))) return;
  log_info("plug-in command started: {}/{}", plugin_id, command_id);
}

void reload_plugin_commands(ExtensionsState& ext, const std::filesystem::path& data_dir) {
  if (data_dir.empty()) return;
  // A package that does not read is left out and logged; the others show.
  PluginScan scan = scan_installed_plugins(data_dir / "Plugins");
  for (const std::string& error : scan.errors) log_warn("plug-in not read: {}", error);
  ext.installed_plugins = std::move(scan.plugins);
  ext.plugin_errors = std::move(scan.errors);
}

namespace {

FileDialogRequest plugin_package_request() {
  return {{{std::string(kPluginManifestFileName), {"json"}}}, std::nullopt};
}

// The package picked for an installation, or none for a cancel: installed
// on the plug-in job.
void take_plugin_package_pick(ExtensionsState& ext, AppServices& services,
                              std::optional<std::filesystem::path> answer) {
  if (!answer) {
    // A cancel says nothing; a dialog that could not be shown says why.
    if (const std::string error = services.file_dialog_error(); !error.empty())
      report_plugin_result(
          ext, services,
          std::unexpected(tr_format("Окно выбора файла не открылось ({0}).", error)));
    return;
  }
  const std::filesystem::path& data_dir = services.data_dir();
  if (ext.plugin_job || data_dir.empty()) return;
  log_info("plug-in package picked: {}", answer->string());
  take_plugin_job(ext, services, std::string(tr("Установить плагин…")), true,
                  plugin_install_work(std::move(*answer), data_dir / "Plugins"));
}

}  // namespace

void pick_plugin_package(ExtensionsState& ext, AppServices& services) {
  if (ext.plugin_job || ext.plugin_package_pick) return;
  ext.plugin_package_pick = services.pick_file(
      plugin_package_request(),
      [&ext, kept = services.kept()](std::optional<std::filesystem::path> answer) {
        take_plugin_package_pick(ext, *kept, std::move(answer));
      });
  if (!ext.plugin_package_pick)
    report_plugin_result(
        ext, services,
        std::unexpected(std::string(
            tr("Окно выбора файла недоступно: установите пакет командой dorvek --install-plugin "
               "<dorvek.plugin.json>."))));
}

void report_plugin_result(ExtensionsState& ext, AppServices& services, PluginResult result) {
  const std::string& text = result ? *result : result.error();
  services.set_status(plugin_status_line(text));
  log_info("plug-in result ({}): {}", result ? "ok" : "error", services.status());
  ext.last_plugin_result = std::move(result);
}

}  // namespace dorvek
