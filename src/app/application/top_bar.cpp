/*
 * Draws the bar across the top of the window and acts on its clicks. `top_bar_ui` fills it from
 * both ends: the Home and quick-access buttons start at the left and leave the ImGui cursor after
 * the last one, while `window_chrome_ui` returns where its strip begins on the right. The space
 * between becomes the drag area, with the title painted over it. Clicks are acted on as they are
 * found, so the title and chrome read `App` after the buttons have run.
 */
#include <imgui.h>

#include "src/app/application/app_panels.hpp"
#include "src/app/chrome/window_chrome.hpp"
#include "src/app/commands/command_availability.hpp"
#include "src/app/commands/quick_access.hpp"
#include "src/i18n/tr.hpp"
#include "src/mcp/http/desktop_server.hpp"
#include "src/ui/icon.hpp"
#include "src/ui/shell_colours.hpp"
#include "src/ui/widgets.hpp"

namespace dorvek {

// This file draws or runs the command set's bars and menus.
using namespace commands;
namespace {

constexpr ImU32 kBarFill = shell_colour::rgb(231, 237, 242);
constexpr ImU32 kBarLine = shell_colour::rgb(197, 207, 214);
constexpr ImU32 kHomeShownFill = shell_colour::rgb(210, 230, 245);
constexpr ImU32 kHomeHoverFill = shell_colour::rgb(218, 228, 238);
constexpr ImU32 kHomeShownIcon = shell_colour::rgb(0, 115, 217);
constexpr ImU32 kHomeIcon = shell_colour::rgb(36, 51, 63);
constexpr ImU32 kTitleText = shell_colour::rgb(52, 66, 80);

// The invisible button takes the input first, so the hover state is known before the background is
// picked and painted over the same square. The shown state wins over hover. It only reports the
// click; the caller does the toggling.
bool home_button(const App& app) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max{min.x + 24, min.y + 24};
  const bool clicked = ImGui::InvisibleButton("home_button", {24, 24});
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  if (app.home.visible)
    draw->AddRectFilled(min, max, kHomeShownFill, 3);
  else if (hovered)
    draw->AddRectFilled(min, max, kHomeHoverFill, 3);
  paint_icon(*draw, {min.x + 3, min.y + 3}, {max.x - 3, max.y - 3}, Icon::Home,
             app.home.visible ? kHomeShownIcon : kHomeIcon);
  if (hovered)
    ImGui::SetTooltip("%s", std::string(tr("Начальный диспетчер (Последние файлы)")).c_str());
  return clicked;
}

// With a model, the title grows piece by piece: for year 2024, file name house.rvt and unsaved
// changes it reads "DORVEK [Revit 2024] — house.rvt · view heading *". The year, heading and star
// are each left out when they do not apply.
std::string bar_title(const App& app) {
  if (app.home.visible || (!app.model && !app.document.model_load.active()))
    return std::string(tr("DORVEK 2026 — Главная"));
  // Reached while a first model is still loading; it also guards the `*app.model` uses below.
  if (!app.model) return "DORVEK 2026";
  std::string suffix;
  if (const auto year = model_rvt_version(*app.model))
    suffix = " [Revit " + std::to_string(*year) + "]";
  std::string text = "DORVEK" + suffix + " — " + model_file_name(*app.model);
  if (const std::optional<ViewRef> view = app.active_view())
    text += " · " + view_heading(*view, app.view_kind_label(*view), app.view_tab_title(*view));
  if (model_has_unsaved_changes(*app.model)) text += " *";
  return text;
}

// The left end of the bar: the Home button, then (over the editor) Open and
// the quick-access commands, each run as soon as it is clicked. Leaves the
// cursor after the last button.
void quick_access_row(App& app, const PanelRect& rect) {
  ImGui::SetCursorScreenPos({rect.min.x + 6, rect.min.y + 4});
  if (home_button(app)) app.toggle_home();
  ImGui::SameLine(0, 3);
  const bool have_model = app.model != nullptr;
  // Relative to the panel, unlike the screen position set above, so the buttons sit 5 points below
  // its top.
  ImGui::SetCursorPosY(5);
  if (!app.home.visible) {
    if (icon_button(Icon::Open, tr("Открыть (Ctrl+O)"), true))
      app.execute_command(Command::of(CommandId::OpenModel));
    ImGui::SameLine(0, 3);
    for (const QuickAccessCommand& entry : quick_access_commands()) {
      // A missing model greys the button without a word, while an unavailable command also adds
      // its reason as a second tooltip line.
      const bool enabled = have_model && !command_unavailable_reason(entry.command);
      std::string tip(tr(entry.tooltip));
      if (const auto reason = command_unavailable_reason(entry.command))
        tip += "\n" + std::string(tr(*reason));
      if (icon_button(entry.icon, tip, enabled)) app.execute_command(entry.command);
      ImGui::SameLine(0, 3);
    }
  }
}

}  // namespace

void top_bar_ui(App& app, WindowCommands& window, const PanelRect& rect) {
  begin_panel("qat", rect, kBarFill, {0, 0});
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddLine({rect.min.x, rect.max.y - 0.5f}, {rect.max.x, rect.max.y - 0.5f}, kBarLine);

  quick_access_row(app, rect);
  // Valid because the row ends with `SameLine`, which keeps the cursor beside its last button.
  const float left = ImGui::GetCursorScreenPos().x + 6;

  ChromeInputs inputs;
  inputs.bar_top_right = {rect.max.x, rect.min.y};
  inputs.bar_height = kTopBarHeight;
  inputs.window_buttons = rect.width() >= kNarrowestDesktopWidth;
  // The same test as in `bar_title`, so chrome and title agree on when Home is showing.
  inputs.home_visible = app.home.visible || (!app.model && !app.document.model_load.active());
  inputs.home_mcp_section_open = &app.dialogs.home_mcp_section_open;
  inputs.mcp_window_open = &app.dialogs.mcp_window_open;
  if (app.mcp.server) inputs.mcp_port = app.mcp.server->port();
  const float strip_left = window_chrome_ui(window, inputs);

  // The title area between the buttons and the strip moves the window by a
  // drag and maximises or restores it by a double click.
  const float width = std::max(strip_left - 8 - left, 40.0f);
  // The width is held to at least 40 because ImGui rejects a zero-sized button: with `left` 300
  // and `strip_left` 310 the gap would be 2.
  ImGui::SetCursorScreenPos({left, rect.min.y});
  ImGui::InvisibleButton("top_bar_drag", {width, kTopBarHeight});
  // Tested before the drag, so the second press of a double click does not start a move.
  if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    window.set_maximized(!window.is_maximized());
  } else if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 2)) {
    // `move_started` lets one drag call `begin_move` once, although this branch runs on each frame
    // of it.
    if (!app.window_frame.move_started) window.begin_move();
    app.window_frame.move_started = true;
  }
  // Cleared outside the item tests, since the release may come when the drag area is no longer
  // active.
  if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) app.window_frame.move_started = false;
  const std::string title = bar_title(app);
  const ImVec2 size = ImGui::CalcTextSize(title.c_str());
  // Centred while it fits; a title of 260 in a width of 200 starts at `left`, so the clip
  // rectangle cuts its end and not its beginning.
  const float x = std::max(left, left + (width - size.x) / 2);
  draw->PushClipRect({left, rect.min.y}, {left + width, rect.max.y}, true);
  draw->AddText({x, rect.min.y + (kTopBarHeight - size.y) / 2}, kTitleText, title.c_str());
  draw->PopClipRect();
  end_panel();
}

}  // namespace dorvek
