// The phone sheet's fixed height at the screen heights a phone meets, on
// both sides of where the 660-point cap takes over (660 / 0.84 = 785.7).

#include "src/app/clashes/clash_window_geometry.hpp"

#include <gtest/gtest.h>

namespace dorvek {
namespace {

TEST(ClashWindowGeometry, ThePhoneSheetTakesMostOfTheHeightUpTo660Points) {
  struct Case {
    float available;
    float height;
  };
  const Case cases[] = {{0, 0},        {-20, 0},   {400, 336},  {760, 638.4f},
                        {785, 659.4f}, {786, 660}, {1200, 660}, {20000, 660}};
  for (const Case& c : cases)
    EXPECT_NEAR(clash_sheet_height(c.available), c.height, 1e-3) << c.available;
}

}  // namespace
}  // namespace dorvek
