#include "src/ui/x11_button_times.hpp"

#include <gtest/gtest.h>

namespace dorvek {
namespace {

TEST(ServerClockTest, PlacesStampsByTheNearestOffsetSeen) {
  ServerClock clock;
  EXPECT_FALSE(clock.local_seconds(1000).has_value());
  // Read 0.3 s after it was made: the offset is taken as at most that.
  clock.observe(1000, 50.3);
  EXPECT_DOUBLE_EQ(*clock.local_seconds(1000), 50.3);
  // One read at once shows the first waited: 0.3 s less for every stamp.
  clock.observe(1500, 50.5);
  EXPECT_NEAR(*clock.local_seconds(1000), 50.0, 1e-9);
  // A stamp read late changes nothing; differences are the server's.
  clock.observe(2000, 60.0);
  EXPECT_NEAR(*clock.local_seconds(2000) - *clock.local_seconds(1880), 0.12, 1e-9);
}

TEST(ServerClockTest, CountsOnAcrossTheStampsWrap) {
  ServerClock clock;
  clock.observe(0xFFFFFF00u, 100.0);
  // 0x200 ms after the last stamp seen, and 0x100 ms before it.
  EXPECT_NEAR(*clock.local_seconds(0x00000100u) - 100.0, 0.512, 1e-9);
  EXPECT_NEAR(*clock.local_seconds(0xFFFFFE00u) - 100.0, -0.256, 1e-9);
  clock.observe(0x00000100u, 100.512);
  EXPECT_NEAR(*clock.local_seconds(0xFFFFFF00u), 100.0, 1e-9);
}

}  // namespace
}  // namespace dorvek
