#pragma once

// An optional value held in one word: one value of the type, the mark, stands
// for none. A std::optional of a word is two (its flag padded to the word's
// alignment), and the holders of these keep many: an element's level and
// type, a building element's six links.
//
// It reads as the std::optional it stands for: `has_value`, `*`, `->`,
// `value`, `value_or`, `reset`, `emplace`, assignment of a value, of
// std::nullopt or of a std::optional; it compares with a value, another of
// its kind, a std::optional and std::nullopt as that optional does (two nones
// equal, none before every value, none equal to no value, the mark among
// them), and converts to a std::optional where one is taken. Reading the
// value of none aborts (a std::optional's would be undefined).
//
// The one way it differs is the mark given as a value, which a std::optional
// would hold. What happens then is the holder's choice (`MarkGiven`):
// - `ReadsAsNone`: the mark is a value no source gives, so given it is
//   simply none, as a reader takes an out-of-range id for no id.
// - `Aborts`: the mark is a value a source could give, so readers of
//   outside bytes refuse it first (`holds`), and code that slips stops
//   loudly rather than lose the value without a word.

#include <compare>
#include <limits>
#include <optional>
#include <type_traits>

#include "quelmar/base/check.hpp"

namespace quelmar {

enum class MarkGiven { ReadsAsNone, Aborts };

// A holder's own names for its mark and bounds, where its readers check
// against them (an index's `kMaxIndex`): a base with static members only, so
// the word stays one word, and the type stays the template itself, whose
// comparisons take it as it is, where a class derived from the template
// would lose them to std::optional's (the derived class to convert).
struct NoMarkNames {};

template <class T, T kMark, MarkGiven kGiven, class Names = NoMarkNames>
class MarkedOptional : public Names {
  static_assert(std::is_integral_v<T>, "the mark is one value of a word");

 public:
  using value_type = T;
  static constexpr T kNone = kMark;

  // Whether `value` is held as a value, not taken for none.
  static constexpr bool holds(T value) noexcept { return value != kNone; }

  constexpr MarkedOptional() noexcept = default;
  constexpr MarkedOptional(std::nullopt_t) noexcept {}  // NOLINT(google-explicit-constructor)
  // Implicit, as a std::optional is made from its value or from another.
  constexpr MarkedOptional(T value) : value_(given(value)) {}  // NOLINT
  constexpr MarkedOptional(const std::optional<T>& value)      // NOLINT
      : value_(value ? given(*value) : kNone) {}

  constexpr bool has_value() const noexcept { return holds(value_); }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  constexpr const T& operator*() const { return held(); }
  // Written through only where the mark given reads as none: a mark
  // written here could not be refused.
  constexpr T& operator*() requires(kGiven == MarkGiven::ReadsAsNone) { return held_mutable(); }
  constexpr const T* operator->() const { return &held(); }
  constexpr T value() const { return held(); }
  template <class U>
  constexpr T value_or(U&& fallback) const {
    return has_value() ? value_ : static_cast<T>(fallback);
  }
  constexpr void reset() noexcept { value_ = kNone; }
  // Written through, as the value `*` gives, only where the mark given reads
  // as none: a mark written through the aborting one's would go unrefused.
  constexpr const T& emplace(T value) requires(kGiven == MarkGiven::Aborts) {
    value_ = given(value);
    return value_;
  }
  constexpr T& emplace(T value) requires(kGiven == MarkGiven::ReadsAsNone) {
    value_ = given(value);
    return value_;
  }

  // As the optional it stands for, for code that keeps or takes one.
  constexpr std::optional<T> optional() const noexcept {
    return has_value() ? std::optional<T>(value_) : std::nullopt;
  }
  constexpr operator std::optional<T>() const noexcept { return optional(); }  // NOLINT

  friend constexpr bool operator==(MarkedOptional a, MarkedOptional b) noexcept {
    return a.value_ == b.value_;
  }
  friend constexpr bool operator==(MarkedOptional a, std::nullopt_t) noexcept {
    return !a.has_value();
  }
  // Spelled out, as the optional's own comparisons or the conversions would
  // otherwise be picked: a plain mark converted would be taken as a value
  // (and abort where that is the choice), where the optional just answers
  // that none equals no value.
  friend constexpr bool operator==(MarkedOptional a, T b) noexcept {
    return a.has_value() && a.value_ == b;
  }
  friend constexpr bool operator==(MarkedOptional a, const std::optional<T>& b) noexcept {
    return b ? a == *b : !a.has_value();
  }

  // As a std::optional orders: none before every value.
  friend constexpr std::strong_ordering operator<=>(MarkedOptional a, MarkedOptional b) noexcept {
    if constexpr (kNone == std::numeric_limits<T>::min()) {
      return a.value_ <=> b.value_;  // the least value is none's: the values' order is that too
    } else {
      if (a.has_value() != b.has_value()) return a.has_value() <=> b.has_value();
      return a.value_ <=> b.value_;
    }
  }
  friend constexpr std::strong_ordering operator<=>(MarkedOptional a, T b) noexcept {
    return a.has_value() ? a.value_ <=> b : std::strong_ordering::less;
  }
  friend constexpr std::strong_ordering operator<=>(MarkedOptional a,
                                                    const std::optional<T>& b) noexcept {
    if (!b) return a.has_value() <=> false;
    return a <=> *b;
  }

 private:
  static constexpr T given(T value) {
    if constexpr (kGiven == MarkGiven::Aborts)
      QUELMAR_CHECK(holds(value), "the mark of none given as a value");
    return value;
  }
  constexpr const T& held() const {
    QUELMAR_CHECK(has_value(), "the value of none is read");
    return value_;
  }
  constexpr T& held_mutable() {
    QUELMAR_CHECK(has_value(), "the value of none is read");
    return value_;
  }

  T value_ = kNone;
};

}  // namespace quelmar
