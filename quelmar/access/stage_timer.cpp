/*
 * Adds steady-clock intervals to totals kept as whole seconds and a nanosecond rest.
 */
#include "quelmar/access/stage_timer.hpp"

#include <algorithm>

namespace quelmar {

namespace {
constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;
}

void add_duration(StageDuration& total, std::chrono::nanoseconds elapsed) {
  // A negative interval counts as zero; cast directly, it would become a huge unsigned number.
  const auto nanos = static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed.count(), 0));
  const std::uint64_t sum = std::uint64_t{total.nanoseconds} + nanos % kNanosPerSecond;
  total.seconds += nanos / kNanosPerSecond + sum / kNanosPerSecond;
  total.nanoseconds = static_cast<std::uint32_t>(sum % kNanosPerSecond);
}

void add_elapsed(std::span<StageDuration> slots, std::size_t slot, StageMark& mark) {
  if (!mark) return;
  // Read once, so the next stage starts exactly where this one ends.
  const auto now = std::chrono::steady_clock::now();
  if (slot < slots.size()) add_duration(slots[slot], now - *mark);
  mark = now;
}

}  // namespace quelmar
