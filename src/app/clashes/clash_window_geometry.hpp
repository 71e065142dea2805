#pragma once

// Where the clash window stands on the screen in its sizes that depend on
// the screen alone.

namespace dorvek {

// The phone layout's bottom sheet: 84 % of the available height, at most
// 660 points; its fixed height.
float clash_sheet_height(float available_height);

}  // namespace dorvek
