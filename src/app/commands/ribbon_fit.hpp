#pragma once

// Fitting the ribbon into a narrow window, as a narrow Revit window does:
// panels that do not fit collapse, from the right, each into one button
// that opens the panel below it; tabs that do not fit move into a "»" menu
// at the end of the tab row, the active one always staying on the row.
// Pure layout arithmetic over widths in points, so that it is tested
// without drawing.

#include <cstddef>
#include <span>
#include <vector>

namespace dorvek::commands {

// Which panels collapse: `full[i]` is panel i's width drawn whole,
// `collapsed[i]` its width collapsed, `gap` the space between two panels,
// `available` the width of the row. The rightmost panels collapse first,
// one at a time, until the row fits or every panel but the first (the
// selection panel, which stays as it is) is collapsed; then those that fit
// the room a wider one left open again, from the left.
std::vector<bool> ribbon_panels_to_collapse(std::span<const float> full,
                                            std::span<const float> collapsed, float gap,
                                            float available);

// The tabs the row shows, in order, given each tab's width, the row's
// width and the width of the "»" button the others then need; all of them
// when they fit. The active tab is always among them: when it would not
// fit, it takes the place of the last tab that does.
std::vector<std::size_t> ribbon_tabs_shown(std::span<const float> widths, std::size_t active,
                                           float available, float overflow_button);

}  // namespace dorvek::commands
