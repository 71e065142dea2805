/*
 * Checks the percentage arithmetic, the rising-only rule and the swapping of receivers by
 * recording what a receiver is given. The installed state belongs to the thread and outlives a
 * test, so tests that install a receiver in this process put the earlier state back, the latest
 * swap undone first. Otherwise a later report could call a lambda whose captured vector is gone.
 */
#include "quelmar/container/progress.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

// Installs a receiver that records what it is given, and puts the previous
// state back at the end of the test.
class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = swap_progress_sink([this](std::uint8_t p) { seen_.push_back(p); });
  }
  // The installed lambda holds `this`, so it has to be replaced before the fixture is destroyed.
  void TearDown() override { set_progress_sink(std::move(saved_)); }

  std::vector<std::uint8_t> seen_;
  ProgressState saved_;
};

TEST_F(ProgressTest, OnlyRisingReportsReachTheReceiver) {
  report_progress(0);  // not greater than the starting 0
  // The comparison is strict: 5 passes, 3 and the second 5 are dropped, 6 passes.
  for (std::uint8_t p : {5, 3, 5, 6}) report_progress(p);
  EXPECT_EQ(seen_, (std::vector<std::uint8_t>{5, 6}));
}

TEST_F(ProgressTest, StageProgressMapsTheWeightedFractionOntoTheSharedScale) {
  struct Case {
    const char* what;
    std::uint64_t done, weight, total;
    double fraction;
    std::uint8_t percent;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The first row works out as (1.0 × 1 + 0) / 2 × 70 = 35, plus 12 gives 47. In the huge counters
  // row the weight of 0 cancels the fraction, leaving max / max = 1 and so 82.
  const Case cases[] = {
      {"half of the job finished", 0, 1, 2, 1.0, 47},
      {"nothing finished", 0, 1, 2, 0.0, 12},
      {"empty job: 0 / 0 counts as nothing done", 0, 0, 0, 0.0, 12},
      {"NaN fraction", 0, 1, 2, nan, 12},
      {"fraction below zero", 0, 1, 2, -3.0, 12},
      {"work past the total stays at the top of the band", 0, 1000, 1, 1.0, 82},
      {"+inf fraction stays at the top of the band", 0, 1, 1, inf, 82},
      {"-inf fraction clamps to 0", 0, 1, 1, -inf, 12},
      {"total 0 with work done: +inf", 5, 0, 0, 0.0, 82},
      {"huge counters", std::numeric_limits<std::uint64_t>::max(), 0,
       std::numeric_limits<std::uint64_t>::max(), 1e300, 82},
      {"whole job finished", 1, 1, 2, 1.0, 82},
  };
  // `percent_for` reads no thread state, so a row expecting 12 may follow one expecting 82.
  for (const auto& c : cases) {
    EXPECT_EQ(stage_progress(c.done, c.weight, c.total).percent_for(c.fraction), c.percent)
        << c.what;
  }
}

TEST_F(ProgressTest, StageProgressFollowsTheRisingRuleAndItsCountersAsTheyMove) {
  std::uint64_t done = 0, weight = 1, total = 2;
  // Holds pointers to the three locals, so the assignments below take effect without building it
  // again.
  const auto progress = stage_progress(done, weight, total);
  progress(1.0);  // 47
  // 0.5 / 2 × 70 = 17.5 is cut to 17 before 12 is added.
  progress(0.5);  // 29: lower, dropped
  done = 1;       // the next stage starts where the first ended
  progress(1.0);  // 82
  total = 0;
  progress(1.0);  // past the total: stays 82, not sent again
  EXPECT_EQ(seen_, (std::vector<std::uint8_t>{47, 82}));
}

TEST(Progress, WithoutAReceiverReportsGoNowhere) {
  std::vector<std::uint8_t> outer;
  ProgressState original = swap_progress_sink([&outer](std::uint8_t p) { outer.push_back(p); });
  ProgressState saved = swap_progress_sink({});
  // Swapping in `{}` leaves an optional that holds an empty function; only a state without a sink
  // makes reports return early, so this must come before the first one.
  set_progress_sink(ProgressState{});
  report_progress(50);
  std::uint64_t done = 0, weight = 1, total = 1;
  stage_progress(done, weight, total)(1.0);
  // Nothing was passed on, so nothing counts as reported either.
  ProgressState none = swap_progress_sink({});
  EXPECT_FALSE(none.sink.has_value());
  EXPECT_EQ(none.last, 0);
  set_progress_sink(std::move(saved));
  set_progress_sink(std::move(original));
  EXPECT_TRUE(outer.empty()) << "the receiver set aside heard nothing";
}

TEST(Progress, SwappingRestartsAtZeroAndPuttingBackRestoresTheSavedState) {
  std::vector<std::uint8_t> outer, inner;
  auto alive = std::make_shared<int>(0);
  ProgressState original = swap_progress_sink([&outer](std::uint8_t p) { outer.push_back(p); });
  report_progress(40);

  // The job's receiver owns a reference, so its destruction can be observed.
  ProgressState saved =
      swap_progress_sink([&inner, keep = alive](std::uint8_t p) { inner.push_back(p); });
  EXPECT_EQ(saved.last, 40);
  report_progress(10);  // the job's sequence starts at 0 again
  // One reference is `alive`, the other the copy inside the installed receiver.
  EXPECT_EQ(alive.use_count(), 2);
  set_progress_sink(std::move(saved));
  EXPECT_EQ(alive.use_count(), 1) << "the job's receiver is destroyed when put back";

  report_progress(30);  // below the restored 40
  report_progress(41);
  EXPECT_EQ(inner, (std::vector<std::uint8_t>{10}));
  EXPECT_EQ(outer, (std::vector<std::uint8_t>{40, 41}));
  set_progress_sink(std::move(original));
}

TEST(Progress, ReceiversBelongToTheirThread) {
  std::vector<std::uint8_t> seen;
  ProgressState saved = swap_progress_sink([&seen](std::uint8_t p) { seen.push_back(p); });
  // The new thread starts with no receiver and its own last value; were that value shared, 70
  // would block the 20 below.
  std::thread([] { report_progress(70); }).join();
  report_progress(20);
  set_progress_sink(std::move(saved));
  EXPECT_EQ(seen, (std::vector<std::uint8_t>{20}));
}

TEST(ProgressDeathTest, AReceiverThatReportsIsABug) {
  // The nested report fails on the entered flag, which is tested before the percentages are
  // compared. The statement runs in a child process, so its receiver never reaches this thread.
  EXPECT_DEATH(
      {
        swap_progress_sink([](std::uint8_t p) { report_progress(p + 1); });
        report_progress(1);
      },
      "progress reported from inside a progress receiver");
}

}  // namespace
}  // namespace quelmar
