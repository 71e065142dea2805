/*
 * Paints the ribbon's buttons and tabs, small icon buttons, panel headers and project tree rows by
 * hand. A clickable widget notes the cursor position, pushes an id, submits an invisible button of
 * its full size and reads its state, and only then paints into the noted rectangle, so its look
 * follows the pointer within the same frame. Nothing is kept here between frames: selection comes
 * in as an argument, and the open tree rows live in the caller's set.
 */
#include "src/ui/widgets.hpp"

#include <algorithm>
#include <vector>

#include <imgui.h>

#include "src/i18n/tr.hpp"
#include "src/ui/icon_tiles.hpp"
#include "src/ui/item_labels.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek {
namespace {

using shell_colour::rgb;

constexpr float kRibbonLabelSize = 11.5f;
constexpr float kRibbonButtonHeight = 64;
constexpr float kRibbonButtonMinWidth = 46;
constexpr ImU32 kHoverFill = rgb(229, 239, 247);
constexpr float kTabTextSize = 12;
constexpr float kRowTextSize = 12;
// Visible and skipped tree rows must both advance by this height, or the tree would shift as it
// scrolls.
constexpr float kRowHeight = kTreeRowHeight;

// The pieces point into the label's own characters, so they may not outlive it. There is always at
// least one: an empty label gives one empty line, and a label ending in a line break gives an
// empty last line.
std::vector<std::string_view> split_lines(std::string_view label) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = label.find('\n', start);
    lines.push_back(label.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

// Measures without a width limit or wrapping. The end pointer is passed because a view need not
// end in a NUL.
ImVec2 text_size(float size, std::string_view text) {
  return ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size());
}

void text_centred(ImDrawList* draw, ImVec2 centre, float size, ImU32 colour,
                  std::string_view text) {
  const ImVec2 s = text_size(size, text);
  draw->AddText(ImGui::GetFont(), size, {centre.x - s.x / 2, centre.y - s.y / 2}, colour,
                text.data(), text.data() + text.size());
}

// Centres the text vertically on the given point and cuts it at clip_right. The clip rectangle is
// twice as high as the text, so only the right edge cuts anything.
void text_left(ImDrawList* draw, ImVec2 left_centre, float size, ImU32 colour,
               std::string_view text, float clip_right) {
  const ImVec2 s = text_size(size, text);
  const ImVec4 clip{left_centre.x, left_centre.y - s.y, clip_right, left_centre.y + s.y};
  draw->AddText(ImGui::GetFont(), size, {left_centre.x, left_centre.y - s.y / 2}, colour,
                text.data(), text.data() + text.size(), 0, &clip);
}

void tooltip(std::string_view text) {
  // The text goes in as an argument with its length, so a percent sign in it is printed and not
  // taken for a format.
  if (!text.empty()) ImGui::SetTooltip("%.*s", static_cast<int>(text.size()), text.data());
}

// The toolkit's widget identity for a text that is not NUL-terminated.
ImGuiID push_text_id(std::string_view text) {
  // The id stays on the stack after the return: each call needs a PopID of its own once the item
  // is submitted.
  ImGui::PushID(text.data(), text.data() + text.size());
  return ImGui::GetID("");
}

}  // namespace

// The widest line plus 10, but at least 46: a line of 30 gives 46, one of 50 gives 60. The button
// takes its own size from here, so a layout measured beforehand fits what is drawn.
float ribbon_large_button_width(std::string_view label) {
  float widest = 0;
  for (std::string_view line : split_lines(label))
    widest = std::max(widest, text_size(kRibbonLabelSize, line).x);
  return std::max(widest + 10, kRibbonButtonMinWidth);
}

float ribbon_tab_width(std::string_view title) {
  return text_size(kTabTextSize, title).x + 2 * ImGui::GetStyle().FramePadding.x;
}

