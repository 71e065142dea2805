// The ribbon in a narrow window: which panels collapse and which tabs stay
// on the row.

#include "src/app/commands/ribbon_fit.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace dorvek::commands {
namespace {

// The widths are chosen so that the second pass shows. At 520 the row starts at 975, and
// collapsing panels 3, 2 and 1 brings it to 765, 635 and then 315. Reopening panel 1 would need
// 635, panel 2 fits at 445, and panel 3 would need 655, so panels 1 and 3 stay collapsed.
TEST(RibbonFit, PanelsCollapseFromTheRightUntilTheRowFits) {
  const std::vector<float> full{60, 400, 200, 300}, folded{60, 80, 70, 90};
  struct Case {
    const char* what;
    float available;
    std::vector<bool> collapsed;
  };
  // Whole: 60 + 400 + 200 + 300 + 3 × 5 = 975.
  const Case cases[] = {
      {"room for all", 975, {false, false, false, false}},
      {"a point short: the last one goes", 974, {false, false, false, true}},
      {"the last two", 700, {false, false, true, true}},
      {"all but the selection panel", 300, {false, true, true, true}},
      {"a narrower panel opens again beside a wide collapsed one", 520,
       {false, true, false, true}},
      {"no room at all: the selection panel stays", 10, {false, true, true, true}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ribbon_panels_to_collapse(full, folded, 5, c.available), c.collapsed) << c.what;
  // A panel no narrower collapsed stays whole, and the next one goes.
  EXPECT_EQ(ribbon_panels_to_collapse(std::vector<float>{60, 300, 50},
                                      std::vector<float>{60, 80, 70}, 5, 300),
            (std::vector<bool>{false, true, false}));
}

TEST(RibbonFit, TabsPastTheRowGoToTheMenuButTheActiveOneStays) {
  const std::vector<float> widths{50, 100, 100, 100, 100};  // 450
  struct Case {
    const char* what;
    std::size_t active;
    float available;
    std::vector<std::size_t> shown;
  };
  // The button's 20 points come off the row as soon as the tabs do not all fit. At 200 the room is
  // 180, which holds tabs 0 and 1 (150). Active tab 4 would make 250, so tab 1 leaves and 50 + 100
  // fits, giving {0, 4}.
  const Case cases[] = {
      {"all fit", 0, 450, {0, 1, 2, 3, 4}},
      {"the last two go, with room for the menu", 1, 300, {0, 1, 2}},
      {"an active tab past the row takes the last place", 4, 300, {0, 1, 4}},
      {"a wide active tab takes as many places as it needs", 4, 200, {0, 4}},
      {"no room but for the active tab", 3, 120, {3}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ribbon_tabs_shown(widths, c.active, c.available, 20), c.shown) << c.what;
}

}  // namespace
}  // namespace dorvek::commands
