#pragma once

// The key under which a clash's review is kept: the unordered element pair
// and the clash kind. A review belongs to the pair, never to a row of one
// run, so a new run or an imported report finds the same review again
// whichever way round it names the two elements.

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "quelmar/clash/clash_detector.hpp"
#include "src/clash_review/review_bundle.hpp"

namespace dorvek {

struct ClashKey {
  std::int64_t lo = 0;  // the smaller element id (signed comparison)
  std::int64_t hi = 0;  // the larger
  ClashKind kind = ClashKind::Hard;

  friend bool operator==(const ClashKey&, const ClashKey&) = default;
};

// The key of any two ids, in either order.
constexpr ClashKey make_clash_key(std::int64_t a, std::int64_t b, ClashKind kind) {
  return a <= b ? ClashKey{a, b, kind} : ClashKey{b, a, kind};
}

// The detector's kind as the review records spell it (same order, same bytes).
constexpr ClashKind review_kind(quelmar::ClashKind kind) {
  return static_cast<ClashKind>(static_cast<std::uint8_t>(kind));
}
constexpr quelmar::ClashKind detector_kind(ClashKind kind) {
  return static_cast<quelmar::ClashKind>(static_cast<std::uint8_t>(kind));
}

constexpr ClashKey clash_key_of(const quelmar::ClashHit& hit) {
  return make_clash_key(hit.a, hit.b, review_kind(hit.fields.kind));
}

// Not noexcept on purpose: the standard library's map then keeps each
// entry's hash beside it, so a lookup compares stored hashes along its
// bucket instead of hashing every entry it passes again to find where the
// bucket ends (a lookup per exported line, an eighth of a CSV export).
struct ClashKeyHash {
  std::size_t operator()(const ClashKey& key) const;
};

// The reviews of the open model. A clash without an entry reads as the
// default record (New, not done, no comments).
using ClashReviewMap = std::unordered_map<ClashKey, ClashReviewRecord, ClashKeyHash>;

// The record of the key, or null when the clash has none.
const ClashReviewRecord* find_clash_review(const ClashReviewMap& reviews, const ClashKey& key);

// The status a clash reads as: its record's, New without one.
ClashStatus clash_status_of(const ClashReviewMap& reviews, const ClashKey& key);

}  // namespace dorvek
