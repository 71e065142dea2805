#include "src/app/chrome/shell_frame.hpp"

#include <string_view>

#include <imgui.h>

#include "src/app/chrome/window_chrome.hpp"
#include "src/i18n/tr.hpp"
#include "src/ui/language_picker.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek {
namespace {

constexpr ImU32 kBarFill = shell_colour::rgb(247, 249, 250);
constexpr ImU32 kBarLine = shell_colour::rgb(214, 222, 229);

// The empty part of the bar acts as a title bar: a drag moves the window, a
// double click maximises or restores it.
void title_area(WindowCommands& window, ShellState& state, ImVec2 min, float width) {
  if (width <= 0) return;
  ImGui::SetCursorScreenPos(min);
  ImGui::InvisibleButton("top_bar_drag", ImVec2(width, kTopBarHeight));
  if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    window.set_maximized(!window.is_maximized());
  } else if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 2)) {
    // Once per press: the window manager (or the pointer tracking) carries
    // the drag from here on.
    if (!state.move_started) window.begin_move();
    state.move_started = true;
  }
  if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) state.move_started = false;
}

void home_body(ImVec2 origin) {
  ImGui::SetCursorScreenPos({origin.x + 24, origin.y + 24});
  const std::string_view label = tr("Язык:");
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label.data(), label.data() + label.size());
  ImGui::SameLine();
  language_picker("home_lang_pill");
}

}  // namespace

// This frame's bar moves and maximises the window but has no resize edges,
// so the system's frame stays.
constexpr bool kOwnTitleBarAndEdges = false;

void draw_shell_frame(WindowCommands& window, ShellState& state) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  window.set_system_decorations(keeps_system_decorations(kOwnTitleBarAndEdges, viewport->Size.x));
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin("##shell", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopStyleVar(2);

  const ImVec2 top_left = viewport->Pos;
  const float width = viewport->Size.x;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(top_left, {top_left.x + width, top_left.y + kTopBarHeight}, kBarFill);
  draw->AddLine({top_left.x, top_left.y + kTopBarHeight - 0.5f},
                {top_left.x + width, top_left.y + kTopBarHeight - 0.5f}, kBarLine);
  draw->AddText({top_left.x + 12, top_left.y + (kTopBarHeight - ImGui::GetFontSize()) / 2},
                shell_colour::kText, "DORVEK 2026");

  ChromeInputs inputs;
  inputs.bar_top_right = {top_left.x + width, top_left.y};
  inputs.bar_height = kTopBarHeight;
  inputs.window_buttons = width >= kNarrowestDesktopWidth;
  inputs.home_visible = state.home_visible;
  inputs.home_mcp_section_open = &state.home_mcp_section_open;
  inputs.mcp_window_open = &state.mcp_window_open;
  inputs.mcp_port = state.mcp_port;
  const float strip_left = window_chrome_ui(window, inputs);
  // Leave the title text and a margin before the strip free of dragging.
  const float title_width = 12 + ImGui::CalcTextSize("DORVEK 2026").x + 12;
  title_area(window, state, {top_left.x + title_width, top_left.y},
             strip_left - 8 - top_left.x - title_width);

  if (state.home_visible) home_body({top_left.x, top_left.y + kTopBarHeight});
  ImGui::End();
}

}  // namespace dorvek
