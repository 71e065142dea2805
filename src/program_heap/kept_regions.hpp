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
// the caller, the last of them only in part. Plain addresses and sizes, no
// allocation: it runs inside the allocator, under its lock.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace dorvek::program_heap {

// The program heap cuts its regions from chunks of this many bytes of huge
// pages, each aligned to its size (program_heap.cpp); a larger region is
// mapped alone.
inline constexpr std::size_t kChunkBytes = std::size_t{64} << 20;
// The most bytes of regions the program heap keeps, which an open of a
// large project reuses as its stages end and begin.
inline constexpr std::size_t kKeptRegionBytes = 2 * kChunkBytes;

// The bytes of regions the program heap keeps while its pool holds
// `held_bytes` of regions cut from chunks: a quarter of them, between a
// chunk's worth and `kKeptRegionBytes`. A chunk's worth alone, the late
// stages of a large open gave back a hundred megabytes of an earlier
// stage's regions and cut as many afresh moments later. Tied to what is
// held, the bound falls back to a chunk's worth as a closed project's
// regions come back, so that the heap keeps no more after it than before.
constexpr std::size_t kept_region_bound(std::size_t held_bytes) {
  return std::clamp(held_bytes / 4, kChunkBytes, kKeptRegionBytes);
}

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
  // Regions are whole pages of this many bytes, and so is any part of one
  // given back.
  static constexpr std::size_t kPage = std::size_t{4} << 10;

  constexpr explicit KeptRegions(std::size_t bound_bytes) : bound_bytes_(bound_bytes) {}

  // A kept region of at least `bytes` for the next region: the smallest that
  // fits, cut to `bytes` when the rest is worth keeping (the rest stays, as
  // old as it was), else whole (its `bytes` then more than asked). None when
  // no kept region fits.
  [[nodiscard]] std::optional<KeptRegion> take(std::size_t bytes);

  // What `keep` did: the system's last non-zero answer (0 for success),
  // and whether the region handed, with the kept ones it joined, went back
  // whole, its chunk then perhaps unmapped with it.
  struct Kept {
    int answer = 0;
    bool given_back = false;
  };

  // Keeps `region` as the newest, or hands it straight to `give_back` when it
  // alone is beyond the bound; then gives back the oldest until the kept
  // bytes are within the bound again, of the last of them only the excess
  // (whole pages, from its end) when the rest is worth keeping: given back
  // whole for a page past the bound, a region joined of up to a chunk's
  // worth left far less than the bound kept. `give_back(KeptRegion)`
  // returns the system's answer, 0 for success.
  //
  // The kept regions of its chunk that end where `region` starts or start
  // where it ends are joined with it first, and the whole is kept (or given
  // back) as one, the newest: an open frees a stage's regions side by side,
  // and kept apart, none of them served a later region larger than itself,
  // which was cut afresh (a fresh huge page for each of its megabytes)
  // while they stayed resident unused.
  template <class GiveBack>
  Kept keep(KeptRegion region, GiveBack&& give_back) {
    region = joined_with_neighbours(region);
    if (region.bytes > bound_bytes_) return {.answer = give_back(region), .given_back = true};
    Kept kept;
    const auto note = [&kept](int given) {
      if (given != 0) kept.answer = given;
    };
    if (count_ == kSlots) note(give_back_oldest(give_back, slots_[0].bytes));
    slots_[count_++] = region;
    kept_bytes_ += region.bytes;
    // Never the region just kept: it is within the bound alone.
    while (kept_bytes_ > bound_bytes_)
      note(give_back_oldest(give_back, kept_bytes_ - bound_bytes_));
    return kept;
  }

  // Whether any byte of `region` is kept: a region given back twice, or one
  // handed out while kept.
  [[nodiscard]] bool overlaps(KeptRegion region) const;

  // Forgets the kept regions that lie within `range`, whose memory the
  // caller gives back to the system whole: their bytes.
  std::size_t forget_within(KeptRegion range);

  // The bound from the next `keep` on, which gives back the oldest regions
  // past it (a lower bound trims nothing before then).
  void set_bound(std::size_t bound_bytes) { bound_bytes_ = bound_bytes; }

  [[nodiscard]] std::size_t kept_bytes() const { return kept_bytes_; }
  [[nodiscard]] std::size_t kept_count() const { return count_; }

 private:
  // Gives back the oldest region, or only `excess` of it (whole pages from
  // its end) when the rest is worth keeping; the rest stays as old as it was.
  template <class GiveBack>
  int give_back_oldest(GiveBack& give_back, std::size_t excess) {
    KeptRegion& oldest = slots_[0];
    const std::size_t cut = (excess + kPage - 1) / kPage * kPage;
    if (cut < oldest.bytes && oldest.bytes - cut >= kSmallestRest) {
      oldest.bytes -= cut;
      kept_bytes_ -= cut;
      return give_back(KeptRegion{.start = oldest.start + oldest.bytes, .bytes = cut});
    }
    const KeptRegion whole = oldest;
    drop(0);
    return give_back(whole);
  }
  // `region` with the kept regions beside it in its chunk, which are no
  // longer kept apart.
  KeptRegion joined_with_neighbours(KeptRegion region);
  // Removes slot `index`, the younger ones moving down to keep the order of
  // age (at most `kSlots`, moved once per region of a megabyte or so).
  void drop(std::size_t index);

  std::size_t bound_bytes_;
  std::size_t kept_bytes_ = 0;
  std::size_t count_ = 0;
  std::array<KeptRegion, kSlots> slots_{};  // oldest first
};

}  // namespace dorvek::program_heap
