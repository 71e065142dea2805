#include <cmath>

#include <imgui.h>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/chrome/window_chrome.hpp"
#include "src/i18n/tr.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek {
namespace {

// The letters of two-letter codes, read only while no text field has focus.
void read_typed_codes(App& app) {
  ImGuiIO& io = ImGui::GetIO();
  if (io.WantTextInput || io.KeyCtrl || io.KeyAlt || io.KeySuper) return;
  for (int i = 0; i < io.InputQueueCharacters.Size; ++i) {
    const ImWchar c = io.InputQueueCharacters[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
      app.type_code_letter(static_cast<char>(c), ImGui::GetTime());
  }
}

void read_shortcuts(App& app) {
  if (ImGui::GetIO().WantTextInput) return;
  // The window's toolkit keys by the GLFW key code, which for letters is
  // the upper-case ASCII code.
  if (ImGui::GetIO().KeyCtrl && ImGui::IsKeyPressed('O', false))
    app.execute_command(Command::OpenModelFile);
  if (ImGui::GetIO().KeyCtrl && ImGui::IsKeyPressed('A', false))
    app.execute_command(Command::SelectAllVisible);
  if (ImGui::GetIO().KeyCtrl && ImGui::IsKeyPressed('C', false))
    app.execute_command(Command::CopySelection);
  if (ImGui::GetIO().KeyCtrl && ImGui::IsKeyPressed('S', false))
    app.save_to_rvt(/*save_as=*/ImGui::GetIO().KeyShift);
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
    app.typed_code.clear();
    if (!app.selection.empty()) {
      app.selection.clear();
      ++app.selection_revision;
    }
  }
}

// Only the first dropped path counts; point clouds have no loader yet, so
// every file goes to the model loader, which says why it cannot open one.
void take_dropped_files(App& app, WindowCommands& window) {
  std::vector<std::filesystem::path> dropped = window.take_dropped_paths();
  if (!dropped.empty()) app.start_model_load(std::move(dropped.front()));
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
  if (pending_open) {
    std::filesystem::path path = std::move(*pending_open);
    pending_open.reset();
    start_model_load(std::move(path));
  }
  // The 3D view's canvas size as the view area will lay it out.
  const ImGuiViewport* v = ImGui::GetMainViewport();
  const float canvas_w = v->Size.x - kSidePanelWidth - 2;
  const float canvas_h = v->Size.y - kTopBarHeight - kStatusBarHeight - kViewChromeHeight;
  if (canvas_w > 1 && canvas_h > 1) view_aspect = canvas_w / canvas_h;
  poll_jobs();
  sync_with_model_revision();
  read_typed_codes(*this);
  // The status bar shows the code typed so far until it lapses.
  if (const std::optional<double> left = lapse_typed_code(ImGui::GetTime()))
    window.request_redraw_within(*left + 0.01);
  read_shortcuts(*this);
  take_dropped_files(*this, window);

  // Window title, only on a change.
  if (std::string title = title_text(); title != window_title) {
    window.set_title(title);
    window_title = std::move(title);
  }
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  device_class = classify_device(viewport->Size.x, viewport->Size.y, false);
  // This layout draws its own title bar (a drag moves, a double click
  // maximises) and its own resize edges, so the system frame goes; a narrow
  // window keeps it.
  window.set_system_decorations(keeps_system_decorations(true, viewport->Size.x));

  const ImVec2 origin = viewport->Pos;
  const ImVec2 end{origin.x + viewport->Size.x, origin.y + viewport->Size.y};
  top_bar_ui(*this, window, {origin, {end.x, origin.y + kTopBarHeight}});
  const float body_top = origin.y + kTopBarHeight;

  const bool home_shown = home.visible || (!model && !model_load.busy());
  const bool status_shown = !home_shown || !status.empty() || model_load.busy();
  const float body_bottom = status_shown ? end.y - kStatusBarHeight : end.y;
  if (status_shown) status_bar_ui(*this, window, {{origin.x, body_bottom}, end});

  if (home_shown) {
    HomeRequests requests;
    home_sidebar_ui(*this, requests,
                    {{origin.x, body_top}, {origin.x + kHomeSidebarWidth, body_bottom}});
    home_content_ui(*this, requests,
                    {{origin.x + kHomeSidebarWidth, body_top}, {end.x, body_bottom}});
    if (requests.back_to_model && model) home.visible = false;
    if (requests.open_model) execute_command(Command::OpenModelFile);
    if (requests.open_recent) {
      std::error_code ec;
      if (std::filesystem::exists(*requests.open_recent, ec))
        start_model_load(*requests.open_recent);
      else
        status = tr_format("Файл не найден на диске: {0}", requests.open_recent->string());
    }
  } else {
    // The side panel: the project browser above the properties palette.
    const float split = std::round(body_top + (body_bottom - body_top) * 0.45f);
    project_browser_ui(*this, {{origin.x, body_top}, {origin.x + kSidePanelWidth, split}});
    properties_panel_ui(*this, {{origin.x, split}, {origin.x + kSidePanelWidth, body_bottom}});
    view_area_ui(*this, window, {{origin.x + kSidePanelWidth, body_top}, {end.x, body_bottom}});
  }
  notices_ui(*this);
  if (!window.is_maximized()) window_border_ui(*this, window);
  // While the window's first model loads (on its worker), its 3D view gets
  // its renderer and picture, so that the frame that first shows the model
  // pays only for the scene and the drawing.
  if (model_load.busy() && !model && window.gpu_views_available() && canvas_w > 1 && canvas_h > 1)
    prepare_view_canvas(canvas_w, canvas_h,
                        std::max(ImGui::GetIO().DisplayFramebufferScale.x, 1.0f));
}

}  // namespace dorvek
