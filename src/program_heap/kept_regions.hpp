#pragma once

// Regions of the program heap's chunks that the pool gave back, kept
// resident for its next regions instead of going back to the system at
// once (program_heap.cpp). An open frees and asks again for tens of
// megabytes of regions as its stages end and begin; each one given back
// and then cut afresh from a new chunk is faulted in twice, and on a
// virtual machine a fresh huge page costs about a millisecond per megabyte.
//
// What is kept is bounded: once the kept bytes pass the bound (or the slots
// are full), the oldest kept regions go back to the system first, through
// the caller. Plain addresses and sizes, no allocation: it runs inside the
// allocator, under its lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace dorvek::program_heap {

// The program heap cuts its regions from chunks of this many bytes of huge
// pages, each aligned to its size (program_heap.cpp); a larger region is
// mapped alone.
inline constexpr std::size_t kChunkBytes = std::size_t{64} << 20;
// The most bytes of regions the program heap keeps: a chunk's worth, which
// an open of a large project reuses as its stages end and begin.
inline constexpr std::size_t kKeptRegionBytes = kChunkBytes;

struct KeptRegion {
  std::uintptr_t start = 0;
  std::size_t bytes = 0;
};

class KeptRegions {
 public:
  // At most this many regions are kept, whatever their bytes.
  static constexpr std::size_t kSlots = 128;
  // A region kept is cut for a smaller request when what is left is at least
  // this much; less is handed out with it rather than kept as a sliver that
  // fits nothing.
  static constexpr std::size_t kSmallestRest = std::size_t{64} << 10;

  constexpr explicit KeptRegions(std::size_t bound_bytes) : bound_bytes_(bound_bytes) {}

  // A kept region of at least `bytes` for the next region: the smallest that
  // fits, cut to `bytes` when the rest is worth keeping (the rest stays, as
  // old as it was), else whole (its `bytes` then more than asked). None when
  // no kept region fits.
  [[nodiscard]] std::optional<KeptRegion> take(std::size_t bytes);

  // Keeps `region` as the newest, or hands it straight to `give_back` when it
  // alone is beyond the bound; then hands the oldest to `give_back` until
  // the kept bytes are within the bound again. `give_back(KeptRegion)`
  // returns the system's answer, 0 for success; the last non-zero one is
  // returned.
  template <class GiveBack>
  int keep(KeptRegion region, GiveBack&& give_back) {
    if (region.bytes > bound_bytes_) return give_back(region);
    int answer = 0;
    if (count_ == kSlots) answer = give_back_oldest(give_back);
    slots_[count_++] = region;
    kept_bytes_ += region.bytes;
    while (kept_bytes_ > bound_bytes_) {
      if (const int given = give_back_oldest(give_back); given != 0) answer = given;
    }
    return answer;
  }

  // Whether any byte of `region` is kept: a region given back twice, or one
  // handed out while kept.
  [[nodiscard]] bool overlaps(KeptRegion region) const;

  // Forgets the kept regions that lie within `range`, whose memory the
  // caller gives back to the system whole: their bytes.
  std::size_t forget_within(KeptRegion range);

  [[nodiscard]] std::size_t kept_bytes() const { return kept_bytes_; }
  [[nodiscard]] std::size_t kept_count() const { return count_; }

 private:
  template <class GiveBack>
  int give_back_oldest(GiveBack& give_back) {
    const KeptRegion oldest = slots_[0];
    drop(0);
    return give_back(oldest);
  }
  // Removes slot `index`, the younger ones moving down to keep the order of
  // age (at most `kSlots`, moved once per region of a megabyte or so).
  void drop(std::size_t index);

  std::size_t bound_bytes_;
  std::size_t kept_bytes_ = 0;
  std::size_t count_ = 0;
  std::array<KeptRegion, kSlots> slots_{};  // oldest first
};

}  // namespace dorvek::program_heap
