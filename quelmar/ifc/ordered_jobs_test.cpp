// Ordered jobs run one at a time in the order they were added, whatever the
// thread count and however small the window, and all of them have run once
// `wait` returns: the conversion's own jobs write shared state on that
// promise.

#include "quelmar/ifc/ordered_jobs.hpp"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

namespace quelmar {
namespace {

TEST(OrderedJobs, RunInTheirOrderOneAtATimeAtAnyThreadCount) {
  for (const std::size_t threads : {1, 8})
    for (const std::size_t window : {1, 4, 1000}) {
      const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      std::vector<int> order;  // unguarded: two jobs at once would tear it
      std::atomic<int> running{0}, most_at_once{0};
      {
        OrderedJobs jobs(window);
        for (int i = 0; i < 300; ++i)
          jobs.add([&, i] {
            const int now = ++running;
            if (now > most_at_once) most_at_once = now;
            if (i % 50 == 0) std::this_thread::yield();
            order.push_back(i);
            --running;
          });
        jobs.wait();
        ASSERT_EQ(order.size(), 300u) << threads << " threads, window " << window;
        jobs.add([&] { order.push_back(300); });
      }  // the destructor waits too
      ASSERT_EQ(order.size(), 301u);
      for (int i = 0; i <= 300; ++i) ASSERT_EQ(order[static_cast<std::size_t>(i)], i);
      EXPECT_EQ(most_at_once, 1);
    }
}

// The bytes that jobs not yet started hold stay within the budget once `add`
// returns, a job past the budget alone having run by then: the conversion's
// chunks waiting there are what the budget bounds.
TEST(OrderedJobs, JobsWaitingHoldNoMoreThanTheBudget) {
  for (const std::size_t threads : {1, 8}) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    std::atomic<std::size_t> started_bytes{0}, started_jobs{0};
    std::size_t added_bytes = 0;
    constexpr std::size_t kBudget = 100, kLarge = 150;
    OrderedJobs jobs(1000, kBudget);
    for (std::size_t i = 0; i < 200; ++i) {
      const std::size_t bytes = i % 7 == 0 ? kLarge : 30;
      jobs.add(
          [&, bytes] {
            started_bytes += bytes;
            ++started_jobs;
          },
          bytes);
      added_bytes += bytes;
      // On more threads one job taken from the queue may not have counted
      // itself yet.
      const std::size_t slack = threads == 1 ? 0 : kLarge;
      EXPECT_LE(added_bytes - started_bytes, kBudget + slack) << threads << " threads, job " << i;
    }
    jobs.wait();
    EXPECT_EQ(started_jobs, 200u);
  }
}

}  // namespace
}  // namespace quelmar
