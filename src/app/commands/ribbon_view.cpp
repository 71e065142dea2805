/*
 * Draws the ribbon with Dear ImGui and hands clicks back as values instead of acting on them. The
 * strip draws the tab row first and then the band, where each panel's width is computed before
 * drawing to decide whether it appears whole or folded into a button. Clicks on command buttons
 * travel through a shared pending slot up to the strip's output. Between frames the code keeps a
 * place observer, the built panels of each tab and the band's texture, all in function-local
 * statics. The width formulas must agree with the margins and gaps used in drawing, or panels fold
 * at the wrong point.
 */
#include "src/app/commands/ribbon_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <imgui.h>

#include "src/app/commands/command_availability.hpp"
#include "src/app/commands/ribbon_fit.hpp"
#include "src/app/commands/ribbon_place_record.hpp"
#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"
#include "src/ui/item_labels.hpp"
#include "src/ui/region_texture.hpp"
#include "src/ui/shell_colours.hpp"
#include "src/ui/widgets.hpp"

namespace dorvek::commands {
namespace {

using shell_colour::rgb;

constexpr ImU32 kSeparator = rgb(197, 207, 214);
constexpr ImU32 kCaptionBand = rgb(233, 239, 243);
constexpr ImU32 kCaptionText = rgb(89, 105, 117);
constexpr float kCaptionSize = 11;
constexpr float kCaptionBandHeight = 17;
constexpr ImU32 kBandFill = rgb(247, 249, 250);
constexpr ImU32 kBandStroke = rgb(197, 207, 214);
constexpr ImU32 kFileFill = rgb(28, 92, 143);

// The single slot for a listener, returned by reference so that callers can test, set or clear it.
// An empty function means nobody listens.
std::function<void(const RibbonButtonPlace&)>& button_observer() {
  static std::function<void(const RibbonButtonPlace&)> observer;
  return observer;
}

// Measures without wrapping at the caption's own size, not the current font size. The explicit end
// pointer lets the view lack a terminating zero.
ImVec2 caption_size(std::string_view text) {
  return ImGui::GetFont()->CalcTextSizeA(kCaptionSize, FLT_MAX, 0, text.data(),
                                         text.data() + text.size());
}

// The panels of a tab as the current language names them. The layout is
// data that only the language changes, so a frame reads it from here rather
// than building and translating every label again.
const std::vector<RibbonPanel>& ribbon_of(RibbonTab tab) {
  struct Built {
    Language language;
    std::vector<RibbonPanel> panels;
  };
  // One slot per tab, indexed by the enum's value and filled on first use.
  static std::array<std::optional<Built>, kRibbonTabCount> built;
  std::optional<Built>& slot = built[static_cast<std::size_t>(tab)];
  const Language language = current_language();
  // Replacing the slot destroys the old panels, so a reference returned earlier must not be kept
  // across a language change.
  if (!slot || slot->language != language) slot = Built{language, build_ribbon(tab)};
  return slot->panels;
}

// The tab that opens the menu of the tabs the row has no room for.
constexpr std::string_view kMoreTabs = "  »  ";
// The button a collapsed panel shows, over the panel's caption.
constexpr std::string_view kCollapsedLabel = "▾";

// What `show_ribbon_panel` around `ribbon_panel_body` takes across: 4
// points each side, the wider of the button row (2 between buttons) and
// the caption with 6 points each side.
float panel_width(std::string_view caption, std::span<const RibbonButton> buttons) {
  // Buttons of 60 and 70 points make a row of 132. With a caption of 50 the panel takes 8 +
  // max(132, 62) = 140.
  float row = 0;
  for (std::size_t i = 0; i < buttons.size(); ++i)
    row += ribbon_large_button_width(buttons[i].text) + (i > 0 ? 2 : 0);
  return 8 + std::max(row, caption_size(caption).x + 12);
}

// The same sum as `panel_width` for a row holding just the arrow button, so a long caption can
// keep a folded panel wide.
float collapsed_panel_width(std::string_view caption) {
  return 8 + std::max(ribbon_large_button_width(kCollapsedLabel), caption_size(caption).x + 12);
}

}  // namespace

void set_ribbon_button_observer(std::function<void(const RibbonButtonPlace&)> observer) {
  button_observer() = std::move(observer);
}

// Reads the rectangle of ImGui's last item, so call it right after drawing the control and before
// submitting another one.
void report_ribbon_item_place(std::string_view text, RibbonPlaceKind kind) {
  if (!button_observer()) return;
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  button_observer()({std::string(text), min.x, min.y, max.x, max.y, kind});
}

bool ribbon_button_enabled(const Command& command, bool model_open) {
  // An unavailable command stays disabled whether or not a model is open.
  if (command_unavailable_reason(command)) return false;
  return model_open || command_runs_without_model(command);
}

bool ribbon_button_selected(const Command& command, const Tool& tool,
                            ParametricFamilyKind placement_kind) {
  // Tools are compared whole through `eq`, not by kind alone. Placement needs both the running
  // tool and the family kind to match, and other commands never show as selected.
  if (command.id == CommandId::Tool) return command.tool.eq(tool);
  if (command.id == CommandId::PlaceComponent)
    return tool.kind == ToolKind::PlaceInstance && placement_kind == command.family_kind();
  return false;
}

std::optional<RibbonTab> show_ribbon_tabs(RibbonTab active,
                                          std::optional<std::string_view> contextual,
                                          float available) {
  const std::span<const RibbonTabName> names = ribbon_tab_names();
  std::vector<std::string> titles;
  std::vector<float> widths;
  // One past the end stands for "active tab not in the list" until the loop finds it.
  std::size_t active_index = names.size();
  for (const RibbonTabName& entry : names) {
    const bool accent = entry.tab == RibbonTab::Modify && contextual.has_value();
    if (entry.tab == active) active_index = titles.size();
    titles.push_back(accent ? tr_format("Изменить | {0}", *contextual)
                            : std::string(tr(entry.name)));
    widths.push_back(ribbon_tab_width(titles.back()));
  }
  // The result holds indices into `names`, which also fit `titles` because both were filled in the
  // same order.
  const std::vector<std::size_t> shown =
      ribbon_tabs_shown(widths, active_index, available, ribbon_tab_width(kMoreTabs));
  std::optional<RibbonTab> clicked;
  for (std::size_t k = 0; k < shown.size(); ++k) {
    if (k > 0) ImGui::SameLine(0, 0);
    const RibbonTabName& entry = names[shown[k]];
    const bool accent = entry.tab == RibbonTab::Modify && contextual.has_value();
    if (ribbon_tab(titles[shown[k]], entry.tab == active, accent)) clicked = entry.tab;
    report_ribbon_item_place(titles[shown[k]], RibbonPlaceKind::Tab);
  }
  if (shown.size() == names.size()) return clicked;
  // The tabs the row has no room for, in a menu at its end.
  ImGui::SameLine(0, 0);
  // The popup is opened and begun at the same ID level, which ImGui needs to match the two calls.
  if (ribbon_tab(kMoreTabs, false, false)) ImGui::OpenPopup("ribbon_more_tabs");
  report_ribbon_item_place(kMoreTabs, RibbonPlaceKind::MoreTabs);
  if (ImGui::BeginPopup("ribbon_more_tabs")) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      // The menu lists just the tabs missing from the row, so no tab appears in both places.
      if (std::ranges::find(shown, i) != shown.end()) continue;
      if (ImGui::Selectable(titles[i].c_str(), names[i].tab == active)) clicked = names[i].tab;
      report_ribbon_item_place(titles[i], RibbonPlaceKind::Tab);
    }
    ImGui::EndPopup();
  }
  return clicked;
}

