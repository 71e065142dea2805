#pragma once

// Totals the time spent in the stages of a long computation (the geometry
// code's face triangulation) in a fixed table of slots.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

namespace quelmar {

struct StageDuration {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;  // below 1,000,000,000

  friend bool operator==(const StageDuration&, const StageDuration&) = default;
};

using StageMark = std::optional<std::chrono::steady_clock::time_point>;

// With a mark set: adds the time since the mark to `slots[slot]` and moves
// the mark to now. Without a mark nothing changes; a slot outside the table
// adds nothing but still moves the mark.
void add_elapsed(std::span<StageDuration> slots, std::size_t slot, StageMark& mark);

// The addition itself, carrying nanoseconds into seconds.
void add_duration(StageDuration& total, std::chrono::nanoseconds elapsed);

}  // namespace quelmar
