// The count the pool's walks stop at: a thread is never past the model's
// budget by more than about two walks, however long its range.
#include "quelmar/grep_mesh/walk_step_count.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/grep_mesh/instance_resolution.hpp"

namespace quelmar {
namespace {

// Each walk takes one element's whole budget, as on a fan-out graph, and
// the ranges are as long as the pool's (16 walks). Counted only at a
// range's end, one thread alone walked its whole range past a budget of
// one walk, and eight threads eight ranges at once.
TEST(WalkStepCount, ThreadsWalkAtMostAboutTwoWalksPastTheBudget) {
  constexpr std::uint64_t kWalk = kInstanceStepsPerElement;
  struct Case {
    const char* what;
    int threads;
    std::uint64_t budget;
  };
  for (const Case c : {Case{"one thread, a budget of one walk", 1, kWalk},
                       Case{"eight threads, a budget of one walk", 8, kWalk},
                       Case{"eight threads, a budget of ten walks", 8, 10 * kWalk}}) {
    std::atomic<std::uint64_t> taken{0};
    std::atomic<std::uint64_t> walked{0};
    tbb::task_arena(c.threads).execute([&] {
      tbb::parallel_for(tbb::blocked_range<int>(0, 1024, 16),
                        [&](const tbb::blocked_range<int>& range) {
                          WalkStepCount steps(taken, kInstanceStepsPerElement);
                          for (int k = range.begin(); k != range.end(); ++k) {
                            if (steps.past(c.budget)) break;
                            // A walk takes a while, so that the threads' ranges overlap.
                            std::this_thread::sleep_for(std::chrono::microseconds(200));
                            walked.fetch_add(kWalk, std::memory_order_relaxed);
                            steps.add(kWalk);
                          }
                        });
    });
    // Every step walked reaches the count once the ranges are done.
    EXPECT_EQ(taken.load(), walked.load()) << c.what;
    EXPECT_GT(walked.load(), c.budget) << c.what;
    EXPECT_LE(walked.load(), c.budget + 2 * kWalk * static_cast<std::uint64_t>(c.threads))
        << c.what;
  }
}

// Walks smaller than the point it tells at are held back and told at the
// range's end, not lost.
TEST(WalkStepCount, StepsBelowThePointItTellsAtReachTheCountAtTheEnd) {
  std::atomic<std::uint64_t> taken{0};
  {
    WalkStepCount steps(taken, 100);
    steps.add(30);
    steps.add(30);
    EXPECT_EQ(taken.load(), 0u);
    EXPECT_TRUE(steps.past(59));
    EXPECT_FALSE(steps.past(60));
    steps.add(45);
    EXPECT_EQ(taken.load(), 105u);
    steps.add(7);
  }
  EXPECT_EQ(taken.load(), 112u);
}

}  // namespace
}  // namespace quelmar
