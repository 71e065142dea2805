/*
 * Outlines the main viewport and lets its rim be dragged to resize the window. Each call of
 * window_border_ui draws the outline, sorts the pointer into a resize zone, shows the matching
 * cursor and, on a left press, hands that zone to the window commands. No state is kept between
 * calls.
 */
#include <imgui.h>

#include "src/app/application/app_panels.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek {
namespace {

constexpr float kEdge = 5;
constexpr float kCorner = 10;
constexpr ImU32 kFocusedBorder = shell_colour::rgb(122, 146, 170);
constexpr ImU32 kBorder = shell_colour::rgb(186, 196, 206);

ImGuiMouseCursor cursor_for(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::TopLeft:
    case ResizeEdge::BottomRight: return ImGuiMouseCursor_ResizeNWSE;
    case ResizeEdge::TopRight:
    case ResizeEdge::BottomLeft: return ImGuiMouseCursor_ResizeNESW;
    case ResizeEdge::Left:
    case ResizeEdge::Right: return ImGuiMouseCursor_ResizeEW;
    case ResizeEdge::Top:
    case ResizeEdge::Bottom: return ImGuiMouseCursor_ResizeNS;
  }
  // Reached only by a value outside the eight edges above.
  return ImGuiMouseCursor_Arrow;
}

}  // namespace

// Corners reach further along the rim than the rim is deep. With lo at (0, 0) in a large window,
// (3, 8) is TopLeft, (3, 12) is Left and (8, 8) is no zone. Corners are tested before their plain
// sides, which would otherwise claim them.
std::optional<ResizeEdge> resize_zone(ImVec2 lo, ImVec2 hi, ImVec2 p) {
  const bool left = p.x <= lo.x + kEdge, right = p.x >= hi.x - kEdge;
  const bool top = p.y <= lo.y + kEdge, bottom = p.y >= hi.y - kEdge;
  const bool near_top = p.y <= lo.y + kCorner, near_bottom = p.y >= hi.y - kCorner;
  const bool near_left = p.x <= lo.x + kCorner, near_right = p.x >= hi.x - kCorner;
  if ((left && near_top) || (top && near_left)) return ResizeEdge::TopLeft;
  if ((left && near_bottom) || (bottom && near_left)) return ResizeEdge::BottomLeft;
  if (left) return ResizeEdge::Left;
  if ((right && near_top) || (top && near_right)) return ResizeEdge::TopRight;
  if ((right && near_bottom) || (bottom && near_right)) return ResizeEdge::BottomRight;
  if (right) return ResizeEdge::Right;
  if (top) return ResizeEdge::Top;
  if (bottom) return ResizeEdge::Bottom;
  return std::nullopt;
}

void window_border_ui(App&, WindowCommands& window) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const ImVec2 lo = viewport->Pos;
  const ImVec2 hi{lo.x + viewport->Size.x, lo.y + viewport->Size.y};
  ImGui::GetForegroundDrawList()->AddRect({lo.x + 0.5f, lo.y + 0.5f}, {hi.x - 0.5f, hi.y - 0.5f},
                                          window.has_focus() ? kFocusedBorder : kBorder);
  const ImVec2 pointer = ImGui::GetIO().MousePos;
  // ImGui marks a missing pointer with huge negative coordinates, which resize_zone would take for
  // TopLeft.
  if (!ImGui::IsMousePosValid(&pointer)) return;
  const std::optional<ResizeEdge> zone = resize_zone(lo, hi, pointer);
  if (!zone) return;
  ImGui::SetMouseCursor(cursor_for(*zone));
  // True only in the frame of the press, so holding the button starts one resize.
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) window.begin_resize(*zone);
}

}  // namespace dorvek
