#pragma once

// An element id that may be absent, in one word: an element's level and its
// type. A std::optional of an id is two words (the flag padded to the id's
// alignment), and an element holds two: one word less put the element's
// map node, in the elements as read and the editable ones alike, into the
// allocator's next smaller block.
//
// It reads as a std::optional<ElementId>: `has_value`, `*`, `->`, `value`,
// `value_or`, `reset`, `emplace`, compares with an id, another optional id
// and `std::nullopt` as a std::optional does (none before any id), and
// converts to a std::optional where one is taken. Absence is the one id no
// document gives, the least 64-bit value (Revit's ids count up from zero,
// its built-in ones down from small negatives; the editor's own start at
// minus one and minus 10^12 and count down): that id given is taken as
// none, as a record with an id out of range is read as naming nothing.

#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

#include "quelmar/base/check.hpp"
#include "src/json/optional_like.hpp"

namespace dorvek {

class OptionalId {
 public:
  using value_type = std::int64_t;

  constexpr OptionalId() noexcept = default;
  constexpr OptionalId(std::nullopt_t) noexcept {}  // NOLINT(google-explicit-constructor)
  // Implicit, as a std::optional is made from its value or from another.
  constexpr OptionalId(std::int64_t id) noexcept : id_(id) {}           // NOLINT
  constexpr OptionalId(const std::optional<std::int64_t>& id) noexcept  // NOLINT
      : id_(id ? *id : kNone) {}

  constexpr bool has_value() const noexcept { return id_ != kNone; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  const std::int64_t& operator*() const { return held(); }
  std::int64_t& operator*() { return held(); }
  const std::int64_t* operator->() const { return &held(); }
  std::int64_t value() const { return held(); }
  template <class U>
  constexpr std::int64_t value_or(U&& fallback) const {
    return has_value() ? id_ : static_cast<std::int64_t>(fallback);
  }
  constexpr void reset() noexcept { id_ = kNone; }
  constexpr std::int64_t& emplace(std::int64_t id) noexcept {
    id_ = id;
    return id_;
  }

  // Implicit, so that the id is handed on where a std::optional is taken.
  constexpr operator std::optional<std::int64_t>() const noexcept {  // NOLINT
    return has_value() ? std::optional<std::int64_t>(id_) : std::nullopt;
  }

  friend constexpr bool operator==(OptionalId a, OptionalId b) noexcept { return a.id_ == b.id_; }
  friend constexpr bool operator==(OptionalId a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend constexpr bool operator==(OptionalId a, std::int64_t b) noexcept {
    return a.has_value() && a.id_ == b;
  }
  friend constexpr bool operator==(OptionalId a, const std::optional<std::int64_t>& b) noexcept {
    return b ? a == *b : !a.has_value();
  }
  // As a std::optional orders: none before every id (the least value is
  // none's, so the ids' own order is that too).
  friend constexpr std::strong_ordering operator<=>(OptionalId a, OptionalId b) noexcept {
    return a.id_ <=> b.id_;
  }

 private:
  static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();

  const std::int64_t& held() const {
    QUELMAR_CHECK(has_value(), "the id of an empty optional id is read");
    return id_;
  }
  std::int64_t& held() {
    QUELMAR_CHECK(has_value(), "the id of an empty optional id is read");
    return id_;
  }

  std::int64_t id_ = kNone;
};

static_assert(sizeof(OptionalId) == sizeof(std::int64_t));

}  // namespace dorvek

template <>
struct dorvek::json::IsOptional<dorvek::OptionalId> : std::true_type {};
