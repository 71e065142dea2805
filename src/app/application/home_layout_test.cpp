#include "src/app/application/home_layout.hpp"

#include <gtest/gtest.h>

namespace dorvek {
namespace {

TEST(HomeLayout, CardSizesFollowTheAvailableRoom) {
  struct Case {
    const char* what;
    float available;
    float width, gap;
  };
  const Case cases[] = {
      {"narrow: the card keeps its least width, the gap its least", 100, 240, 18},
      {"a phone's width", 200, 240, 28},
      {"between the bounds: 32 points less", 300, 268, 42},
      {"half way up the gap's range", 500, 360, 70},
      {"wide and tall: both at their most", 2000, 360, 120},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(start_card_width(c.available), c.width) << c.what;
    EXPECT_FLOAT_EQ(start_card_top_gap(c.available), c.gap) << c.what;
  }
  // 14 % of 333 is 46.62: the gap lies on the 1/32-point grid.
  EXPECT_FLOAT_EQ(start_card_top_gap(333), 46.625f);
}

TEST(HomeLayout, QuickCreateButtonsShareTheCardAndComeNewestFirst) {
  EXPECT_FLOAT_EQ(quick_create_button_width(240), 116);
  EXPECT_FLOAT_EQ(quick_create_button_width(360), 176);
  // The least width binds only on cards narrower than the card ever is.
  EXPECT_FLOAT_EQ(quick_create_button_width(150), 100);
  EXPECT_EQ(kQuickCreateYears[0], 2026u);
  EXPECT_EQ(kQuickCreateYears[1], 2023u);
}

}  // namespace
}  // namespace dorvek
