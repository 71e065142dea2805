// Bounded jobs all run once `wait` returns, at any thread count, and never
// more of them, nor more bytes, are under way than the window and the budget
// allow: the conversion's counts over a partition's pieces hold those
// pieces' bytes while they run.

#include "quelmar/ifc/bounded_jobs.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

namespace quelmar {
namespace {

TEST(BoundedJobs, EveryJobRunsWithinTheWindowAndTheBudget) {
  struct Case {
    std::size_t window, budget;
  };
  for (const std::size_t threads : {1, 8})
    for (const Case c : {Case{1, SIZE_MAX}, Case{3, SIZE_MAX}, Case{1000, 100}}) {
      const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      constexpr std::size_t kLarge = 150;
      std::atomic<std::size_t> ran{0}, running{0}, most_at_once{0};
      std::atomic<std::size_t> held{0}, most_held{0};
      {
        BoundedJobs jobs(c.window, c.budget);
        for (std::size_t i = 0; i < 300; ++i) {
          const std::size_t bytes = i % 7 == 0 ? kLarge : 30;
          jobs.add(
              [&, i, bytes] {
                const std::size_t now = ++running;
                for (std::size_t most = most_at_once; now > most;)
                  if (most_at_once.compare_exchange_weak(most, now)) break;
                const std::size_t bytes_now = held += bytes;
                for (std::size_t most = most_held; bytes_now > most;)
                  if (most_held.compare_exchange_weak(most, bytes_now)) break;
                // Long enough that jobs left unbounded would overlap.
                std::this_thread::sleep_for(std::chrono::microseconds(i % 3 == 0 ? 200 : 20));
                held -= bytes;
                --running;
                ++ran;
              },
              bytes);
        }
        jobs.wait();
        ASSERT_EQ(ran, 300u) << threads << " threads, window " << c.window;
        jobs.add([&] { ++ran; });
      }  // the destructor waits too
      EXPECT_EQ(ran, 301u);
      EXPECT_LE(most_at_once, threads == 1 ? 1 : c.window) << threads << " threads";
      // A job past the budget runs alone.
      if (c.budget != SIZE_MAX) {
        EXPECT_LE(most_held, std::max(c.budget, kLarge));
      }
    }
}

}  // namespace
}  // namespace quelmar
