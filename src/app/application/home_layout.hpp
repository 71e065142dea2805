#pragma once

// The sizes of the start card and the fixed lists of the start screens,
// apart from their drawing so that the rules can be checked without a
// window.

#include <array>
#include <cstdint>

namespace dorvek {

// The blank projects the start card creates with one click, in its order.
inline constexpr std::array<std::uint32_t, 2> kQuickCreateYears = {2026, 2023};

// The maker's community site the about block links to.
inline constexpr const char* kCommunityLinkUrl = "https://dorvek.org/community";

// The card's width for the view area's available width: 32 points less,
// kept within 240..360.
float start_card_width(float available_width);
// The gap above the card: 14 % of the available height within 18..120,
// on a 1/32-point grid.
float start_card_top_gap(float available_height);
// One quick-create button's width in a card of `card_width`: two side by
// side with the item spacing between, never under 100.
float quick_create_button_width(float card_width);

}  // namespace dorvek
