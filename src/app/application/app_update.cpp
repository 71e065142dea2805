#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "src/app/application/app.hpp"
#include "src/app/application/app_escape.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/comment_capture.hpp"
#include "src/app/application/window_services.hpp"
#include "src/app/chrome/window_chrome.hpp"
#include "src/app/clashes/clash_state.hpp"
#include "src/app/cloud_panel/cloud_panel.hpp"
#include "src/app/extensions/extensions.hpp"
#include "src/app/server_window/revit_server_window.hpp"
#include "src/app/views/views_state.hpp"
#include "src/files/recent_files_writer.hpp"
#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"
#include "src/plan_view/default_elevations.hpp"
#include "src/ui/menu_escape.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek {

// This file draws or runs the command set's bars and menus.
using namespace commands;
namespace {

// The letters of two-letter codes, read only while no text field has focus
// and no Ctrl (or Alt, or the system key) is held.
void read_typed_codes(App& app) {
  ImGuiIO& io = ImGui::GetIO();
  const double now = ImGui::GetTime();
  std::u32string typed;
  if (!(io.WantTextInput || io.KeyCtrl || io.KeyAlt || io.KeySuper)) {
    for (int i = 0; i < io.InputQueueCharacters.Size; ++i)
      typed.push_back(static_cast<char32_t>(io.InputQueueCharacters[i]));
  }
  if (typed.empty()) {
    expire_typed_code(app.command_state.typed_code, now);
    return;
  }
  // These letters were typed after the previous frame began reading input.
  app.type_code_text(typed, now, now - io.DeltaTime);
}

void read_shortcuts(App& app) {
  const ImGuiIO& io = ImGui::GetIO();
  if (io.WantTextInput) return;
  // The window's toolkit keys by the GLFW key code, which for letters is
  // the upper-case ASCII code. The Ctrl shortcuts are tried in a fixed
  // order, each with exactly its Shift and Alt state, and the first that
  // matches is the frame's only one.
  const bool modal = ImGui::GetTopMostPopupModal() != nullptr;
  const auto ctrl = [&io](char key, bool shift) {
    return io.KeyCtrl && io.KeyShift == shift && !io.KeyAlt && ImGui::IsKeyPressed(key, false);
  };
  if (!modal) {
    // Save-as has no command of its own: it is the save that asks for a name first.
    if (ctrl('S', true)) {
      app.save_to_rvt(/*save_as=*/true);
      return;
    }
    if (ctrl('S', false)) {
      app.execute_command(Command::of(CommandId::SaveRvt));
      return;
    }
    // Ctrl+Shift+Z is the redo of most other programs, Ctrl+Y Revit's.
    if (ctrl('Z', false) || ctrl('Y', false) || ctrl('Z', true)) {
      app.undo_or_redo(/*redo=*/ImGui::IsKeyPressed('Y', false) || io.KeyShift);
      return;
    }
    if (ctrl('C', false)) {
      app.execute_command(Command::of(CommandId::CopyToClipboard));
      return;
    }
    if (ctrl('V', false)) {
      app.execute_command(Command::of(CommandId::PasteFromClipboard));
      return;
    }
    if (ctrl('A', false)) {
      app.execute_command(Command::of(CommandId::SelectAllVisible));
      return;
    }
    if (ctrl('N', false)) {
      app.dialogs.new_project_dialog_open = true;
      return;
    }
    if (io.KeyCtrl && ImGui::IsKeyPressed('O', false)) {
      app.execute_command(Command::of(CommandId::OpenModel));
      return;
    }
    // The placement tool takes Space as the turn of what it puts down next.
    if (!io.KeyCtrl && app.command_state.tool.kind == ToolKind::PlaceInstance &&
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Space), false)) {
      app.turn_next_placement();
      return;
    }
    if (!io.KeyCtrl && !app.selection.empty() &&
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Delete), false))
      app.execute_command(Command::of(CommandId::Delete));
  }
  // An open menu of the toolkit's (the file menu, a bar's menu) takes the
  // press the same way.
  if (close_menu_on_escape()) return;
  answer_escape(app);
}