void show_ribbon_panel(std::string_view caption, const std::function<void()>& body) {
  // The caption scopes the IDs of the body's controls, so equal labels in differently named panels
  // do not clash.
  ImGui::PushID(caption.data(), caption.data() + caption.size());
  ImGui::BeginGroup();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos({start.x + 4, start.y + 1});
  ImGui::BeginGroup();
  body();
  ImGui::EndGroup();
  const ImVec2 inner_max = ImGui::GetItemRectMax();
  const ImVec2 max{inner_max.x + 4, inner_max.y + 1};
  // Goes back to the corner and covers the body plus its margins with one dummy, so the outer
  // group's size includes them. A body of 80 by 83 at start (100, 50) spans (104, 51) to (184,
  // 134), and the dummy is 88 by 85.
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy({max.x - start.x, max.y - start.y});
  ImGui::EndGroup();
  ImGui::PopID();
  // The half point centres a one-point line on a pixel. For a right edge of 188 it gives 190.5,
  // the middle of the 5-point gap to the next panel. The line goes straight to the draw list and
  // takes no layout space.
  const float x = std::round(max.x + 2) + 0.5f;
  ImGui::GetWindowDrawList()->AddLine({x, start.y + 3}, {x, max.y - 3}, kSeparator, 1);
}

void ribbon_panel_body(std::string_view caption, const std::function<void()>& contents) {
  // The vertical spacing of 2 separates the button row from the caption band.
  // `show_collapsed_panel` counts on it when it places its popup.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 2});
  ImGui::BeginGroup();
  ImGui::BeginGroup();
  contents();
  ImGui::EndGroup();
  // These rectangles belong to the inner group just ended, so they must be read before the dummy
  // becomes the last item.
  const ImVec2 row_min = ImGui::GetItemRectMin();
  const ImVec2 row_max = ImGui::GetItemRectMax();
  const float row_width = row_max.x - row_min.x;
  const float text_width = caption_size(caption).x;
  const float band_width = std::max(row_width, text_width + 12);
  const ImVec2 band_min = ImGui::GetCursorScreenPos();
  // Reserves the band's space in the layout. The fill and caption are painted over it afterwards
  // through the draw list.
  ImGui::Dummy({band_width, kCaptionBandHeight});
  ImGui::EndGroup();
  ImGui::PopStyleVar();

  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 band_max{band_min.x + band_width, band_min.y + kCaptionBandHeight};
  draw->AddRectFilled(band_min, band_max, kCaptionBand, 2);
  const ImVec2 text = caption_size(caption);
  // Centres the caption on whole points: in a band of 132 a caption of 50 starts 41 points in.
  draw->AddText(ImGui::GetFont(), kCaptionSize,
                {std::round(band_min.x + (band_width - text.x) / 2),
                 std::round(band_min.y + (kCaptionBandHeight - text.y) / 2)},
                kCaptionText, caption.data(), caption.data() + caption.size());
}

