// Plug-in commands from the ribbon: the window's MCP server is started when
// it is not running (a plug-in reaches the window only through it), the
// command runs on the plug-in job's thread, and its one result goes to the
// status line (first line) and to `last_plugin_result` (whole).

#include <spdlog/spdlog.h>

#include "src/app/application/app.hpp"
#include "src/app/application/desktop_file_dialogs.hpp"
#include "src/i18n/tr.hpp"
#include "src/plugins/manifest_reader.hpp"
#include "src/plugins/plugin_registry.hpp"

namespace dorvek {

namespace {

// A started job becomes the window's one plug-in job, its label the status;
// a job that did not start is reported as its result. Whether it started.
bool take_plugin_job(App& app, std::expected<std::unique_ptr<PluginJob>, std::string> job) {
  if (!job) {
    app.report_plugin_result(std::unexpected(std::move(job.error())));
    return false;
  }
  app.plugin_job = std::move(*job);
  app.last_plugin_result.reset();
  app.status = app.plugin_job->label();
  return true;
}

}  // namespace

void App::spawn_plugin_command(const std::string& plugin_id, const std::string& command_id,
                               const std::string& title) {
  if (plugin_job) return;  // one at a time; a second click is dropped
  if (!mcp_server && context.switch_mcp_server) context.switch_mcp_server(*this);
  if (!mcp_server) {
    // The start failure is already in the status line (or there is no
    // server in this window at all).
    report_plugin_result(std::unexpected(
        status.empty()
            ? std::string(tr("Команде требуется локальный MCP-сеанс открытого редактора."))
            : status));
    return;
  }
  PluginCommandRequest request{data_dir / "Plugins", plugin_id,
                               command_id,           title,
                               mcp_server->url(),    mcp_server->instance()};
  if (!take_plugin_job(*this, PluginJob::start_command(std::move(request), context.request_frame)))
    return;
  spdlog::info("plug-in command started: {}/{}", plugin_id, command_id);
}

void App::reload_plugin_commands() {
  if (data_dir.empty()) return;
  // A package that does not read is left out and logged; the others show.
  PluginScan scan = scan_installed_plugins(data_dir / "Plugins");
  for (const std::string& error : scan.errors) spdlog::warn("plug-in not read: {}", error);
  installed_plugins = std::move(scan.plugins);
  plugin_errors = std::move(scan.errors);
}

namespace {

FileDialogRequest plugin_package_request() {
  return {{{std::string(kPluginManifestFileName), {"json"}}}, std::nullopt};
}

}  // namespace

void App::pick_plugin_package() {
  if (plugin_job || plugin_package_pick) return;
  if (!file_dialogs) {
    report_plugin_result(std::unexpected(std::string(
        tr("Окно выбора файла недоступно: установите пакет командой dorvek --install-plugin "
           "<dorvek.plugin.json>."))));
    return;
  }
  plugin_package_pick =
      FilePickJob::open(file_dialogs, plugin_package_request(), context.request_frame);
}

void App::poll_plugin_package_pick() {
  if (!plugin_package_pick) return;
  std::optional<std::optional<std::filesystem::path>> answer = plugin_package_pick->poll();
  if (!answer) return;
  plugin_package_pick.reset();
  if (!*answer) {
    // A cancel says nothing; a dialog that could not be shown says why.
    const auto* desktop = dynamic_cast<const DesktopFileDialogs*>(file_dialogs.get());
    if (desktop && !desktop->last_error().empty())
      report_plugin_result(std::unexpected(
          tr_format("Окно выбора файла не открылось ({0}).", desktop->last_error())));
    return;
  }
  if (plugin_job || data_dir.empty()) return;
  spdlog::info("plug-in package picked: {}", (*answer)->string());
  take_plugin_job(*this, PluginJob::start_install(std::move(**answer), data_dir / "Plugins",
                                                  context.request_frame));
}

void App::poll_plugin_job() {
  poll_plugin_package_pick();
  if (!plugin_job) return;
  std::optional<PluginResult> result = plugin_job->poll();
  if (!result) return;
  const bool installed = plugin_job->is_install() && result->has_value();
  plugin_job.reset();
  if (installed) reload_plugin_commands();
  report_plugin_result(std::move(*result));
}

void App::report_plugin_result(PluginResult result) {
  const std::string& text = result ? *result : result.error();
  status = plugin_status_line(text);
  spdlog::info("plug-in result ({}): {}", result ? "ok" : "error", status);
  last_plugin_result = std::move(result);
}

}  // namespace dorvek
