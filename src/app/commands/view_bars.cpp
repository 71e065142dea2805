/*
 * Draws the bars by combining toolkit items, which take up space and receive clicks, with shapes
 * and texts painted straight into the window's draw list, which do neither. Clicks come back as a
 * returned result, a flag in the context or a command in the caller's slot; the projection switch
 * instead writes through its pointer at once. Where items of unequal height share a row, or a row
 * grows from right to left, the cursor is set by hand before each item, so sizes have to be known
 * before drawing.
 */
#include "src/app/commands/view_bars.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>

#include "src/app/commands/command_availability.hpp"
#include "src/app/commands/view_menus.hpp"
#include "src/i18n/tr.hpp"
#include "src/ui/item_labels.hpp"
#include "src/ui/shell_colours.hpp"
#include "src/ui/widgets.hpp"

namespace dorvek::commands {
namespace {

using shell_colour::rgb;

constexpr ImU32 kOutline = rgb(197, 207, 214);
constexpr ImU32 kSecondaryText = rgb(89, 105, 117);
constexpr ImU32 kHiddenCount = rgb(0, 140, 160);
constexpr ImU32 kUnsaved = rgb(190, 90, 0);
constexpr float kBarTextSize = 11.5f;

// Spacings computed from a rectangle snap to 1/32 point, so that a layout
// does not shimmer by sub-pixel amounts from frame to frame.
float snap(float v) { return std::round(v * 32.0f) / 32.0f; }

// Measures at the given size, not the window's current font size, with no width limit and no
// wrapping.
ImVec2 text_size(float size, std::string_view text) {
  return ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size());
}

// A plain label at `size` points in `colour`, as one item.
void label(std::string_view text, float size, ImU32 colour) {
  const ImVec2 s = text_size(size, text);
  // Read before the dummy item, which moves the cursor on.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(s);
  ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), size, at, colour, text.data(),
                                      text.data() + text.size());
}

// A text button of the toolkit's look at `size` points.
bool text_button(std::string_view text, float size, const char* id) {
  // Expects the window at font scale 1: GetFontSize already includes the window's scale, and 1 is
  // what gets put back afterwards. With a 16-point font, 11.5 gives a scale of about 0.72.
  const float scale = size / ImGui::GetFontSize();
  ImGui::SetWindowFontScale(scale);
  // The whole label forms the toolkit's id, so the id changes with the text. The popups are
  // therefore opened under fixed names of their own.
  const bool clicked = ImGui::Button((std::string(text) + "##" + id).c_str());
  ImGui::SetWindowFontScale(1);
  describe_item(text);
  return clicked;
}

// An icon button of a command: disabled, with its reason, when this build
// cannot run the command.
void command_icon_button(Icon icon, std::string_view tooltip, const Command& command,
                         std::optional<Command>* slot) {
  std::string tip(tooltip);
  const std::optional<std::string_view> reason = command_unavailable_reason(command);
  if (reason) tip += "\n" + std::string(tr(*reason));
  // The button is drawn even without a slot; a click then has no effect.
  if (icon_button(icon, tip, !reason) && slot) *slot = command;
}

bool is_3d(ViewKind kind) { return kind == ViewKind::Default3d || kind == ViewKind::SavedView; }

}  // namespace

Icon view_tab_icon(ViewKind kind, bool is_section) {
  // There is no default case, so a compiler can warn about a kind without an icon; the return
  // below serves values outside the enumeration.
  switch (kind) {
    case ViewKind::FloorPlan:
    case ViewKind::CeilingPlan: return Icon::FloorPlan;
    case ViewKind::Default3d:
    case ViewKind::SavedView: return Icon::View3D;
    case ViewKind::SectionView: return is_section ? Icon::Section : Icon::Elevation;
    case ViewKind::CategorySchedule: return Icon::Schedule;
    case ViewKind::ModelLegend: return Icon::Legend;
    case ViewKind::Sheet:
    case ViewKind::NativeSheet: return Icon::Sheet;
  }
  return Icon::View3D;
}

