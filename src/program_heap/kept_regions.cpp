/*
 * Bookkeeping for address ranges in a fixed array, where kept_bytes_ stays the sum of the filled
 * slots. Those are slots 0 to count_ - 1 in order of age, so removals close gaps without
 * reordering. The memory behind the ranges is not touched here.
 */
#include "src/program_heap/kept_regions.hpp"

#include <algorithm>

namespace dorvek::program_heap {

std::optional<KeptRegion> KeptRegions::take(std::size_t bytes) {
  std::size_t best = count_;
  for (std::size_t i = 0; i < count_; ++i) {
    if (slots_[i].bytes >= bytes && (best == count_ || slots_[i].bytes < slots_[best].bytes))
      best = i;
  }
  if (best == count_) return std::nullopt;
  KeptRegion& found = slots_[best];
  // The subtraction cannot wrap, as the slot fits. Asked 3 MiB of 8, the slot keeps the upper 5 in
  // place.
  if (found.bytes - bytes >= kSmallestRest) {
    const KeptRegion front{.start = found.start, .bytes = bytes};
    found.start += bytes;
    found.bytes -= bytes;
    kept_bytes_ -= bytes;
    return front;
  }
  // Copied first, because drop overwrites the slot `found` refers to.
  const KeptRegion whole = found;
  drop(best);
  return whole;
}

bool KeptRegions::overlaps(KeptRegion region) const {
  for (std::size_t i = 0; i < count_; ++i) {
    const KeptRegion& kept = slots_[i];
    if (kept.start < region.start + region.bytes && region.start < kept.start + kept.bytes)
      return true;
  }
  return false;
}

std::size_t KeptRegions::forget_within(KeptRegion range) {
  std::size_t forgotten = 0;
  std::size_t left = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    const KeptRegion& kept = slots_[i];
    if (kept.start >= range.start && kept.start + kept.bytes <= range.start + range.bytes) {
      forgotten += kept.bytes;
    } else {
      // `left` never passes `i`, so no unread slot is overwritten.
      slots_[left++] = kept;
    }
  }
  count_ = left;
  kept_bytes_ -= forgotten;
  return forgotten;
}

void KeptRegions::drop(std::size_t index) {
  kept_bytes_ -= slots_[index].bytes;
  std::copy(slots_.begin() + static_cast<std::ptrdiff_t>(index) + 1,
            slots_.begin() + static_cast<std::ptrdiff_t>(count_),
            slots_.begin() + static_cast<std::ptrdiff_t>(index));
  --count_;
}

}  // namespace dorvek::program_heap