// Returns true in the frame the button is clicked, and never while it is disabled. `surface` is
// the colour the caller has painted below; it decides how the icon is drawn when the button adds
// no fill of its own.
bool ribbon_large_button(Icon icon, std::string_view label, bool enabled, bool active,
                         std::string_view tooltip_text, ImU32 surface) {
  const std::vector<std::string_view> lines = split_lines(label);
  const ImVec2 size{ribbon_large_button_width(label), kRibbonButtonHeight};

  // The button names itself by its label; the select tool has only an icon.
  push_text_id(icon == Icon::Select ? tr("Выбор элементов") : label);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max{min.x + size.x, min.y + size.y};
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::InvisibleButton("ribbon_button", size);
  ImGui::EndDisabled();
  describe_item(icon == Icon::Select ? tr("Выбор элементов") : label, enabled);
  const bool hovered = enabled && ImGui::IsItemHovered();
  const bool focused = enabled && ImGui::IsItemFocused();
  // A disabled button still says what it does and why it is disabled.
  const bool pointed_at = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
  ImGui::PopID();

  ImDrawList* draw = ImGui::GetWindowDrawList();
  ImU32 under = surface;
  // A disabled button gets neither the active nor the hover fill, even when its tool is the active
  // one.
  if (active && enabled) {
    under = shell_colour::kActiveFill;
    draw->AddRectFilled(min, max, shell_colour::kActiveFill, 4);
    draw->AddRect(min, max, rgb(133, 173, 204), 4, 0, 1);
    draw->AddRectFilled({min.x + 2, min.y + 7}, {min.x + 4, max.y - 7}, shell_colour::kAccent, 1);
  } else if (enabled && (hovered || focused)) {
    under = kHoverFill;
    draw->AddRectFilled(min, max, kHoverFill, 4);
    draw->AddRect(min, max, rgb(173, 199, 219), 4, 0, 1);
  }
  const float cx = (min.x + max.x) / 2;
  const ImVec2 icon_min{cx - 15, min.y + 3}, icon_max{cx + 15, min.y + 33};
  const ImU32 ink = enabled ? rgb(49, 69, 92) : rgb(146, 153, 159);
  // The fills above are opaque and cover the icon's box with room to spare.
  if ((under & IM_COL32_A_MASK) == IM_COL32_A_MASK) {
    // A row of buttons that split its draw list into channels (the ribbon
    // band does) gets the tiles in the last one: one draw call for them all,
    // above every fill, instead of a texture change around each.
    ImDrawListSplitter& channels = draw->_Splitter;
    // The channel is put back after the tile, because the label and whatever the caller draws next
    // belong in the button's own channel.
    const int own = channels._Current;
    if (channels._Count > 1) channels.SetCurrentChannel(draw, channels._Count - 1);
    paint_icon_tile(*draw, icon_min, icon_max, icon, ink, under);
    if (channels._Count > 1) channels.SetCurrentChannel(draw, own);
  } else
    paint_icon(*draw, icon_min, icon_max, icon, ink);
  const ImU32 text_colour = enabled ? shell_colour::kText : rgb(89, 105, 117);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The first line is centred 40 below the top and each further one 12 lower, so two lines sit
    // at 40 and 52 of the 64; a third, at 76, would fall outside the button.
    text_centred(draw, {cx, min.y + 40 + 12.0f * static_cast<float>(i)}, kRibbonLabelSize,
                 text_colour, lines[i]);
  }
  if (pointed_at) tooltip(tooltip_text);
  return enabled && clicked;
}

bool ribbon_tab(std::string_view title, bool selected, bool contextual) {
  // A contextual tab has its own title colour only while selected; otherwise just its fill tells
  // it from the others.
  const ImU32 title_colour = !selected    ? shell_colour::kText
                             : contextual ? rgb(18, 125, 125)
                                          : shell_colour::kAccent;
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  const ImVec2 text = text_size(kTabTextSize, title);
  const ImVec2 size{ribbon_tab_width(title), std::max(24.0f, text.y + 2 * padding.y)};
  push_text_id(title);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max{min.x + size.x, min.y + size.y};
  const bool clicked = ImGui::InvisibleButton("ribbon_tab", size);
  describe_item(title, true, selected);
  const bool hovered = ImGui::IsItemHovered();
  const bool focused = ImGui::IsItemFocused();
  ImGui::PopID();

  ImDrawList* draw = ImGui::GetWindowDrawList();
  // Zero stands for no fill: a plain tab that is not selected shows the band behind it.
  const ImU32 fill = selected ? rgb(247, 249, 250) : (contextual ? rgb(218, 237, 234) : 0);
  if (fill) draw->AddRectFilled(min, max, fill, 4, ImDrawFlags_RoundCornersTop);
  text_centred(draw, {(min.x + max.x) / 2, (min.y + max.y) / 2}, kTabTextSize, title_colour, title);
  // The selected tab is underlined in its title's colour, one merely pointed at or focused in a
  // paler one.
  if (selected || hovered || focused) {
    draw->AddLine({min.x + 4, max.y - 1}, {max.x - 4, max.y - 1},
                  selected ? title_colour : rgb(156, 185, 206), 2);
  }
  return clicked;
}

bool icon_button(Icon icon, std::string_view tooltip_text, bool enabled) {
  const ImVec2 size{22, 22};
  push_text_id(tooltip_text);
  // A second id on top of the text's keeps buttons with the same tooltip but different icons
  // apart; both are popped below.
  ImGui::PushID(static_cast<int>(icon));
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max{min.x + size.x, min.y + size.y};
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::InvisibleButton("icon_button", size);
  ImGui::EndDisabled();
  describe_item(tooltip_text, enabled);
  const bool hovered = enabled && ImGui::IsItemHovered();
  const bool pointed_at = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
  ImGui::PopID();
  ImGui::PopID();

  ImDrawList* draw = ImGui::GetWindowDrawList();
  if (hovered) draw->AddRectFilled(min, max, shell_colour::kActiveFill, 2);
  paint_icon(*draw, {min.x + 3, min.y + 3}, {max.x - 3, max.y - 3}, icon,
             enabled ? shell_colour::kIcon : rgb(175, 175, 175));
  if (pointed_at) tooltip(tooltip_text);
  return enabled && clicked;
}

