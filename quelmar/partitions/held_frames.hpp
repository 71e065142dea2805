#pragma once

// Frames of partition streams inflated by one read of an open and kept for
// the walk that reads them next, so that the walk takes their bytes instead
// of inflating them again. A frame's inflated bytes follow from its stored
// bytes alone: each is kept with the stored bytes it inflated from, and the
// walk takes it only where the stored bytes it read at the same place are
// those very bytes and the inflated ones are within the walk's own limit,
// so that it hands on exactly what its own inflation would have given
// (the two reads unframe the stream each in their own way, and a damaged
// stream may not give both the same bytes).
//
// What is kept, inflated and stored bytes alike, is bounded by a budget
// set when the store is made: a read that would pass it keeps nothing more
// and inflates as it did.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelmar {

// Where a frame of a kept group lies: its place in the stream, the stored
// bytes it inflated from, and where its inflated bytes end in the group's
// joined bytes.
struct HeldFramePlace {
  std::uint64_t member_offset = 0;
  std::span<const std::uint8_t> stored;
  std::uint64_t end = 0;
};

// A frame's inflated bytes given up by the store: valid while `owner` lives.
struct HeldFrame {
  std::shared_ptr<const std::vector<std::uint8_t>> owner;
  std::span<const std::uint8_t> bytes;
};

// The frames kept of one stream, sorted by place once the store is sealed.
class HeldStreamFrames {
 public:
  // The frame at `member_offset` stored in `stored`, where it was kept
  // from the same stored bytes and inflates to no more than `limit` bytes;
  // asked, it leaves the store, and its group's bytes go once every frame
  // of it has left.
  std::optional<HeldFrame> take(std::uint64_t member_offset, std::span<const std::uint8_t> stored,
                                std::uint64_t limit);
  bool empty() const { return frames_.empty(); }

 private:
  friend class HeldFrames;
  struct Entry {
    std::uint64_t member_offset = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> owner;
    // In the owner's bytes: the inflated bytes, and the stored ones behind
    // every frame's inflated bytes.
    std::uint64_t from = 0, to = 0;
    std::uint64_t stored_from = 0, stored_to = 0;
  };
  std::vector<Entry> frames_;
};

class HeldFrames {
 public:
  explicit HeldFrames(std::uint64_t budget_bytes) : budget_bytes_(budget_bytes) {}
  HeldFrames(const HeldFrames&) = delete;
  HeldFrames& operator=(const HeldFrames&) = delete;

  // Keeps a copy of a group of consecutive frames of `stream` inflated and
  // joined in `joined` (`places` in stream order, each ending where the
  // next one's bytes begin) with their stored bytes, where the budget has
  // room for both and the places are consistent with them; otherwise keeps
  // nothing. Safe to call from many threads.
  bool hold(std::string_view stream, std::span<const std::uint8_t> joined,
            std::span<const HeldFramePlace> places);

  // Sorts what was kept for `stream_frames`; once filling is over.
  void seal();
  // The frames kept of `stream`; none when nothing was. Once sealed.
  HeldStreamFrames* stream_frames(std::string_view stream);
  std::uint64_t held_bytes() const;

 private:
  std::uint64_t budget_bytes_;
  mutable std::mutex mutex_;
  std::uint64_t held_bytes_ = 0;
  std::map<std::string, HeldStreamFrames, std::less<>> streams_;
};

}  // namespace quelmar