void show_ribbon_buttons(std::span<const RibbonButton> buttons, RibbonButtonsState& state) {
  // The horizontal spacing of 2 is the gap that `panel_width` adds between buttons, so change both
  // together.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {2, ImGui::GetStyle().ItemSpacing.y});
  static const Tool kNoTool;
  // Without an active tool a default one stands in, static so that the reference stays valid.
  const Tool& tool = state.tool ? *state.tool : kNoTool;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const RibbonButton& button = buttons[i];
    if (i > 0) ImGui::SameLine();
    // The index keeps the IDs apart when two buttons carry the same text.
    ImGui::PushID(static_cast<int>(i));
    const bool enabled = ribbon_button_enabled(button.command, state.model_open);
    const bool selected = ribbon_button_selected(button.command, tool, state.placement_kind);
    const bool clicked =
        ribbon_large_button(button.icon, button.text, enabled, selected, {}, kBandFill);
    // The tooltip (with why a greyed button cannot run) is made only for
    // the button under the pointer.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("%s", command_button_tooltip(button.command).c_str());
    ImGui::PopID();
    if (button_observer()) {
      const ImVec2 min = ImGui::GetItemRectMin();
      const ImVec2 max = ImGui::GetItemRectMax();
      // The kind is left out and so takes its default, `Control`.
      button_observer()({button.text, min.x, min.y, max.x, max.y});
    }
    // The slot is shared by the panels of the row, so a later click in the same frame would
    // overwrite an earlier one. With no slot the click is dropped.
    if (clicked && state.pending) *state.pending = button.command;
  }
  ImGui::PopStyleVar();
}