void panel_header(std::string_view title) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  // The space left can be zero or negative in a very narrow panel.
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::Dummy(ImVec2(width, kRowHeight));
  const ImVec2 max{min.x + width, min.y + kRowHeight};
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float cy = (min.y + max.y) / 2;
  // Keeps 18 at the right free for the cross, but leaves the title at least 8: a panel 200 wide
  // cuts it at 182, one 20 wide at 11.
  const float clip_right = std::max(max.x - 18, min.x + 3 + 8);
  text_left(draw, {min.x + 3, cy}, kTabTextSize, shell_colour::kText, title, clip_right);
  // Drawing only: the caller's own controls close the panel.
  const float gx = max.x - 9;
  const ImU32 glyph = rgb(70, 70, 70);
  draw->AddLine({gx - 3.5f, cy - 3.5f}, {gx + 3.5f, cy + 3.5f}, glyph, 1.2f);
  draw->AddLine({gx + 3.5f, cy - 3.5f}, {gx - 3.5f, cy + 3.5f}, glyph, 1.2f);
}

// Tests the place at the cursor, so it has to be asked before the row is submitted.
bool tree_row_in_sight() { return ImGui::IsRectVisible({1, kRowHeight}); }

// Takes up the height of a row without an id, a label or any drawing, so the scroll range stays
// the same.
void skip_tree_row() { ImGui::Dummy({1, kRowHeight}); }

// Submits one row and opens or closes it in `expanded`, which belongs to the caller. The key, not
// the label, identifies the row, so rows with equal labels stay apart while two rows with one key
// would open together. `expanded` in the result is the state after the click.
TreeRowResult project_tree_row(std::set<std::string>& expanded, std::string_view key,
                               unsigned depth, Icon icon, std::string_view label, bool has_children,
                               bool selected) {
  TreeRowResult result;
  const ImVec2 min = ImGui::GetCursorScreenPos();
  // An invisible button may not have a zero size, hence at least 1.
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 max{min.x + width, min.y + kRowHeight};
  push_text_id(key);
  result.clicked = ImGui::InvisibleButton("tree_row", ImVec2(width, kRowHeight));
  result.hovered = ImGui::IsItemHovered();
  // A double click counts when its second click ends, like any click.
  result.double_clicked = result.clicked && ImGui::GetIO().MouseClickedLastCount[0] == 2;
  // A row scrolled out of sight draws nothing: a tree of thousands of open
  // rows would otherwise fill the panel's draw list past what its 16-bit
  // indices can address, which stops the program.
  const bool visible = ImGui::IsItemVisible();
  ImGui::PopID();

  const std::string key_text(key);
  const bool was_expanded = expanded.contains(key_text);
  // Each level indents by 14: at depth 2 the content starts 31 from the row's left edge.
  const float x0 = min.x + 3 + 14.0f * static_cast<float>(depth);
  const float cy = (min.y + max.y) / 2;

  ImDrawList* draw = ImGui::GetWindowDrawList();
  result.expanded = was_expanded;
  if (!visible) {
    // Out of sight, so not clicked: the open state stays as it was.
    return result;
  }
  // Named for screen tests, which click a row by its label as a user reads it.
  describe_item(label, true, selected);
  if (selected) {
    draw->AddRectFilled(min, max, shell_colour::kActiveFill);
  } else if (result.hovered) {
    draw->AddRectFilled(min, max, rgb(232, 241, 251));
  }
  if (has_children) {
    // The box shows the state at the start of the frame.
    const ImVec2 c{x0 + 5, cy};
    draw->AddRectFilled({c.x - 4.5f, c.y - 4.5f}, {c.x + 4.5f, c.y + 4.5f}, rgb(255, 255, 255));
    draw->AddRect({c.x - 4.5f, c.y - 4.5f}, {c.x + 4.5f, c.y + 4.5f}, rgb(150, 150, 150), 0, 0, 1);
    draw->AddLine({c.x - 2.5f, c.y}, {c.x + 2.5f, c.y}, rgb(50, 50, 50), 1);
    // The upright stroke turns the minus into a plus for a closed row.
    if (!was_expanded) draw->AddLine({c.x, c.y - 2.5f}, {c.x, c.y + 2.5f}, rgb(50, 50, 50), 1);
    // Everything left of the box counts as the box, the indent included: at depth 1 that is the
    // first 29 of the row. A double click there toggles with each of its clicks and so ends where
    // it began; elsewhere on the row only the second click toggles.
    const bool on_box = result.clicked && ImGui::GetIO().MousePos.x < x0 + 12;
    if (on_box || result.double_clicked) {
      if (was_expanded) {
        expanded.erase(key_text);
      } else {
        expanded.insert(key_text);
      }
      result.expanded = !was_expanded;
    }
  }
  paint_icon(*draw, {x0 + 13, min.y + 2}, {x0 + 27, min.y + 16}, icon, shell_colour::kIcon);
  text_left(draw, {x0 + 31, cy}, kRowTextSize, shell_colour::kText, label, max.x);
  return result;
}

}  // namespace dorvek