ViewTabStripResult show_view_tab_strip(std::span<const ViewTabEntry> tabs, std::size_t active) {
  ViewTabStripResult result;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {1, ImGui::GetStyle().ItemSpacing.y});
  ImDrawList* draw = ImGui::GetWindowDrawList();
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    // Every tab uses the same "title" id inside, so the position in the strip tells them apart.
    ImGui::PushID(static_cast<int>(i));
    // A tab's width is known only after its contents are laid out, yet its background must lie
    // beneath them. The contents go to channel 1, the background later to channel 0, and the merge
    // puts channel 0 underneath.
    draw->ChannelsSplit(2);
    draw->ChannelsSetCurrent(1);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    ImGui::SetCursorScreenPos({start.x + 6, start.y + 2});
    // The icon: a square that does not react to the pointer.
    const ImVec2 icon_min{start.x + 6, start.y + 2 + 4};
    ImGui::Dummy({14, 22});
    paint_icon(*draw, icon_min, {icon_min.x + 14, icon_min.y + 14}, tabs[i].icon,
               shell_colour::kIcon);
    ImGui::SameLine(0, 4);
    // The title: a label that reacts to clicks, its text not selectable.
    const std::string& title = tabs[i].title;
    const ImVec2 size = text_size(12, title);
    const ImVec2 title_at = ImGui::GetCursorScreenPos();
    // As high as the icon's 22-point box, so the whole row height takes the click. For a tab
    // starting at x = 0 the title begins at 6 + 14 + 4 = 24, and a title 50 wide puts the close
    // button at 78.
    if (ImGui::InvisibleButton("title", {size.x, 22})) result.clicked = i;
    draw->AddText(ImGui::GetFont(), 12, {title_at.x, title_at.y + (22 - size.y) / 2},
                  shell_colour::kText, title.data(), title.data() + title.size());
    ImGui::SameLine(0, 4);
    if (icon_button(Icon::Delete, tr("Закрыть вид"), true)) result.close = i;
    ImGui::EndGroup();
    const ImVec2 max{ImGui::GetItemRectMax().x + 6, ImGui::GetItemRectMax().y + 2};
    // Goes back and covers the padded tab with one dummy item, so that SameLine places the next
    // tab after the padding rather than right after the close button.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy({max.x - start.x, max.y - start.y});
    draw->ChannelsSetCurrent(0);
    draw->AddRectFilled(start, max, i == active ? rgb(255, 255, 255) : rgb(232, 232, 232));
    draw->AddRect(start, max, kOutline);
    draw->ChannelsMerge();
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  return result;
}

AllViewsClosedAction show_all_views_closed(float width, float height,
                                           std::string_view default_3d_title) {
  AllViewsClosedAction action = AllViewsClosedAction::None;
  ImGui::Dummy({1, snap(height * 0.35f)});
  const std::string text(tr("Все виды закрыты"));
  const ImVec2 size = text_size(16, text);
  // Centres the title: 400 wide with a text of 130 gives 135. A text wider than the view starts at
  // 0 instead of left of it.
  ImGui::SetCursorPosX(std::max(0.0f, snap((width - size.x) / 2)));
  label(text, 16, shell_colour::kText);
  ImGui::Dummy({1, 10});
  // The button row starts 140 points left of the middle whatever the lengths of its texts, so 800
  // wide gives 260; below 280 it starts at the left edge.
  ImGui::Dummy({std::max(0.0f, snap(width / 2 - 140)), 1});
  ImGui::SameLine();
  const std::string open_3d = std::string(tr("Открыть")) + " " + std::string(default_3d_title);
  if (ImGui::Button(open_3d.c_str())) action = AllViewsClosedAction::Open3dView;
  ImGui::SameLine();
  if (ImGui::Button(std::string(tr("Открыть план этажа")).c_str()))
    action = AllViewsClosedAction::OpenFloorPlan;
  ImGui::SameLine();
  if (ImGui::Button(std::string(tr("Закрыть проект")).c_str()))
    action = AllViewsClosedAction::CloseProject;
  return action;
}

