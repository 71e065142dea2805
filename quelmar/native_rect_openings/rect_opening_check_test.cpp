// Requests that cannot name an opening are refused before any byte is
// looked at; a sound request over bytes that are no project gets the
// opening error, not a reason of the check.

#include "quelmar/native_rect_openings/rect_opening_check.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace quelmar {
namespace {

TEST(RectOpeningRequest, InvalidIdentityOrDimensionsAreRefusedBeforeOpening) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  const RectOpeningRequest sound{1, 2, 3, 4, -0.5};
  struct Case {
    const char* name;
    std::int64_t wall;
    std::int64_t opening;
    RectOpeningRequest request;
  };
  const Case cases[] = {
      {"same ids", 7, 7, sound},
      {"wall id 0", 0, 7, sound},
      {"opening id -1", 7, -1, sound},
      {"width 0", 7, 8, {1, 2, 0, 4, 0}},
      {"negative height", 7, 8, {1, 2, 3, -4, 0}},
      {"x not a number", 7, 8, {nan, 2, 3, 4, 0}},
      {"infinite bottom", 7, 8, {1, 2, 3, 4, -inf}},
      {"infinite width", 7, 8, {1, 2, inf, 4, 0}},
  };
  const std::vector<std::uint8_t> junk(64, 0xAB);
  for (const Case& c : cases) {
    auto r = verify_native_rect_opening(junk, c.wall, c.opening, c.request);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().text(),
              fmt::format("opening {} on wall {}: invalid opening identity or requested dimensions",
                          c.opening, c.wall))
        << c.name;
  }
  // A negative bottom is a sound request: the bytes are looked at.
  auto r = verify_native_rect_opening(junk, 7, 8, sound);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text().find("invalid opening identity"), std::string::npos)
      << r.error().text();
}

}  // namespace
}  // namespace quelmar
