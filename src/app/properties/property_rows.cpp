#include "src/app/properties/property_rows.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "src/i18n/tr.hpp"
#include "src/ui/dotted_row.hpp"
#include "src/ui/drawable_text.hpp"
#include "src/ui/item_labels.hpp"

namespace dorvek {
namespace {

constexpr ImU32 kHoverFill = IM_COL32(246, 250, 255, 255);
constexpr ImU32 kRowFill = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kDots = IM_COL32(202, 208, 214, 255);
constexpr ImU32 kDivider = IM_COL32(218, 222, 226, 255);
constexpr ImU32 kMarkerFill = IM_COL32(232, 235, 239, 255);
constexpr ImU32 kMarkerBorder = IM_COL32(176, 184, 192, 255);
constexpr ImU32 kHeaderFill = IM_COL32(228, 233, 238, 255);
constexpr ImU32 kHeaderHover = IM_COL32(214, 224, 234, 255);
constexpr ImU32 kHeaderBorder = IM_COL32(197, 207, 214, 255);
constexpr ImU32 kChevron = IM_COL32(70, 78, 88, 255);

// The tip's identity takes the row's top: rows of one label at different
// heights keep apart.
int saturated_top(float top) {
  if (std::isnan(top)) return 0;
  if (top >= static_cast<float>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (top <= static_cast<float>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(top);
}

void painted_text(ImDrawList& draw, float size, ImVec2 at_left_centre, ImU32 colour,
                  std::string_view text, const ImVec4& clip) {
  const std::string shown = drawable_text(text);
  ImFont* font = ImGui::GetFont();
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, shown.c_str());
  draw.AddText(font, size, {at_left_centre.x, std::round(at_left_centre.y - extent.y / 2)}, colour,
               shown.c_str(), nullptr, 0, &clip);
}

// The rows of a window's column share one fill (dotted_row.hpp).
DottedRows& row_backgrounds() {
  static DottedRows rows;
  return rows;
}

PropertyRowObserver& row_observer() {
  static PropertyRowObserver observer;
  return observer;
}

}  // namespace

void set_property_row_observer(PropertyRowObserver observer) {
  row_observer() = std::move(observer);
}

void notify_property_row_observer(std::string_view label, ImVec2 min, ImVec2 max) {
  if (const PropertyRowObserver& observer = row_observer()) observer(label, min, max);
}

PropertyRowLayout property_row_layout(float left, float top, float width, bool marker) {
  PropertyRowLayout l;
  l.left = left;
  l.top = top;
  l.right = left + width;
  l.bottom = top + kPropertyRowHeight;
  l.cell_right = std::max(marker ? l.right - kPropertyMarkerWidth : l.right, left + 40);
  l.split = std::round(left + 0.47f * (l.cell_right - left));
  l.value_min = {l.split + 4, top + 1};
  l.value_max = {l.cell_right - 2, l.bottom - 1};
  return l;
}

void property_row(std::string_view label, bool read_only, std::string_view tip, bool marker,
                  const std::function<void()>& value_cell) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const PropertyRowLayout l = property_row_layout(origin.x, origin.y, width, marker);
  ImGui::Dummy({width, kPropertyRowHeight});
  const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  const ImVec2 after = ImGui::GetCursorScreenPos();
  if (const PropertyRowObserver& observer = row_observer())
    observer(label, l.value_min, l.value_max);
  ImDrawList& draw = *ImGui::GetWindowDrawList();
  const ImU32 fill = hovered && !read_only ? kHoverFill : kRowFill;
  DottedRows& backgrounds = row_backgrounds();
  backgrounds.paint(draw, {l.left, l.top}, {l.right, l.bottom}, fill, kDots);
  draw.AddLine({l.split, l.top}, {l.split, l.bottom}, kDivider);
  if (marker) {
    draw.AddLine({l.cell_right, l.top}, {l.cell_right, l.bottom}, kDivider);
    if (!read_only) {
      draw.AddRectFilled({l.cell_right + 2, l.top + 2}, {l.right - 2, l.bottom - 2}, kMarkerFill,
                         1);
      draw.AddRect({l.cell_right + 2, l.top + 2}, {l.right - 2, l.bottom - 2}, kMarkerBorder, 1);
    }
  }
  painted_text(draw, kPropertyLabelFontSize, {l.left + 5, (l.top + l.bottom) / 2},
               read_only ? kReadOnlyText : kRowText, label,
               ImVec4(l.left, l.top, l.split - 2, l.bottom));