namespace {

// A panel the row has no room for: one button, with the panel's first icon
// over its caption, that opens the whole panel just below it, as a narrow
// Revit window shows it. A command clicked there closes it.
void show_collapsed_panel(const RibbonPanel& panel, RibbonButtonsState& state) {
  // A panel without buttons has no first icon to borrow.
  const Icon icon = panel.buttons.empty() ? Icon::Select : panel.buttons.front().icon;
  // The click and position are carried out of the lambdas because the popup is handled outside the
  // panel's ID scope. Opened inside it, the popup would get a different ID from the one begun
  // below.
  bool open = false;
  ImVec2 below{};
  show_ribbon_panel(panel.title, [&] {
    ribbon_panel_body(panel.title, [&] {
      open = ribbon_large_button(icon, kCollapsedLabel, true, false, panel.title, kBandFill);
      // From the button's bottom, 2 of spacing, 17 of caption band and 1 of margin make 20, which
      // puts the popup at the panel's lower edge.
      below = {ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y + 20};
      report_ribbon_item_place(panel.title, RibbonPlaceKind::CollapsedPanel);
    });
  });
  if (open) ImGui::OpenPopup("collapsed_panel");
  // Applied when the popup appears, not on each frame it stays open.
  ImGui::SetNextWindowPos(below, ImGuiCond_Appearing);
  // The band's own fill, which the buttons' icon tiles are drawn on.
  ImGui::PushStyleColor(ImGuiCol_PopupBg, kBandFill);
  const bool shown = ImGui::BeginPopup("collapsed_panel");
  // The background colour is taken when the popup begins, so it is popped at once, ahead of the
  // early return. Tooltips shown from inside the popup keep their usual colour.
  ImGui::PopStyleColor();
  if (!shown) return;
  // Remembers whether an earlier panel already filled the slot, so that a click elsewhere in the
  // row does not close this popup.
  const bool before = state.pending && state.pending->has_value();
  show_ribbon_panel(panel.title, [&] {
    ribbon_panel_body(panel.title, [&] { show_ribbon_buttons(panel.buttons, state); });
  });
  if (!before && state.pending && state.pending->has_value()) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

RegionTexture& band_texture() {
  static RegionTexture texture;
  return texture;
}
}  // namespace

int ribbon_band_redraws() { return band_texture().redraws(); }

void forget_ribbon_band() { band_texture().forget(); }

std::optional<Command> show_ribbon_row(RibbonTab tab, bool model_open, const Tool& tool,
                                       ParametricFamilyKind placement_kind, bool after_panel,
                                       float available) {
  std::optional<Command> pending;
  const std::vector<RibbonPanel>& panels = ribbon_of(tab);
  // The state points at the local `pending`, so it must not outlive this call.
  RibbonButtonsState state{model_open, &tool, placement_kind, &pending};
  std::vector<float> full, collapsed;
  // Both widths are worked out for each panel up front, since folding depends on the whole row and
  // not on one panel at a time.
  for (const RibbonPanel& panel : panels) {
    full.push_back(panel_width(panel.title, panel.buttons));
    collapsed.push_back(collapsed_panel_width(panel.title));
  }
  // Past the panel before the row, if any, and the gap after it.
  const float room =
      available - (after_panel ? ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + 5 : 0);
  // The 5 is the same gap that `SameLine` leaves between panels below. The room beforehand relies
  // on the preceding panel still being the last item: if it ends at 154 in a window starting at 4,
  // 1000 available points leave 1000 - 155 = 845.
  const std::vector<bool> folded = ribbon_panels_to_collapse(full, collapsed, 5, room);
  // The buttons' icons gather in a channel of their own (see
  // `ribbon_large_button`), merged above the rest once the row is drawn.
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->ChannelsSplit(2);
  for (std::size_t i = 0; i < panels.size(); ++i) {
    if (i > 0 || after_panel) ImGui::SameLine(0, 5);
    // Makes the popup name "collapsed_panel" distinct for each panel of the row.
    ImGui::PushID(static_cast<int>(i));
    const RibbonPanel& panel = panels[i];
    if (folded[i]) {
      show_collapsed_panel(panel, state);
    } else {
      show_ribbon_panel(panel.title, [&] {
        ribbon_panel_body(panel.title, [&] { show_ribbon_buttons(panel.buttons, state); });
      });
    }
    ImGui::PopID();
  }
  draw->ChannelsMerge();
  return pending;
}

void ribbon_tab_row(const RibbonStripInput& input, RibbonStripOutput& out, float min_x, float min_y,
                    float max_x) {
  ImGui::SetCursorScreenPos({min_x, min_y});
  // Stays pushed until the end of the function, so the items of the row add no spacing of their
  // own.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  ImGui::PushStyleColor(ImGuiCol_Button, kFileFill);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, rgb(36, 108, 165));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, rgb(22, 78, 122));
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32_WHITE);
  const std::string file_caption(tr("   Файл   "));
  out.file_clicked = ImGui::Button(file_caption.c_str(), {0, kRibbonStripTabRowHeight});
  // Named without the padding that widens the button.
  const std::size_t first = file_caption.find_first_not_of(' ');
  // The offsets are bytes. In the untranslated caption the word starts at 3 and its last byte is
  // 10, giving a length of 8. A caption of spaces alone is passed whole.
  describe_item(first == std::string::npos
                    ? std::string_view(file_caption)
                    : std::string_view(file_caption)
                          .substr(first, file_caption.find_last_not_of(' ') - first + 1));
  ImGui::PopStyleColor(4);
  ImGui::SameLine(0, 4);
  ImGui::BeginChild("ribbon_tabs",
                    {max_x - ImGui::GetCursorScreenPos().x - 4, kRibbonStripTabRowHeight}, false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
  // Measured inside the child, so the width left of it, taken by the file button, is already
  // excluded.
  out.clicked_tab = show_ribbon_tabs(input.tab, input.contextual, ImGui::GetContentRegionAvail().x);
  ImGui::EndChild();
  ImGui::PopStyleVar();
}

void ribbon_panel_row(const RibbonStripInput& input, RibbonStripOutput& out, float min_x,
                      float min_y, float max_x, float max_y) {
  static const Tool kNoTool;
  const ImVec2 band_min{min_x, min_y};
  const ImVec2 band_max{max_x, max_y};
  // Taken before the child begins, because inside it the same call returns the child's own list.
  // The band's frame and, later, its texture go into this outer list.
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(band_min, band_max, kBandFill);
  draw->AddRect(band_min, band_max, kBandStroke);
  ImGui::SetCursorScreenPos({band_min.x + 4, band_min.y + 3});
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 6);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::BeginChild("ribbon", {band_max.x - band_min.x - 8, band_max.y - band_min.y - 4}, false,
                    ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground);
  const bool plan_panel = input.tab == RibbonTab::Modify && input.gui_memory;
  // Must come directly before the row, which reads the last item's right edge to learn how much
  // room is left.
  if (plan_panel) show_plan_2d_panel(*input.gui_memory);
  out.command = show_ribbon_row(input.tab, input.model_open, input.tool ? *input.tool : kNoTool,
                                input.placement_kind, plan_panel, ImGui::GetContentRegionAvail().x);
  // Drawn after folding was decided, so the plug-in panels do not count towards it. The child's
  // horizontal scroll bar reaches whatever runs past the edge.
  if (input.tab == RibbonTab::Plugins && input.plugin_panels)
    show_plugin_panels(*input.plugin_panels);
  // The list, position and size describe the current window, so they must be read before
  // `EndChild` returns to the outer one.
  ImDrawList* band = ImGui::GetWindowDrawList();
  const ImVec2 child_min = ImGui::GetWindowPos();
  const ImVec2 child_size = ImGui::GetWindowSize();
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  // The band's pictograms are most of the frame's triangles: shown from a
  // texture that is drawn again only when the band changes.
  band_texture().replace(*band, *draw, child_min,
                         {child_min.x + child_size.x, child_min.y + child_size.y}, kBandFill);
}

RibbonStripOutput show_ribbon_strip(const RibbonStripInput& input, float min_x, float min_y,
                                    float max_x, float max_y) {
  RibbonStripOutput out;
  // A screen check's record of the places, unless a test already listens.
  std::vector<RibbonButtonPlace> recorded;
  // Decided once, so that the observer removed at the end is the one installed here and never a
  // caller's.
  const bool record = ribbon_places_recording() && !button_observer();
  if (record)
    button_observer() = [&](const RibbonButtonPlace& place) { recorded.push_back(place); };
  ribbon_tab_row(input, out, min_x + 4, min_y + 2, max_x);
  // The band starts 2 + 24 = 26 points below the top. In a strip of 130 it runs from 26 to 128,
  // 102 points high.
  ribbon_panel_row(input, out, min_x + 4, min_y + 2 + kRibbonStripTabRowHeight, max_x - 4,
                   max_y - 2);
  if (record) {
    // The listener refers to the local `recorded`, so it must be gone before this function
    // returns.
    button_observer() = nullptr;
    record_ribbon_places(recorded);
  }
  return out;
}

}  // namespace dorvek::commands
