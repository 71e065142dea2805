#include "src/app/application/app.hpp"
#include "src/app/application/desktop_file_dialogs.hpp"
#include "src/app/extensions/extensions.hpp"
#include "src/app/server_window/revit_server_window.hpp"
#include "src/app/views/views_state.hpp"
#include "src/files/recent_files_writer.hpp"
#include "src/i18n/app_data_dir.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"
#include "src/mcp/http/desktop_server.hpp"
#include "src/plugins/plugin_registry.hpp"

namespace dorvek {

void McpServerDeleter::operator()(mcp::McpServerHandle* server) const { delete server; }
namespace {

constexpr std::uint16_t kDesktopMcpPort = 26780;

// The desktop MCP server asks the window for a frame when a request waits.
class AppGuiContext final : public mcp::McpGuiContext {
 public:
  explicit AppGuiContext(std::function<void()> request_frame)
      : request_frame_(std::move(request_frame)) {}
  void request_repaint() override {
    if (request_frame_) request_frame_();
  }

 private:
  std::function<void()> request_frame_;
};

SheetDef default_sheet() {
  SheetDef sheet;
  sheet.number = std::string(tr("А-101"));
  sheet.name = std::string(tr("План этажа"));
  return sheet;
}

}  // namespace

App::App(App&& other) noexcept = default;
App& App::operator=(App&& other) noexcept = default;
App::~App() = default;

App App::create(AppContext context, std::optional<std::filesystem::path> startup_path,
                bool start_mcp, std::filesystem::path data_dir) {
  App app;
  app.context = std::move(context);
  app.data_dir = std::move(data_dir);
  app.views->browser_expanded = {"views", "plans", "3d", "elev", "sect", "schedules", "sheets"};
  // A missing or damaged list gives an empty one. The loader has set a
  // damaged file aside, so the next save cannot overwrite it; the user is
  // told where it went before anything is written.
  if (!app.data_dir.empty()) {
    app.home.recent_files_writer = std::make_shared<RecentFilesWriter>(app.data_dir);
    auto loaded = load_recent_files(app.data_dir);
    app.home.recent_files = std::move(loaded.value);
    if (loaded.damaged) {
      const std::string detail = loaded.damaged->display();
      log_warn("{}", detail);
      app.dialogs.error_notice =
          ErrorNotice{std::string(tr("Список недавних файлов не прочитан")), detail};
    }
  }
  if (!app.data_dir.empty()) {
    auto settings = GuiMemory::load(app.data_dir / kEditorSettingsName);
    app.gui_memory = std::move(settings.value);
    if (settings.damaged) {
      const std::string detail = settings.damaged->display();
      log_warn("{}", detail);
      if (!app.dialogs.error_notice)
        app.dialogs.error_notice =
            ErrorNotice{std::string(tr("Настройки редактора не прочитаны")), detail};
    }
    // A package that does not read is left out and logged; the others show.
    reload_plugin_commands(*app.extensions, app.data_dir);
    // The saved Revit Server connections; none gives the local server.
    read_revit_server_profiles(*app.revit_server, app.data_dir);
  }
  if (startup_path) {
    app.home.visible = false;
    app.document.pending_open = std::move(startup_path);
  }
  if (start_mcp) {
    // Without the port the editor simply has no MCP endpoint: nothing to say.
    auto server = mcp::start_desktop_mcp_server(
        kDesktopMcpPort, std::make_shared<AppGuiContext>(app.context.request_frame), true);
    if (server) {
      app.mcp.server.reset(new mcp::McpServerHandle(std::move(*server)));
    } else {
      log_info("no desktop MCP server: {}", server.error());
    }
  }
  app.sheets = {default_sheet()};
  app.sheets_at_open = app.sheets;
  return app;
}

App App::new_window_app(AppContext context, std::optional<std::filesystem::path> path) {
  App app = create(std::move(context), std::move(path), true, app_data_dir());
  app.file_dialogs = std::make_shared<DesktopFileDialogs>();
  return app;
}

}  // namespace dorvek
