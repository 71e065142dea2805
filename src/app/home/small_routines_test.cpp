/*
 * Checks three small functions against fixed inputs: the wall-openings check, the search for the
 * end of the HTTP headers and the add-in ordering. Many of the cases sit right on a limit, where
 * swapping a strict comparison for a loose one would change the answer.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/app/home/addin_order.hpp"
#include "src/app/home/bridge_reply.hpp"
#include "src/app/home/wall_openings_check.hpp"

namespace dorvek {
namespace {

struct Opening {
  double from, to, bottom, top;
};

TEST(HasOpeningOutsideWallTest, OpeningsMustLieStrictlyInside) {
  const double nan = std::nan("");
  struct Case {
    Opening opening;
    bool outside;
  };
  const Case cases[] = {
      {{1, 2, 0, 2}, false},   // on the floor line is fine
      {{0, 2, 0, 2}, true},    // starting at the wall's start is not
      {{1, 2, 0.5, 3}, true},  // top at the wall height
      {{1, 5, 0, 2}, true},    // to at the wall length
      {{2, 1, 0, 2}, true},   {{1, 2, 2, 2}, true},   {{1, 2, -0.1, 2}, true},
      {{nan, 2, 0, 2}, true}, {{1, 2, 0, nan}, true},
  };
  for (const Case& c : cases) {
    std::vector<Opening> one = {c.opening};
    // The template argument is spelled out because a vector cannot deduce the span's element type.
    EXPECT_EQ(has_opening_outside_wall<Opening>(one, 5.0, 3.0), c.outside)
        << c.opening.from << " " << c.opening.to << " " << c.opening.bottom << " " << c.opening.top;
  }
  EXPECT_FALSE(has_opening_outside_wall<Opening>({}, 5.0, 3.0));
  // Only the second opening breaks the rule, so the loop has to go past a good one.
  std::vector<Opening> mixed = {{1, 2, 0, 2}, {0, 1, 0, 1}};
  EXPECT_TRUE(has_opening_outside_wall<Opening>(mixed, 5.0, 3.0));
}

TEST(BridgeReplyTest, HeaderEndIsTheFirstBlankLine) {
  auto bytes = [](std::string_view s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  // 15 bytes of status line, CR LF and 4 bytes of header put the blank line at 21; the later one
  // in the body is ignored.
  EXPECT_EQ(find_header_end(bytes("HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody\r\n\r\n")), 21u);
  EXPECT_EQ(find_header_end(bytes("HTTP/1.1 200 OK\n\nbody")), std::nullopt);
  EXPECT_EQ(find_header_end(bytes("\r\n\r")), std::nullopt);
  EXPECT_EQ(find_header_end(bytes("\r\n\r\n")), 0u);
}

TEST(AddinOrderTest, NumberedFirstLargestFirstThenNames) {
  std::vector<AddinOrderKey> list = {
      {std::nullopt, "beta"},
      {3, "x"},
      {std::nullopt, "Alpha"},
      {10, "y"},
      {3, "B"},
      {3, "a"},
      {std::nullopt, "alph"},
      {std::nullopt, "Ärger"},
  };
  std::stable_sort(list.begin(), list.end(), addin_entry_less);
  std::vector<std::string_view> names;
  for (const auto& e : list) names.push_back(e.name);
  // In UTF-8 the lower-cased "ä" starts with 0xC3, above every ASCII letter, so it sorts after
  // "beta".
  EXPECT_EQ(names,
            (std::vector<std::string_view>{"y", "a", "B", "x", "alph", "Alpha", "beta", "Ärger"}));
}

}  // namespace
}  // namespace dorvek