// Only the first dropped path counts; point clouds have no loader yet, so
// every file goes to the model loader, which says why it cannot open one.
void take_dropped_files(App& app, WindowCommands& window) {
  std::vector<std::filesystem::path> dropped = window.take_dropped_paths();
  if (!dropped.empty()) app.start_model_load(std::move(dropped.front()));
}

// The side panel: the project browser above the properties palette, which
// takes the lower 55 % while it is shown.
void side_panel_ui(App& app, const PanelRect& rect) {
  const float split = app.command_state.show_properties_palette
                          ? std::round(rect.min.y + rect.height() * 0.45f)
                          : rect.max.y;
  project_browser_ui(app, {rect.min, {rect.max.x, split}});
  if (app.command_state.show_properties_palette)
    properties_panel_ui(app, {{rect.min.x, split}, rect.max});
}

// The desktop layout: the top bar, then the start screen or the editor
// (ribbon, status bar, project browser and palette, the view area).
void desktop_layout_ui(App& app, WindowCommands& window, const PanelRect& whole, bool home_shown) {
  const ImVec2 origin = whole.min;
  const ImVec2 end = whole.max;
  top_bar_ui(app, window, {origin, {end.x, origin.y + kTopBarHeight}});
  float body_top = origin.y + kTopBarHeight;
  if (!home_shown) {
    ribbon_strip_ui(app, {{origin.x, body_top}, {end.x, body_top + kRibbonStripHeight}});
    body_top += kRibbonStripHeight;
  }
  const bool status_shown = !home_shown || !app.status.empty() || app.document.model_load.active();
  const float body_bottom = status_shown ? end.y - kStatusBarHeight : end.y;
  if (status_shown) status_bar_ui(app, window, {{origin.x, body_bottom}, end});

  if (home_shown) {
    HomeRequests requests;
    home_sidebar_ui(app, requests,
                    {{origin.x, body_top}, {origin.x + kHomeSidebarWidth, body_bottom}});
    home_content_ui(app, requests,
                    {{origin.x + kHomeSidebarWidth, body_top}, {end.x, body_bottom}});
    if (requests.back_to_model && app.model) app.home.visible = false;
    if (requests.open_model) app.execute_command(Command::of(CommandId::OpenModel));
    if (requests.remove_recent) {
      // Every entry of that path goes, and the list is stored again.
      std::erase_if(app.home.recent_files,
                    [&](const RecentFile& file) { return file.path == *requests.remove_recent; });
      if (app.home.recent_files_writer) app.home.recent_files_writer->save(app.home.recent_files);
    }
    if (requests.open_recent) {
      std::error_code ec;
      if (std::filesystem::exists(*requests.open_recent, ec))
        app.start_model_load(*requests.open_recent);
      else
        app.status = tr_format("Файл не найден на диске: {0}", requests.open_recent->string());
    }
    return;
  }
  side_panel_ui(app, {{origin.x, body_top}, {origin.x + kSidePanelWidth, body_bottom}});
  app.show_view_area(window, {{origin.x + kSidePanelWidth, body_top}, {end.x, body_bottom}});
  viewport_context_menu_ui(app);
}

}  // namespace

void begin_panel(const char* id, const PanelRect& rect, ImU32 fill, ImVec2 padding) {
  ImGui::SetNextWindowPos(rect.min);
  ImGui::SetNextWindowSize({rect.width(), rect.height()});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, fill);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();
}

void end_panel() { ImGui::End(); }

