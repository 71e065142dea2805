#pragma once

// The project browser's views, legend, schedules and sheets as plain rows,
// in the order the tree draws them. Each row names the header whose rows it
// belongs to: the browser draws a row only while that header is drawn open,
// so a node opened in this frame shows its rows in this frame. Keeping the
// rows apart from the drawing lets their order, ids, labels and search rule
// be checked without a window.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/app/services/view_ref.hpp"
#include "src/ui/icon.hpp"

namespace dorvek {

struct App;

// What a row does when the user acts on it.
enum class BrowserRowAction : std::uint8_t {
  None,               // a header: its box or a double click opens and closes it
  OpenOnClick,        // opens `view`
  OpenOnDoubleClick,  // opens `view` on a double click only (floor plans, elevations)
  OpenLegend,         // runs the model legend command
};

// The context menu a secondary click on the row opens.
enum class BrowserRowMenu : std::uint8_t { None, FloorPlan, SavedView, PrintLayouts };

struct BrowserViewRow {
  std::string id;      // node id ("views", "plan3", "native_sheet42", ...)
  std::string parent;  // the header whose rows these are; empty for top-level rows
  unsigned depth = 0;
  Icon icon = Icon::View3D;
  std::string label;
  bool expandable = false;
  bool selected = false;  // the active view's row; never a header
  BrowserRowAction action = BrowserRowAction::None;
  std::optional<ViewRef> view;
  BrowserRowMenu menu = BrowserRowMenu::None;
  // The level index of a floor plan row, for its menu.
  std::size_t level = 0;
};

// The rows from the Revit sheets found by a search to the print sheets,
// for `key` (the search text as `browser_search_key` makes it). Rows under
// a header are listed whether the header is open or not; rows that fail the
// search are left out, headers never.
std::vector<BrowserViewRow> browser_view_rows(const App& app, std::string_view key);

}  // namespace dorvek
