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

}  // namespace
}  // namespace quelmar