void App::update(WindowCommands& window) {
  // 1-2: the command-line model, then finished background work, before any
  // input is read or anything drawn.
  if (document.pending_open) {
    std::filesystem::path path = std::move(*document.pending_open);
    document.pending_open.reset();
    start_model_load(std::move(path));
  }
  // The 3D view's canvas size as the view area will lay it out.
  const ImGuiViewport* v = ImGui::GetMainViewport();
  const float canvas_w = v->Size.x - kSidePanelWidth - 2;
  const float canvas_h =
      v->Size.y - kTopBarHeight - kRibbonStripHeight - kStatusBarHeight - kViewChromeHeight;
  if (canvas_w > 1 && canvas_h > 1) views->view_aspect = canvas_w / canvas_h;
  poll_jobs();
  // The add-in panel of the "Плагины" tab and the add-in manager follow the
  // add-in folders.
  if (command_state.ribbon_tab == RibbonTab::Plugins || extensions->addin_manager_open)
    watch_addin_folders(*extensions, WindowServices(*this), std::chrono::steady_clock::now());
  sync_with_model_revision();
  read_typed_codes(*this);
  // The status bar shows the code typed so far until it lapses.
  if (const std::optional<double> left = lapse_typed_code(ImGui::GetTime()))
    window.request_redraw_within(*left + 0.01);
  read_shortcuts(*this);
  take_dropped_files(*this, window);

  // A status written before a language switch would stay in the old one,
  // and so would the default elevations' names given at opening.
  if (language_changed_since(window_frame.status_language)) {
    status.clear();
    default_elevations_follow_language(views->elevation_views);
  }
  // Window title, only on a change.
  if (std::string title = title_text(); title != window_frame.title) {
    window.set_title(title);
    window_frame.title = std::move(title);
  }
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // Without a touch screen (the window's toolkit reports none) the class
  // follows the window's size alone.
  detect_device_class(layout, viewport->Size.x, viewport->Size.y, false);
  const bool desktop = layout.device_class == DeviceClass::Desktop;
  // The desktop layout draws its own title bar (a drag moves, a double
  // click maximises) and its own resize edges, so the system frame goes;
  // the touch layouts and a narrow window keep it.
  window.set_system_decorations(keeps_system_decorations(desktop, viewport->Size.x));

  const ImVec2 origin = viewport->Pos;
  const ImVec2 end{origin.x + viewport->Size.x, origin.y + viewport->Size.y};
  // The MCP pill on the start screen opens its MCP page (over the editor it
  // opens the MCP window instead).
  if (dialogs.home_mcp_section_open) {
    dialogs.home_mcp_section_open = false;
    home.page = 1;
  }
  const bool home_shown = desktop && (home.visible || (!model && !document.model_load.active()));
  if (desktop)
    desktop_layout_ui(*this, window, {origin, end}, home_shown);
  else
    touch_layout_ui(*this, window, {origin, end});
  WindowServices services(*this);
  if (!home_shown) {
    mcp_window_ui(*this);
    show_dialogs();
    rename_window_ui(*this);
    type_properties_window_ui(*this);
    // The analysis panel shares the side with the clash window: one at a time.
    if (cloud_panel->open && clashes) clashes->open = false;
    const float chrome_top = desktop ? kTopBarHeight + kRibbonStripHeight : 0.0f;
    cloud_panel_ui(*cloud_panel, services,
                   {desktop, origin.x, origin.y + chrome_top, viewport->Size.x,
                    std::max(viewport->Size.y - chrome_top - kStatusBarHeight, 1.0f)});
    links_window_ui(links, services);
    clash_window_ui();
    comments_panel_ui(*this);
    native_construction_window_ui(*this);
    floors_roofs_window_ui(*this);
    floor_offset_window_ui(*this);
    wall_grid_lock_window_ui(wall_grid_lock, model.get(),
                             [this](std::move_only_function<void()> change) {
                               return hold_while_saving(std::move(change));
                             });
  }
  sheet_window_ui(*this);
  sheet_package_window_ui(*this);
  plugins_window_ui(*extensions, services);
  addin_manager_window_ui(*extensions, services);
  revit_server_window_ui(*revit_server, services);
  new_project_window_ui(*this);
  notices_ui(*this);
  if (desktop && !window.is_maximized()) window_border_ui(*this, window);
  // While the window's first model loads (on its worker), its 3D view gets
  // its renderer and picture, so that the frame that first shows the model
  // pays only for the scene and the drawing. Not in the window's first
  // frame, which already makes the application and the toolkit's first draw.
  if (document.model_load.active() && !model && window.gpu_views_available() && canvas_w > 1 &&
      canvas_h > 1 && window_frame.frames_updated > 0)
    prepare_view_canvas(canvas_w, canvas_h,
                        std::max(ImGui::GetIO().DisplayFramebufferScale.x, 1.0f));
  answer_late_requests();
  ++window_frame.frames_updated;
}

}  // namespace dorvek
