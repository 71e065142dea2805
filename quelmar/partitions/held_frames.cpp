#include "quelmar/partitions/held_frames.hpp"

#include <algorithm>

namespace quelmar {

std::optional<HeldFrame> HeldStreamFrames::take(std::uint64_t member_offset,
                                                std::uint64_t stored_len, std::uint64_t limit) {
  const auto at = std::ranges::lower_bound(frames_, member_offset, {}, &Entry::member_offset);
  if (at == frames_.end() || at->member_offset != member_offset || !at->owner) return std::nullopt;
  if (at->stored_len != stored_len || at->to - at->from > limit) {
    // Another frame than the one kept, or one the walk refuses: inflated as
    // it would be without the store, and the bytes kept for it go.
    at->owner.reset();
    return std::nullopt;
  }
  HeldFrame out{std::move(at->owner), {}};
  out.bytes = std::span<const std::uint8_t>(*out.owner).subspan(at->from, at->to - at->from);
  return out;
}

bool HeldFrames::hold(std::string_view stream, std::vector<std::uint8_t>& joined,
                      std::span<const HeldFramePlace> places) {
  if (places.empty()) return false;
  std::uint64_t from = 0;
  for (const HeldFramePlace& p : places) {
    if (p.end < from) return false;
    from = p.end;
  }
  if (from != joined.size()) return false;
  {
    const std::lock_guard lock(mutex_);
    if (joined.size() > budget_bytes_ - std::min(budget_bytes_, held_bytes_)) return false;
    held_bytes_ += joined.size();
  }
  // Kept in as much room as its bytes take: the joined bytes grew frame by
  // frame into up to twice that, which the budget would not count.
  joined.shrink_to_fit();
  auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(joined));
  joined = {};
  const std::lock_guard lock(mutex_);
  auto found = streams_.find(stream);
  if (found == streams_.end())
    found = streams_.emplace(std::string(stream), HeldStreamFrames{}).first;
  from = 0;
  for (const HeldFramePlace& p : places) {
    found->second.frames_.push_back({p.member_offset, p.stored_len, owner, from, p.end});
    from = p.end;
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
