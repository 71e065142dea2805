#pragma once

// A counting semaphore on a mutex and a condition variable, for the few
// places where threads of the pool wait their turn. The standard library's
// (libstdc++ 12) can leave a waiter asleep while a unit is free: its wait
// reads the count once, spins trying to take a unit, then sleeps for as
// long as the count is still what it read. A unit taken by another thread
// during the spin and given back before the sleep leaves the count as it was
// read, and the give's wake-up came before anyone slept, so the waiter
// sleeps with the unit free until some later give wakes it. Where the
// waiter was the last refinement of an open (one place, every other thread
// idle), the open never ended.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace quelmar {

class CountingSemaphore {
 public:
  explicit CountingSemaphore(std::ptrdiff_t units) : free_(units) {}
  CountingSemaphore(const CountingSemaphore&) = delete;
  CountingSemaphore& operator=(const CountingSemaphore&) = delete;

  // Blocks until a unit is free and takes it.
  void acquire() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return free_ > 0; });
    --free_;
  }
  // Gives a unit back, waking one waiter: each waiter takes one unit.
  void release() {
    {
      const std::lock_guard lock(mutex_);
      ++free_;
    }
    freed_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  std::ptrdiff_t free_;
};

}  // namespace quelmar
