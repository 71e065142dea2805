#pragma once

// An optional index into a list, held in one word: the largest value marks
// "none", which no list can reach as an index (a list of 2^64 - 1 items does
// not fit in memory). Where std::optional<std::uint64_t> takes two words for
// its flag: a building element's links hold six of these.
//
// Read and written as that optional is (has_value, `*`, value_or, reset,
// assignment of a value, of std::nullopt or of a std::optional), so that
// code written for one reads the other. A reader of outside bytes refuses
// an index above `kMaxIndex` before it assigns one: the mark, assigned,
// would read back as none.

#include <cstdint>
#include <limits>
#include <optional>

#include "quelmar/base/check.hpp"

namespace quelmar {

class OptionalIndex {
 public:
  static constexpr std::uint64_t kNoIndex = std::numeric_limits<std::uint64_t>::max();
  // The largest value held as an index, the bound a reader checks.
  static constexpr std::uint64_t kMaxIndex = kNoIndex - 1;

  // Whether `value` can be held as an index, not taken for none.
  static constexpr bool holds(std::uint64_t value) { return value != kNoIndex; }

  constexpr OptionalIndex() = default;
  constexpr OptionalIndex(std::nullopt_t) {
  }  // NOLINT(google-explicit-constructor): as std::optional
  constexpr OptionalIndex(std::uint64_t value)  // NOLINT(google-explicit-constructor)
      : value_(checked(value)) {}
  constexpr OptionalIndex(
      std::optional<std::uint64_t> value)  // NOLINT(google-explicit-constructor)
      : value_(value ? checked(*value) : kNoIndex) {}

  constexpr bool has_value() const { return value_ != kNoIndex; }
  constexpr explicit operator bool() const { return has_value(); }
  constexpr std::uint64_t operator*() const { return value_; }
  constexpr std::uint64_t value_or(std::uint64_t fallback) const {
    return has_value() ? value_ : fallback;
  }
  constexpr void reset() { value_ = kNoIndex; }
  constexpr std::uint64_t& emplace(std::uint64_t value) {
    value_ = checked(value);
    return value_;
  }
  // As the optional it stands for, for code that keeps or takes one.
  constexpr std::optional<std::uint64_t> optional() const {
    return has_value() ? std::optional<std::uint64_t>(value_) : std::nullopt;
  }
  constexpr operator std::optional<std::uint64_t>() const {  // NOLINT(google-explicit-constructor)
    return optional();
  }

  friend constexpr bool operator==(OptionalIndex, OptionalIndex) = default;
  friend constexpr bool operator==(OptionalIndex a, std::nullopt_t) { return !a.has_value(); }
  // Spelled out, as the optional's own comparisons would otherwise be picked
  // over the conversions: with an optional, two nones were unequal; with a
  // plain value, the mark of none was taken as an index and aborted, where
  // the optional just answers that none is no value.
  friend constexpr bool operator==(OptionalIndex a, const std::optional<std::uint64_t>& b) {
    return a.optional() == b;
  }
  friend constexpr bool operator==(OptionalIndex a, std::uint64_t b) {
    return a.has_value() && a.value_ == b;
  }

 private:
  // The mark of none is never taken as a value: that would lose the value
  // without a word. Readers of outside bytes refuse it first (`kMaxIndex`),
  // so that only code that slips gets here.
  static constexpr std::uint64_t checked(std::uint64_t value) {
    QUELMAR_CHECK(holds(value), "the mark of none taken as an index");
    return value;
  }

  std::uint64_t value_ = kNoIndex;
};

}  // namespace quelmar
