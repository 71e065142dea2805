/*
 * Lays the strip out from the bar's right edge leftwards. A helper takes the right edge it may
 * use, submits an invisible ImGui button for input, paints its look into the window's draw list
 * and returns its left edge, which is where the next one starts. A click acts in the same frame,
 * through WindowCommands or through the pointers in ChromeInputs. The left edge of the language
 * pill goes back to the host, which ends its drag area shortly before it.
 */
#include "src/app/chrome/window_chrome.hpp"

#include <string>
#include <string_view>

#include "src/i18n/tr.hpp"
#include "src/ui/language_picker.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek {
namespace {

using shell_colour::rgb;

constexpr ImU32 kGlyph = rgb(36, 51, 63);
constexpr ImU32 kCloseHover = rgb(232, 17, 35);
constexpr ImU32 kButtonHover = rgb(214, 224, 234);
constexpr ImU32 kRestoreFill = rgb(231, 237, 242);
constexpr ImU32 kServerOn = rgb(22, 163, 74);
constexpr ImU32 kServerOff = rgb(148, 163, 184);
constexpr ImU32 kWhite = rgb(255, 255, 255);

constexpr float kCloseWidth = 42;
constexpr float kButtonWidth = 38;
constexpr float kGap = 6;
const ImVec2 kMcpPillSize{86, 22};
const ImVec2 kLanguagePillSize{46, 22};

void show_tooltip(std::string_view text) {
  // A string_view need not end in a null, so the length goes along with the pointer; passing the
  // text as an argument also keeps a percent sign in it from being read as a format.
  ImGui::SetTooltip("%.*s", static_cast<int>(text.size()), text.data());
}

struct Button {
  ImVec2 min, max;
  bool hovered = false;
  bool clicked = false;
  ImVec2 centre() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
};

// A click area whose right edge is at `right`, spanning the bar's height.
Button place_button(const char* id, float right, float width, const ChromeInputs& in) {
  Button b;
  b.min = {right - width, in.bar_top_right.y};
  b.max = {right, in.bar_top_right.y + in.bar_height};
  ImGui::SetCursorScreenPos(b.min);
  b.clicked = ImGui::InvisibleButton(id, ImVec2(width, in.bar_height));
  b.hovered = ImGui::IsItemHovered();
  return b;
}

void square_outline(ImDrawList* draw, ImVec2 c, float half, ImU32 colour, float width) {
  draw->AddRect({c.x - half, c.y - half}, {c.x + half, c.y + half}, colour, 0, 0, width);
}

float close_button(WindowCommands& window, float right, const ChromeInputs& in) {
  Button b = place_button("chrome_close", right, kCloseWidth, in);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The hover fill goes in first: the draw list paints in order, and a later fill would cover the
  // cross.
  if (b.hovered) draw->AddRectFilled(b.min, b.max, kCloseHover);
  const ImU32 ink = b.hovered ? kWhite : kGlyph;
  const ImVec2 c = b.centre();
  draw->AddLine({c.x - 4.5f, c.y - 4.5f}, {c.x + 4.5f, c.y + 4.5f}, ink, 1.3f);
  draw->AddLine({c.x + 4.5f, c.y - 4.5f}, {c.x - 4.5f, c.y + 4.5f}, ink, 1.3f);
  if (b.hovered) show_tooltip(tr("Закрыть"));
  if (b.clicked) window.close();
  return b.min.x;
}

float maximize_button(WindowCommands& window, float right, const ChromeInputs& in) {
  Button b = place_button("chrome_maximize", right, kButtonWidth, in);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  if (b.hovered) draw->AddRectFilled(b.min, b.max, kButtonHover);
  // Read every frame, so the glyph follows maximising by other means too.
  const bool maximized = window.is_maximized();
  const ImVec2 c = b.centre();
  if (!maximized) {
    square_outline(draw, c, 4.75f, kGlyph, 1.2f);
    if (b.hovered) show_tooltip(tr("Развернуть"));
  } else {
    square_outline(draw, {c.x + 1.5f, c.y - 1.5f}, 4, kGlyph, 1.2f);
    // The filled front square hides the lines of the back one where they overlap. On hover the
    // fill takes the button's hover colour, so that the square looks empty.
    const ImVec2 front{c.x - 1.5f, c.y + 1.5f};
    draw->AddRectFilled({front.x - 4, front.y - 4}, {front.x + 4, front.y + 4},
                        b.hovered ? kButtonHover : kRestoreFill);
    square_outline(draw, front, 4, kGlyph, 1.2f);
    if (b.hovered) show_tooltip(tr("Восстановить"));
  }
  if (b.clicked) window.set_maximized(!maximized);
  return b.min.x;
}

float minimize_button(WindowCommands& window, float right, const ChromeInputs& in) {
  Button b = place_button("chrome_minimize", right, kButtonWidth, in);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  if (b.hovered) draw->AddRectFilled(b.min, b.max, kButtonHover);
  const ImVec2 c = b.centre();
  draw->AddLine({c.x - 5, c.y + 0.5f}, {c.x + 5, c.y + 0.5f}, kGlyph, 1.3f);
  if (b.hovered) show_tooltip(tr("Свернуть"));
  if (b.clicked) window.set_minimized();
  return b.min.x;
}

float mcp_pill(float right, const ChromeInputs& in) {
  // Centred in the bar: with a bar height of 32 and a pill of 22 the top lies 5 points down.
  const ImVec2 min{right - kMcpPillSize.x,
                   in.bar_top_right.y + (in.bar_height - kMcpPillSize.y) / 2};
  const ImVec2 max{right, min.y + kMcpPillSize.y};
  ImGui::SetCursorScreenPos(min);
  const bool clicked = ImGui::InvisibleButton("chrome_mcp_pill", kMcpPillSize);
  const bool hovered = ImGui::IsItemHovered();
  // A null pointer counts as a closed window.
  const bool window_open = in.mcp_window_open && *in.mcp_window_open;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(
      min, max, hovered || window_open ? shell_colour::kPillActive : shell_colour::kPillIdle, 11);
  draw->AddRect(min, max, shell_colour::kPillOutline, 11, 0, 1);
  const float cy = (min.y + max.y) / 2;
  draw->AddCircleFilled({min.x + 11, cy}, 3.5f, in.mcp_port ? kServerOn : kServerOff, 16);
  const std::string text =
      in.mcp_port ? "MCP :" + std::to_string(*in.mcp_port) : std::string(tr("MCP выкл"));
  ImFont* font = ImGui::GetFont();
  const float height = font->CalcTextSizeA(11, FLT_MAX, 0, text.c_str()).y;
  draw->AddText(font, 11, {min.x + 20, cy - height / 2}, kGlyph, text.c_str());
  if (hovered) show_tooltip(tr("Встроенный MCP-сервер для ИИ-агента"));
  // On the start screen a click opens the section and never closes it; elsewhere it toggles the
  // window. A null pointer makes the click do nothing.
  if (clicked) {
    if (in.home_visible) {
      if (in.home_mcp_section_open) *in.home_mcp_section_open = true;
    } else if (in.mcp_window_open) {
      *in.mcp_window_open = !*in.mcp_window_open;
    }
  }
  return min.x;
}

}  // namespace

float window_chrome_ui(WindowCommands& window, const ChromeInputs& in) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
  float right = in.bar_top_right.x;
  if (in.window_buttons) {
    right = close_button(window, right, in);
    right = maximize_button(window, right, in);
    right = minimize_button(window, right, in);
  }
  // For a bar ending at 1500 the buttons reach 1382, so the MCP pill spans 1290 to 1376 and the
  // language pill 1238 to 1284.
  right = mcp_pill(right - kGap, in) - kGap;
  ImGui::SetCursorScreenPos({right - kLanguagePillSize.x,
                             in.bar_top_right.y + (in.bar_height - kLanguagePillSize.y) / 2});
  // The rest of the strip is already drawn when the picker returns, so a true result asks for
  // another frame.
  if (language_picker("chrome_lang_pill")) window.request_redraw();
  ImGui::PopStyleVar();
  return right - kLanguagePillSize.x;
}

bool keeps_system_decorations(bool own_title_bar_and_edges, float width_points) {
  // A width of exactly 1000 counts as desktop, as it does for the window buttons in
  // `draw_shell_frame`: with own edges 1000 gives false and 999 gives true.
  return !own_title_bar_and_edges || width_points < kNarrowestDesktopWidth;
}

}  // namespace dorvek
