/*
 * Checks the carry arithmetic with fixed durations, and the mark handling against the real clock
 * with bounds instead of exact times.
 */
#include "quelmar/access/stage_timer.hpp"

#include <array>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

TEST(StageTimer, NanosecondsCarryIntoSeconds) {
  StageDuration d{1, 999'999'000};
  add_duration(d, std::chrono::nanoseconds(2'000));
  EXPECT_EQ(d, (StageDuration{2, 1'000}));
  // The rests 1,000 and 999,999,000 make exactly one second, so 2 + 3 + 1 gives 6 with nothing
  // left over.
  add_duration(d, std::chrono::seconds(3) + std::chrono::nanoseconds(999'999'000));
  EXPECT_EQ(d, (StageDuration{6, 0}));
}

TEST(StageTimer, AddsOnlyWithAMark) {
  std::array<StageDuration, 2> slots{};
  StageMark mark;
  add_elapsed(slots, 0, mark);
  EXPECT_FALSE(mark);
  EXPECT_EQ(slots[0], StageDuration{});

  // Setting the mark back two seconds gives a known least duration without sleeping.
  const auto start = std::chrono::steady_clock::now() - std::chrono::seconds(2);
  mark = start;
  add_elapsed(slots, 1, mark);
  EXPECT_GE(slots[1].seconds, 2u);
  EXPECT_LT(slots[1].nanoseconds, 1'000'000'000u);
  ASSERT_TRUE(mark);
  EXPECT_GT(*mark, start);
  mark = start;
  add_elapsed(slots, 7, mark);  // no such slot: nothing added, the mark moves
  EXPECT_EQ(slots[0], StageDuration{});
  EXPECT_GT(*mark, start);
}

}  // namespace
}  // namespace quelmar
