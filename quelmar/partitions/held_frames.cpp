#include "quelmar/partitions/held_frames.hpp"

#include <algorithm>

namespace quelmar {

std::optional<HeldFrame> HeldStreamFrames::take(std::uint64_t member_offset,
                                                std::span<const std::uint8_t> stored,
                                                std::uint64_t limit) {
  const auto at = std::ranges::lower_bound(frames_, member_offset, {}, &Entry::member_offset);
  if (at == frames_.end() || at->member_offset != member_offset || !at->owner) return std::nullopt;
  const std::span<const std::uint8_t> bytes(*at->owner);
  const auto kept_stored = bytes.subspan(at->stored_from, at->stored_to - at->stored_from);
  if (at->to - at->from > limit || !std::ranges::equal(kept_stored, stored)) {
    // Another frame than the one kept, or one the walk refuses: inflated as
    // it would be without the store, and the bytes kept for it go.
    at->owner.reset();
    return std::nullopt;
  }
  HeldFrame out{std::move(at->owner), bytes.subspan(at->from, at->to - at->from)};
  return out;
}

bool HeldFrames::hold(std::string_view stream, std::span<const std::uint8_t> joined,
                      std::span<const HeldFramePlace> places) {
  if (places.empty()) return false;
  std::uint64_t from = 0;
  std::uint64_t stored = 0;
  for (const HeldFramePlace& p : places) {
    if (p.end < from) return false;
    from = p.end;
    stored += p.stored.size();
  }
  if (from != joined.size()) return false;
  const std::uint64_t bytes = joined.size() + stored;
  {
    const std::lock_guard lock(mutex_);
    if (bytes > budget_bytes_ - std::min(budget_bytes_, held_bytes_)) return false;
    held_bytes_ += bytes;
  }
  // A copy, in as much room as its bytes take: the joined bytes grew frame
  // by frame into up to twice that, which the budget would not count, and
  // the caller joins its next frames into the same room.
  std::vector<std::uint8_t> kept;
  kept.reserve(bytes);
  kept.insert(kept.end(), joined.begin(), joined.end());
  for (const HeldFramePlace& p : places) kept.insert(kept.end(), p.stored.begin(), p.stored.end());
  auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(kept));
  const std::lock_guard lock(mutex_);
  auto found = streams_.find(stream);
  if (found == streams_.end())
    found = streams_.emplace(std::string(stream), HeldStreamFrames{}).first;
  // The stored bytes lie behind the inflated ones, which end at the last
  // place's end.
  std::uint64_t stored_from = from;
  from = 0;
  for (const HeldFramePlace& p : places) {
    found->second.frames_.push_back(
        {p.member_offset, owner, from, p.end, stored_from, stored_from + p.stored.size()});
    from = p.end;
    stored_from += p.stored.size();
  }
  return true;
}

void HeldFrames::seal() {
  const std::lock_guard lock(mutex_);
  for (auto& [name, stream] : streams_)
    std::ranges::sort(stream.frames_, {}, &HeldStreamFrames::Entry::member_offset);
}

HeldStreamFrames* HeldFrames::stream_frames(std::string_view stream) {
  const std::lock_guard lock(mutex_);
  const auto found = streams_.find(stream);
  return found == streams_.end() || found->second.empty() ? nullptr : &found->second;
}

std::uint64_t HeldFrames::held_bytes() const {
  const std::lock_guard lock(mutex_);
  return held_bytes_;
}

}  // namespace quelmar
