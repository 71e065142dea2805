#pragma once

// The frame of every line of the properties palette: a label cell on the
// left, a value cell on the right, a dotted rule under them and a divider
// between; the collapsible section header that groups rows; and the plain
// rows of the active view and of the model's identification. Rows keep no
// state: they edit what the caller lends them or write into the caller's
// slots, which the caller empties before drawing and reads afterwards.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <imgui.h>

namespace dorvek {

inline constexpr float kPropertyRowHeight = 20;
inline constexpr float kPropertyMarkerWidth = 14;
inline constexpr float kPropertyLabelFontSize = 11.8f;

// The geometry of one row that `property_row` lays out, in screen points.
struct PropertyRowLayout {
  float left = 0, top = 0, right = 0, bottom = 0;
  float cell_right = 0;  // right edge of the cells (the marker column starts here)
  float split = 0;       // between label and value cell
  ImVec2 value_min{}, value_max{};
};
// Where the frame puts its cells for a row of that width: at least 40 wide,
// 14 to the right kept for the marker, the split at 47 % rounded.
PropertyRowLayout property_row_layout(float left, float top, float width, bool marker);

// The text colour of read-only values.
inline constexpr ImU32 kReadOnlyText = IM_COL32(138, 146, 154, 255);
inline constexpr ImU32 kRowText = IM_COL32(36, 51, 63, 255);
inline constexpr ImU32 kSecondaryText = IM_COL32(89, 105, 117, 255);

// Whoever wants to know where the rows are (a screen reader, the tests that
// drive the palette as a user does) hears each row's label and value cell as
// it is drawn; none by default.
using PropertyRowObserver =
    std::function<void(std::string_view label, ImVec2 value_min, ImVec2 value_max)>;
void set_property_row_observer(PropertyRowObserver observer);
// Tells the observer of a control outside the rows (the type line).
void notify_property_row_observer(std::string_view label, ImVec2 min, ImVec2 max);

// Draws one row and runs `value_cell` inside its value cell (cursor at the
// cell's left, item width the cell's, text greyed when read-only).
void property_row(std::string_view label, bool read_only, std::string_view tip, bool marker,
                  const std::function<void()>& value_cell);

// The header of a section; true when the section is open. A click toggles
// the title in `closed` (the new state shows from the next frame).
bool property_section_header(std::set<std::string>& closed, std::string_view title);

// A value cell's plain text (greyed in a read-only row), with a hover text.
void value_text(std::string_view text, std::string_view hover = {});

// The plain rows (no edit, no marker).
void text_value_row(std::string_view label, std::string_view value);
void static_value_row(std::string_view label, std::string_view tip, std::string_view value);
// A check box on a copy of `current`; true when it was clicked.
bool toggle_row(std::string_view label, bool current);

// The 3D view's visual style (0..3) and projection; the index the user
// picked this frame (the current one included), or none.
std::optional<std::uint8_t> visual_style_row(std::string_view label, std::uint8_t current);
std::optional<std::uint8_t> projection_row(std::string_view label, bool orthographic);

}  // namespace dorvek
