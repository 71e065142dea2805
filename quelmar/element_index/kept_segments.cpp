#include "quelmar/element_index/kept_segments.hpp"

#include <algorithm>
#include <memory>
#include <mutex>

#include "quelmar/base/sha256.hpp"

namespace quelmar {
namespace {

// A frame's stored bytes: its header and its member with the trailer.
std::optional<std::span<const std::uint8_t>> stored_frame(std::span<const std::uint8_t> payload,
                                                          const PartitionFrame& frame) {
  const std::uint64_t end = frame.member_offset + frame.stored_len;
  if (frame.header_offset > frame.member_offset || end > payload.size()) return std::nullopt;
  return payload.subspan(frame.header_offset, end - frame.header_offset);
}

// A hash of a frame's stored bytes from its header and its last bytes (the
// member's trailer, a check word of what it inflates to): enough to tell
// frames apart before they are compared whole.
std::uint64_t frame_hash(std::span<const std::uint8_t> stored) {
  std::uint64_t h = 0xcbf29ce484222325ull ^ stored.size();
  const auto mix = [&](std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  };
  constexpr std::size_t kEnds = 24;
  mix(stored.first(std::min(stored.size(), kEnds)));
  mix(stored.last(std::min(stored.size(), kEnds)));
  return h;
}

// SHA-256 of the stored bytes of frames `first`..`first + count` one
// after another, with each frame's length; none when one lies outside the
// payload.
struct SegmentKey {
  std::array<std::uint8_t, 32> digest{};
  std::vector<std::uint32_t> frame_bytes;
};
std::optional<SegmentKey> segment_key(std::span<const std::uint8_t> payload,
                                      std::span<const PartitionFrame> frames, std::size_t first,
                                      std::size_t count) {
  Sha256Hash hash;
  SegmentKey key;
  for (std::size_t k = 0; k < count; ++k) {
    const auto stored = stored_frame(payload, frames[first + k]);
    if (!stored) return std::nullopt;
    hash.update(*stored);
    key.frame_bytes.push_back(static_cast<std::uint32_t>(stored->size()));
  }
  key.digest = hash.finish();
  return key;
}

}  // namespace

std::optional<KeptSegments::Known> KeptSegments::find(std::span<const std::uint8_t> payload,
                                                      std::span<const PartitionFrame> frames,
                                                      std::size_t first, std::size_t last,
                                                      unsigned id_width, std::uint64_t limit,
                                                      std::uint64_t forms_below) const {
  if (first >= last || last > frames.size()) return std::nullopt;
  const auto head = stored_frame(payload, frames[first]);
  if (!head) return std::nullopt;
  const std::shared_lock lock(mutex_);
  const auto [lo, hi] = by_first_.equal_range(frame_hash(*head));
  for (auto it = lo; it != hi; ++it) {
    const Entry& e = *it->second;
    const std::size_t n = e.frame_bytes.size();
    // A segment that ended with its run ends there only where the run does.
    if (e.id_width != id_width || e.inflated_bytes > limit || n > last - first ||
        (!e.closed_by_records && first + n != last) ||
        (forms_below != 0 && (!e.findings->forms || e.findings->forms_below < forms_below)))
      continue;
    bool same_lengths = true;
    for (std::size_t k = 0; k < n && same_lengths; ++k) {
      const auto stored = stored_frame(payload, frames[first + k]);
      same_lengths = stored && stored->size() == e.frame_bytes[k];
    }
    if (!same_lengths) continue;
    const auto key = segment_key(payload, frames, first, n);
    if (key && key->digest == e.digest) return Known{n, e.findings};
  }
  return std::nullopt;
}

void KeptSegments::remember(std::span<const std::uint8_t> payload,
                            std::span<const PartitionFrame> frames,
                            std::span<const std::size_t> segment_frames, unsigned id_width,
                            std::uint64_t inflated_bytes, bool closed_by_records,
                            std::shared_ptr<const SegmentFindings> findings) {
  if (segment_frames.empty() || budget_ == 0) return;
  for (std::size_t k = 0; k < segment_frames.size(); ++k) {
    const std::size_t fi = segment_frames[k];
    if (fi >= frames.size() || fi != segment_frames.front() + k) return;
  }
  auto segment = segment_key(payload, frames, segment_frames.front(), segment_frames.size());
  if (!segment) return;
  const auto head = stored_frame(payload, frames[segment_frames.front()]);
  auto entry = std::make_shared<Entry>();
  entry->digest = segment->digest;
  entry->frame_bytes = std::move(segment->frame_bytes);
  entry->id_width = id_width;
  entry->inflated_bytes = inflated_bytes;
  entry->closed_by_records = closed_by_records;
  entry->held_bytes = sizeof(Entry) + entry->frame_bytes.size() * 4 + findings->listed.size() * 8 +
                      (findings->forms ? findings->forms->size() * 4 : 0);
  entry->findings = std::move(findings);
  if (entry->held_bytes > budget_) return;
  const std::uint64_t key = frame_hash(*head);
  // Evicted entries are destroyed outside the lock.
  std::vector<std::shared_ptr<const Entry>> evicted;
  {
    const std::unique_lock lock(mutex_);
    // The same frames found again with as much or more replace nothing.
    const auto [lo, hi] = by_first_.equal_range(key);
    for (auto it = lo; it != hi; ++it)
      if (it->second->digest == entry->digest && it->second->frame_bytes == entry->frame_bytes &&
          it->second->id_width == id_width &&
          (!entry->findings->forms ||
           (it->second->findings->forms &&
            it->second->findings->forms_below >= entry->findings->forms_below)))
        return;
    while (!order_.empty() && held_ + entry->held_bytes > budget_) {
      auto [old_key, old] = std::move(order_.front());
      order_.pop_front();
      const auto [a, b] = by_first_.equal_range(old_key);
      for (auto it = a; it != b; ++it)
        if (it->second == old) {
          by_first_.erase(it);
          break;
        }
      held_ -= old->held_bytes;
      evicted.push_back(std::move(old));
    }
    held_ += entry->held_bytes;
    by_first_.emplace(key, entry);
    order_.emplace_back(key, std::move(entry));
  }
}

std::size_t KeptSegments::size() const {
  const std::shared_lock lock(mutex_);
  return order_.size();
}

KeptSegments& kept_segments() {
  // A few small projects' partitions, or a part of a large one's.
  static KeptSegments segments(std::size_t{64} << 20);
  return segments;
}

}  // namespace quelmar
