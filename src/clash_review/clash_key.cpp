#include "src/clash_review/clash_key.hpp"

namespace dorvek {

std::size_t ClashKeyHash::operator()(const ClashKey& key) const {
  // Two ids of one project are close together; mixing them through the
  // 64-bit golden-ratio multiplier keeps neighbouring pairs apart.
  std::uint64_t h = static_cast<std::uint64_t>(key.lo) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<std::uint64_t>(key.hi) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
  h ^= static_cast<std::uint64_t>(key.kind) + (h << 6) + (h >> 2);
  return static_cast<std::size_t>(h);
}

const ClashReviewRecord* find_clash_review(const ClashReviewMap& reviews, const ClashKey& key) {
  auto it = reviews.find(key);
  return it == reviews.end() ? nullptr : &it->second;
}

ClashStatus clash_status_of(const ClashReviewMap& reviews, const ClashKey& key) {
  const ClashReviewRecord* record = find_clash_review(reviews, key);
  return record ? record->status : ClashStatus::New;
}

}  // namespace dorvek