void show_view_control_bar(ViewControlBarContext& c) {
  std::optional<Command>* slot = c.slot;
  // Kept from the start, because centring moves the cursor up or down for each item; measuring
  // from the current position would add up the shifts.
  const float row_top = ImGui::GetCursorScreenPos().y;
  // Items are centred in the 24-point row: icons are 22 high, texts less.
  auto centre = [&](float item_height) {
    // Changes only the height, so it has to follow the SameLine that sets x. A 22-point icon is
    // placed 1 point below the row's top.
    ImGui::SetCursorScreenPos(
        {ImGui::GetCursorScreenPos().x, row_top + (kViewControlBarHeight - item_height) / 2});
  };
  auto next = [](float space) { ImGui::SameLine(0, space); };
  const float text_height = text_size(kBarTextSize, "1").y;
  // Must use the same 0.6 as the padding pushed next, and be worked out before the push, or the
  // factor would apply twice. With a padding of 3 and a text 11.5 high this gives 15.1.
  const float button_height = text_height + 2 * ImGui::GetStyle().FramePadding.y * 0.6f;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                      {ImGui::GetStyle().FramePadding.x, ImGui::GetStyle().FramePadding.y * 0.6f});

  ImGui::Dummy({6, 1});
  next(0);
  centre(text_height);
  label("1 : 100", kBarTextSize, shell_colour::kText);
  next(6);

  const bool three_d = c.view && is_3d(*c.view);
  const bool section = c.view && *c.view == ViewKind::SectionView;
  if ((three_d || section) && c.visual_style) {
    centre(button_height);
    const std::string text = "◩ " + std::string(tr(visual_style_label(*c.visual_style)));
    if (text_button(text, kBarTextSize, "visual_style")) ImGui::OpenPopup("visual_style_menu");
    if (ImGui::BeginPopup("visual_style_menu")) {
      view_bar_style_menu_body(*c.visual_style);
      ImGui::EndPopup();
    }
    next(4);
  }
  if (three_d) {
    centre(22);
    command_icon_button(Icon::SectionBox, tr("Границы 3D вида"),
                        Command::of(CommandId::ToggleSectionBox), slot);
    next(4);
    if (c.orthographic) {
      centre(button_height);
      const std::string_view text = *c.orthographic ? "Ортогональный" : "Перспективный";
      // The label was chosen before the flip, so the new projection's name appears on the next
      // frame.
      if (text_button(tr(text), kBarTextSize, "projection")) *c.orthographic = !*c.orthographic;
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr_text("Сменить проекцию"));
      next(4);
    }
  }
  // Ceiling plans are a kind of their own and do not get this button.
  if (c.view && *c.view == ViewKind::FloorPlan) {
    centre(22);
    command_icon_button(Icon::ThinLines, tr("Тонкие линии (TL)"), Command::of(CommandId::ThinLines),
                        slot);
    next(4);
  }
  centre(22);
  command_icon_button(Icon::Sun, tr("Солнце и энергоанализ модели"),
                      Command::of(CommandId::EnergyAnalysis), slot);
  next(4);
  centre(button_height);
  if (text_button(tr("Скрыть/изолировать"), kBarTextSize, "hide_isolate"))
    ImGui::OpenPopup("hide_isolate_menu");
  if (ImGui::BeginPopup("hide_isolate_menu")) {
    // The menu fills a local first, so that an open menu without a choice does not wipe a command
    // an earlier button left in the slot.
    std::optional<Command> chosen;
    view_bar_hide_menu_body(chosen);
    if (chosen && slot) *slot = chosen;
    ImGui::EndPopup();
  }
  next(6);
  if (c.view && c.temporarily_hidden > 0) {
    centre(text_height);
    label(tr_format("Временное скрытие: {0}", c.temporarily_hidden), kBarTextSize, kHiddenCount);
    next(6);
  }
  centre(22);
  command_icon_button(Icon::ZoomAll, tr("Показать всё (ZF)"), Command::of(CommandId::ZoomToFit),
                      slot);
  ImGui::PopStyleVar();
}

