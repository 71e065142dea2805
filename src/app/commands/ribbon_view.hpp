#pragma once

// Drawing the ribbon: the tab strip and the row of panels of the active tab,
// each panel a row of buttons over a caption band. A click never acts while
// the ribbon draws: it leaves the command in a slot that the caller runs
// once the whole row is drawn, so at most one command runs per frame.

#include <cfloat>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "src/app/commands/command.hpp"
#include "src/app/commands/extra_ribbon_panels.hpp"
#include "src/app/commands/ribbon_layout.hpp"

namespace dorvek::commands {

// What a button row needs of the application object.
struct RibbonButtonsState {
  bool model_open = false;
  const Tool* tool = nullptr;  // the active plan tool
  ParametricFamilyKind placement_kind = ParametricFamilyKind::Component;
  std::optional<Command>* pending = nullptr;  // the click of this frame
};

// Whether a ribbon button of `command` reacts: with a model open, every
// command this build can run; without one only the few that need none.
bool ribbon_button_enabled(const Command& command, bool model_open);
// Whether it shows as the active one: the running tool (with its kind for
// rectangles and lines), or the running placement of its family kind.
bool ribbon_button_selected(const Command& command, const Tool& tool,
                            ParametricFamilyKind placement_kind);

// The fifteen tabs; the clicked one, if any. `contextual` names the
// selection on the "Изменить | {0}" tab. Tabs past `available` points go
// into a "»" menu at the row's end (`ribbon_tabs_shown`).
std::optional<RibbonTab> show_ribbon_tabs(RibbonTab active,
                                          std::optional<std::string_view> contextual,
                                          float available = FLT_MAX);

// The frame of one panel (inner margins 4 left and right, 1 top and bottom)
// with its separator line to the right.
void show_ribbon_panel(std::string_view caption, const std::function<void()>& body);
// A panel's contents in a row above its caption band.
void ribbon_panel_body(std::string_view caption, const std::function<void()>& contents);
void show_ribbon_buttons(std::span<const RibbonButton> buttons, RibbonButtonsState& state);

// The panels of `tab`; the command of the button clicked in this frame.
// `after_panel`: a panel stands before them on the same row. Panels past
// `available` points (from the row's window's left edge) collapse from the
// right, each into a button that opens it (`ribbon_panels_to_collapse`).
std::optional<Command> show_ribbon_row(RibbonTab tab, bool model_open, const Tool& tool,
                                       ParametricFamilyKind placement_kind,
                                       bool after_panel = false, float available = FLT_MAX);

// The whole strip under the top bar, drawn into [min, max] of the current
// window: the "Файл" button and the tab row, then the framed band of the
// active tab's panels, scrolling sideways when they are wider.
struct RibbonStripInput {
  RibbonTab tab = RibbonTab::Architecture;
  std::optional<std::string_view> contextual;
  bool model_open = false;
  const Tool* tool = nullptr;
  ParametricFamilyKind placement_kind = ParametricFamilyKind::Component;
  // Where the "План 2D" switch is kept; the panel shows on "Изменить" when
  // given.
  GuiMemory* gui_memory = nullptr;
  // The plug-in panels, shown on "Плагины" when given; the clicks land here.
  PluginPanelsState* plugin_panels = nullptr;
};
struct RibbonStripOutput {
  bool file_clicked = false;
  std::optional<RibbonTab> clicked_tab;
  std::optional<Command> command;
};
inline constexpr float kRibbonStripTabRowHeight = 24;
// Padding, tab row, the band's frame and margins, the panels (buttons 64,
// caption band 17, spacing and panel margins) and a thin scroll bar.
inline constexpr float kRibbonStripHeight = 130;
RibbonStripOutput show_ribbon_strip(const RibbonStripInput& input, float min_x, float min_y,
                                    float max_x, float max_y);
// Its two rows: the "Файл" button and the tab row from (min_x, min_y) to
// max_x; then the framed band of panels filling [min, max].
void ribbon_tab_row(const RibbonStripInput& input, RibbonStripOutput& out, float min_x, float min_y,
                    float max_x);
void ribbon_panel_row(const RibbonStripInput& input, RibbonStripOutput& out, float min_x,
                      float min_y, float max_x, float max_y);

// Screen rectangles of the buttons as they were drawn, in drawing order,
// for tests and screen checks (the button's text and its rectangle).
// A tab of the row, the "»" tab of those past it, a collapsed panel's button
// (under the panel's caption) or any other control.
enum class RibbonPlaceKind : std::uint8_t { Control, Tab, MoreTabs, CollapsedPanel };
struct RibbonButtonPlace {
  std::string text;
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  RibbonPlaceKind kind = RibbonPlaceKind::Control;
};
void set_ribbon_button_observer(std::function<void(const RibbonButtonPlace&)> observer);
// Tells the observer, if any, where the last item (a control of the band
// drawn outside `show_ribbon_buttons`) stands under `text`.
void report_ribbon_item_place(std::string_view text,
                              RibbonPlaceKind kind = RibbonPlaceKind::Control);

// How many times the band was drawn into its texture: a frame that changes
// nothing in the band must not draw it again.
int ribbon_band_redraws();
// Makes the next frame draw the band into its texture as if it had changed
// (the benchmark's measure of a redraw).
void forget_ribbon_band();

}  // namespace dorvek::commands
