#include "quelmar/base/counting_semaphore.hpp"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

using namespace std::chrono_literals;

// Takers come in bursts, each taking a unit once per burst and giving it
// straight back, as refinements take their places; a burst must end
// (a waiter left asleep with a unit free never would, once the others have
// gone on to wait for the next burst) and never hold more units than given.
struct BurstResult {
  bool every_burst_ended = true;
  int most_at_once = 0;
};

BurstResult run_bursts(std::ptrdiff_t units, int takers, int bursts) {
  CountingSemaphore semaphore(units);
  std::atomic<int> burst{0}, taken{0}, holding{0}, most{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < takers; ++t)
    threads.emplace_back([&] {
      for (int b = 1; b <= bursts; ++b) {
        while (burst.load() < b) {
          if (stop.load()) return;
          std::this_thread::yield();
        }
        semaphore.acquire();
        const int now = holding.fetch_add(1) + 1;
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        holding.fetch_sub(1);
        semaphore.release();
        taken.fetch_add(1);
      }
    });
  BurstResult result;
  for (int b = 1; b <= bursts && result.every_burst_ended; ++b) {
    burst.store(b);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (taken.load() < b * takers)
      if (std::chrono::steady_clock::now() > deadline) {
        result.every_burst_ended = false;
        break;
      } else {
        std::this_thread::yield();
      }
  }
  if (!result.every_burst_ended) {
    // Leave the stuck taker be: give it units enough to go on and end.
    stop.store(true);
    for (int t = 0; t < takers; ++t) semaphore.release();
    burst.store(bursts + 1);
  }
  for (std::thread& thread : threads) thread.join();
  result.most_at_once = most.load();
  return result;
}

TEST(CountingSemaphore, EveryTakerGetsItsTurnAndNoMoreHoldUnitsThanGiven) {
  struct Case {
    std::ptrdiff_t units;
    int takers;
  };
  for (const Case& c : {Case{1, 8}, Case{1, 2}, Case{3, 8}, Case{3, 3}}) {
    const BurstResult result = run_bursts(c.units, c.takers, 500);
    EXPECT_TRUE(result.every_burst_ended) << c.units << " units, " << c.takers << " takers";
    EXPECT_LE(result.most_at_once, c.units) << c.units << " units, " << c.takers << " takers";
    EXPECT_GE(result.most_at_once, 1);
  }
}

// A waiter is woken by the give that frees its unit, however long it slept.
TEST(CountingSemaphore, AGiveWakesAWaiter) {
  CountingSemaphore semaphore(0);
  std::atomic<bool> through{false};
  std::thread waiter([&] {
    semaphore.acquire();
    through.store(true);
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(through.load());
  semaphore.release();
  waiter.join();
  EXPECT_TRUE(through.load());
}

}  // namespace
}  // namespace quelmar