float show_status_indicators(StatusIndicatorsContext& c, float right) {
  const float row_top = ImGui::GetCursorScreenPos().y;
  const float row_height = std::max(ImGui::GetFrameHeight(), 18.0f);
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The left edge of what has been placed so far. With `right` at 1000, a count button 30 wide
  // starts at 970, the icon's slot at 952, and the gap leaves 946 for the next item.
  float x = right;
  // Places an item of `width` x `height` left of the last one.
  auto place = [&](float width, float height) {
    x -= width;
    ImGui::SetCursorScreenPos({x, row_top + (row_height - height) / 2});
  };
  auto text_button_width = [&](std::string_view text) {
    // Has to match the width the toolkit gives the button, text plus padding on both sides, since
    // the item is placed before it is drawn.
    return text_size(kBarTextSize, text).x + 2 * pad.x;
  };

  // 1. The selection count: opens the selection filter when something is selected.
  const std::string count = ":" + std::to_string(c.selected);
  place(text_button_width(count), ImGui::GetFrameHeight());
  // With nothing selected the count is still a button, but a click on it is ignored.
  if (text_button(count, kBarTextSize, "selection_count") && c.selected >= 1)
    c.open_selection_filter = true;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr_text("Фильтр выделения по категориям"));
  // 2. The selection icon, then 6 points of space.
  place(16 + 2, 16);
  paint_icon(*draw, ImGui::GetCursorScreenPos(),
             {ImGui::GetCursorScreenPos().x + 16, ImGui::GetCursorScreenPos().y + 16},
             Icon::Visibility, shell_colour::kIcon);
  x -= 6;
  // 3. The unit and the pinned count, with a model.
  if (c.model_open) {
    place(text_button_width(c.unit_mark), ImGui::GetFrameHeight());
    if (text_button(c.unit_mark, kBarTextSize, "unit")) c.open_units = true;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr_text("Единицы проекта (UN)"));
    x -= 6;
    if (c.pinned > 0) {
      const std::string pinned = std::to_string(c.pinned);
      const float w = text_size(11, pinned).x;
      // The icon, a gap of 3 and the number; the text below starts at 17 for that reason. Both are
      // only painted and take no clicks.
      place(14 + 3 + w, 14);
      const ImVec2 at = ImGui::GetCursorScreenPos();
      paint_icon(*draw, at, {at.x + 14, at.y + 14}, Icon::Pin, kSecondaryText);
      draw->AddText(ImGui::GetFont(), 11, {at.x + 17, at.y + (14 - text_size(11, pinned).y) / 2},
                    kSecondaryText, pinned.c_str());
      x -= 6;
    }
  }
  // 4. The main model box.
  {
    const std::string text(tr("Главная модель"));
    const ImVec2 s = text_size(kBarTextSize, text);
    // Short names still get a box of 140 + 12 = 152 points; longer ones widen it, with 6 points of
    // padding on each side.
    const float inner = std::max(140.0f, s.x);
    const float h = row_height - 2;
    place(inner + 12, h);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    draw->AddRectFilled(at, {at.x + inner + 12, at.y + h}, rgb(255, 255, 255));
    draw->AddRect(at, {at.x + inner + 12, at.y + h}, kOutline);
    draw->AddText(ImGui::GetFont(), kBarTextSize, {at.x + 6, at.y + (h - s.y) / 2}, kSecondaryText,
                  text.c_str());
    x -= 6;
  }
  // 5. Unsaved changes.
  if (c.model_open && c.revision != c.saved_revision) {
    // The revisions are unsigned, so the smaller is taken from the larger: saved 5 and current 3
    // count as 2 changes instead of wrapping round to a huge number.
    const std::uint64_t changes = c.revision > c.saved_revision ? c.revision - c.saved_revision
                                                                : c.saved_revision - c.revision;
    const std::string text = tr_format("● не сохранено: {0}", changes);
    const ImVec2 s = text_size(kBarTextSize, text);
    place(s.x, s.y);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    draw->AddText(ImGui::GetFont(), kBarTextSize, at, kUnsaved, text.c_str());
  }
  // Without the unsaved text this already includes the 6-point gap left of the model box.
  return x;
}

}  // namespace dorvek::commands