  ImGui::PushID(label.data(), label.data() + label.size());
  ImGui::PushID(saturated_top(l.top));
  if (!tip.empty()) {
    ImGui::SetCursorScreenPos({l.left, l.top});
    ImGui::InvisibleButton("prop_tip", {std::max(l.split - 2 - l.left, 1.0f), kPropertyRowHeight});
    if (ImGui::IsItemHovered()) {
      const std::string shown = drawable_text(tip);
      ImGui::SetTooltip("%s", shown.c_str());
    }
  }
  // The value cell: clipped to its rectangle, widgets centred vertically.
  const ImVec2 cell_size{std::max(l.value_max.x - l.value_min.x, 1.0f),
                         l.value_max.y - l.value_min.y};
  // The toolkit's own clip push, which the draw list and the window's item
  // culling share: a second push on the draw list alone left the window
  // culling every later widget outside this cell (buttons after the rows
  // were neither drawn nor clickable).
  ImGui::PushClipRect(l.value_min, l.value_max, true);
  const float frame_height = ImGui::GetFrameHeight();
  ImGui::SetCursorScreenPos(
      {l.value_min.x, l.value_min.y + std::max(0.0f, (cell_size.y - frame_height) / 2)});
  ImGui::PushItemWidth(cell_size.x);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                      {ImGui::GetStyle().FramePadding.x,
                       std::max(0.0f, (cell_size.y - ImGui::GetFontSize()) / 2 - 1)});
  // Framed fields and boxes: on the white rows an unframed one cannot be seen.
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
  if (read_only) ImGui::PushStyleColor(ImGuiCol_Text, kReadOnlyText);
  // A field whose backdrop is the row's own colour leaves it out: the row
  // shows the same, and the rasteriser fills each pixel once.
  const bool same_backdrop = ImGui::GetColorU32(ImGuiCol_FrameBg) == fill;
  if (same_backdrop) ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::BeginGroup();
  value_cell();
  ImGui::EndGroup();
  if (same_backdrop) ImGui::PopStyleColor();
  // The value cell is named "row: " and the row's caption, so that a screen
  // test clicks the field of a parameter by its name as a user does.
  if (item_labels_recording()) describe_item("row: " + std::string(label), !read_only);
  if (read_only) ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  ImGui::PopItemWidth();
  ImGui::PopClipRect();
  ImGui::PopID();
  ImGui::PopID();
  // The next row starts under this one whatever the cell drew.
  ImGui::SetCursorScreenPos(after);
  ImGui::Dummy({0, 0});
  ImGui::SetCursorScreenPos(after);
  // Nothing the row drew lies below it (the caption and the cell are
  // clipped to the row, the divider ends at its bottom): a row right under
  // it may share its fill.
  backgrounds.row_done();
}

bool property_section_header(std::set<std::string>& closed, std::string_view title) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::PushID(title.data(), title.data() + title.size());
  const bool clicked = ImGui::InvisibleButton("section", {width, kPropertyRowHeight});
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  const ImVec2 min = origin, max{origin.x + width, origin.y + kPropertyRowHeight};
  ImDrawList& draw = *ImGui::GetWindowDrawList();
  draw.AddRectFilled(min, max, hovered ? kHeaderHover : kHeaderFill);
  draw.AddRect(min, max, kHeaderBorder);
  const float centre = (min.y + max.y) / 2;
  painted_text(draw, 12.0f, {min.x + 5, centre}, kRowText, title,
               ImVec4(min.x, min.y, max.x - 16, max.y));
  const std::string key(title);
  const bool was_closed = closed.contains(key);
  const float h = was_closed ? 1.65f : -1.65f;
  const float x = max.x - 10;
  for (const float y : {centre - 2.2f, centre + 2.2f}) {
    draw.AddLine({x - 3, y - h}, {x, y + h}, kChevron, 1.2f);
    draw.AddLine({x, y + h}, {x + 3, y - h}, kChevron, 1.2f);
  }
  if (clicked) {
    if (was_closed)
      closed.erase(key);
    else
      closed.insert(key);
  }
  return !was_closed;
}

void value_text(std::string_view text, std::string_view hover) {
  const std::string shown = drawable_text(text);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(shown.c_str());
  if (hover.empty()) return;
  bool hovered = ImGui::IsItemHovered();
  // The hover text (often why a value cannot be edited) shows wherever the
  // pointer rests on the cell, not only on the letters of a short value.
  ImGui::SameLine(0, 0);
  ImGui::Dummy({std::max(ImGui::GetContentRegionAvail().x, 1.0f), ImGui::GetFrameHeight()});
  hovered = hovered || ImGui::IsItemHovered();
  if (hovered) {
    const std::string tip = drawable_text(hover);
    ImGui::SetTooltip("%s", tip.c_str());
  }
}

void text_value_row(std::string_view label, std::string_view value) {
  property_row(label, false, {}, false, [&] { value_text(value); });
}

void static_value_row(std::string_view label, std::string_view tip, std::string_view value) {
  property_row(label, true, tip, false, [&] { value_text(value); });
}

bool toggle_row(std::string_view label, bool current) {
  bool clicked = false;
  property_row(label, false, {}, false, [&] {
    bool shown = current;
    clicked = ImGui::Checkbox("##toggle", &shown);
  });
  return clicked;
}

namespace {

std::optional<std::uint8_t> combo_row(std::string_view label, const char* id,
                                      std::span<const std::string_view> entries,
                                      std::size_t current) {
  std::optional<std::uint8_t> picked;
  property_row(label, false, {}, false, [&] {
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 4, 1.0f));
    const std::string face = drawable_text(tr(entries[current]));
    if (ImGui::BeginCombo(id, face.c_str())) {
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string entry = drawable_text(tr(entries[i]));
        if (ImGui::Selectable(entry.c_str(), i == current)) picked = static_cast<std::uint8_t>(i);
      }
      ImGui::EndCombo();
    }
  });
  return picked;
}

}  // namespace

std::optional<std::uint8_t> visual_style_row(std::string_view label, std::uint8_t current) {
  static constexpr std::string_view kStyles[] = {"Каркас", "Скрытые линии", "Тонирование",
                                                 "Тонирование с кромками"};
  // Any value outside the four reads as the wireframe style.
  return combo_row(label, "##prop_view_style", kStyles, current <= 3 ? current : 0);
}

std::optional<std::uint8_t> projection_row(std::string_view label, bool orthographic) {
  static constexpr std::string_view kProjections[] = {"Перспективный", "Ортогональный"};
  return combo_row(label, "##prop_proj", kProjections, orthographic ? 1 : 0);
}

}  // namespace dorvek
