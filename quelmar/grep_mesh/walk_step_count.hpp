#pragma once

// The steps a range of walks on the pool took, told to the count every
// thread reads before it starts a walk. Told after every walk, the one word
// was written by every thread for every element; told only at a range's
// end, each thread could walk a whole range (a walk may take one element's
// budget) past the model's budget before the others saw it. Told once they
// reach one element's budget, a thread is past the cut by at most that and
// the walk it is in: about two walks per thread.

#include <atomic>
#include <cstdint>

namespace quelmar {

class WalkStepCount {
 public:
  // `tell_at`: the steps held back from `taken` at most, one element's
  // budget where the walks run.
  WalkStepCount(std::atomic<std::uint64_t>& taken, std::uint64_t tell_at)
      : taken_(taken), tell_at_(tell_at) {}
  ~WalkStepCount() { tell(); }
  WalkStepCount(const WalkStepCount&) = delete;
  WalkStepCount& operator=(const WalkStepCount&) = delete;

  // Whether the steps taken, this range's among them, are past `budget`.
  [[nodiscard]] bool past(std::uint64_t budget) const {
    return taken_.load(std::memory_order_relaxed) + held_ > budget;
  }
  void add(std::uint64_t steps) {
    held_ += steps;
    if (held_ >= tell_at_) tell();
  }

 private:
  void tell() {
    if (held_ != 0) taken_.fetch_add(held_, std::memory_order_relaxed);
    held_ = 0;
  }

  std::atomic<std::uint64_t>& taken_;
  std::uint64_t tell_at_;
  std::uint64_t held_ = 0;
};

}  // namespace quelmar
