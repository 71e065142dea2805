#pragma once

// The bars around the views, drawn from plain inputs: the view tabs along
// the top of the view area, the placeholder when every view is closed, the
// control bar along its bottom, and the indicators at the right of the
// status bar. None acts while it draws: a click leaves a command or a
// request for the caller, who acts once the bar is drawn.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/app/commands/command.hpp"
#include "src/ui/icon.hpp"

namespace dorvek::commands {

// The kinds of views, numbered as the view tabs' keys are.
enum class ViewKind : std::uint8_t {
  FloorPlan = 0,
  CeilingPlan = 1,
  Default3d = 2,
  SavedView = 3,
  SectionView = 4,
  CategorySchedule = 5,
  ModelLegend = 6,
  Sheet = 7,
  NativeSheet = 8,
};

// ---- View tabs -------------------------------------------------------------

struct ViewTabEntry {
  std::string title;  // translated
  Icon icon = Icon::View3D;
};
// The tab icon of a view: plans 21, 3D views 20, sections 48, elevations
// (and section views the editor no longer has) 49, schedules 37, legends
// 50, sheets 38.
Icon view_tab_icon(ViewKind kind, bool is_section = false);

struct ViewTabStripResult {
  std::optional<std::size_t> clicked;  // a title: open that view
  std::optional<std::size_t> close;    // a close button: close that tab after the strip
};
ViewTabStripResult show_view_tab_strip(std::span<const ViewTabEntry> tabs, std::size_t active);

enum class AllViewsClosedAction : std::uint8_t { None, Open3dView, OpenFloorPlan, CloseProject };
// "Все виды закрыты" and its three buttons, in a view of `width` x `height`.
AllViewsClosedAction show_all_views_closed(float width, float height,
                                           std::string_view default_3d_title);

// ---- View control bar --------------------------------------------------------

inline constexpr float kViewControlBarHeight = 24;

struct ViewControlBarContext {
  std::optional<ViewKind> view;  // none: no view tab is active
  // The camera record of the active 3D or section view, when it has one.
  VisualStyle* visual_style = nullptr;
  bool* orthographic = nullptr;  // default and saved 3D views only
  std::size_t temporarily_hidden = 0;
  std::optional<Command>* slot = nullptr;
};
// Scale, visual style, section box, projection, thin lines, energy
// analysis, hide/isolate and zoom to fit, laid out left to right in the row
// the caller gives.
void show_view_control_bar(ViewControlBarContext& context);

// ---- Status bar indicators ---------------------------------------------------

struct StatusIndicatorsContext {
  bool model_open = false;
  std::size_t selected = 0;
  std::string_view unit_mark;  // translated: "мм", "см", "м", "фт"
  std::size_t pinned = 0;
  std::uint64_t revision = 0;
  std::uint64_t saved_revision = 0;
  bool open_selection_filter = false;  // out
  bool open_units = false;             // out
};
// Drawn right to left from the cursor's right edge `right` (the first
// indicator is the rightmost); returns the left edge of the group.
float show_status_indicators(StatusIndicatorsContext& context, float right);

}  // namespace dorvek::commands
