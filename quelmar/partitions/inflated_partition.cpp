/*
 * Builds one buffer from a partition by indexing its frames, inflating them in groups and
 * appending each result in stream order, with a span recorded for it. A payload in which the index
 * finds no frame goes to a scan for gzip members instead, which yields bytes but no spans. Both
 * paths compare a size with what is left of the total limit before they add it, so the running
 * total never passes the limit and the subtraction cannot wrap.
 */
#include "quelmar/partitions/inflated_partition.hpp"

#include <algorithm>

#include "quelmar/container/compression.hpp"
#include "quelmar/partitions/frame_inflate_ahead.hpp"
#include "quelmar/partitions/partition_index.hpp"

namespace quelmar {
namespace {

// Frames handed to one inflater at a time, and the number of output buffers, which successive
// groups share.
constexpr std::size_t group_frames = 32;

}  // namespace

InflatedPartition inflate_partition(std::span<const std::uint8_t> payload,
                                    std::uint64_t total_limit) {
  InflatedPartition result;
  const PartitionIndex index = partition_frames_of(payload);
  if (index.frames.empty()) {
    for (auto& member : inflate_all_gzip_members(payload, kMemberFallbackLimitBytes, total_limit)) {
      result.payload.insert(result.payload.end(), member.begin(), member.end());
    }
    return result;
  }
  result.skipped_frames = index.unreadable_headers;
  // The record sizes in the headers are only hints, so the reservation is capped; the buffer still
  // grows where they were too low.
  result.payload.reserve(
      static_cast<std::size_t>(std::min({index.records_total, total_limit, kMemberReserveBytes})));
  std::vector<FrameJob> jobs;
  std::vector<UninitBytes> outputs(group_frames);
  bool gap = false;
  for (std::size_t first = 0; first < index.frames.size(); first += group_frames) {
    const std::size_t count = std::min(group_frames, index.frames.size() - first);
    jobs.clear();
    for (std::size_t k = 0; k < count; ++k) {
      const PartitionFrame& frame = index.frames[first + k];
      jobs.push_back({payload.subspan(frame.member_offset, frame.stored_len), frame.member_offset,
                      frame.records_len, frame.frame_kind});
    }
    FrameInflateAhead inflater(jobs, frame_output_bound_bytes, outputs);
    for (std::size_t k = 0; k < count; ++k) {
      if (result.total_limit_reached) {
        ++result.skipped_frames;
        continue;
      }
      auto bytes = inflater.take(k);
      if (!bytes) {
        ++result.skipped_frames;
        // Stays set over several failed frames until the next span takes it: if frame 1 of 0, 1, 2
        // fails, the span of frame 2 carries the gap.
        gap = true;
        continue;
      }
      if (bytes->size() > total_limit - result.payload.size()) {
        result.total_limit_reached = true;
        ++result.skipped_frames;
        continue;
      }
      result.spans.push_back({result.payload.size(), bytes->size(), jobs[k].frame_kind, gap});
      gap = false;
      result.payload.insert(result.payload.end(), bytes->begin(), bytes->end());
    }
    if (result.total_limit_reached) {
      // The loop above has counted this group's frames; this adds the groups not started. With 100
      // frames and the limit met in the first group, that is 100 - 0 - 32 = 68.
      result.skipped_frames += index.frames.size() - first - count;
      break;
    }
  }
  return result;
}

std::vector<std::vector<std::uint8_t>> inflate_all_gzip_members(std::span<const std::uint8_t> bytes,
                                                                std::uint64_t member_limit,
                                                                std::uint64_t total_limit) {
  std::vector<std::vector<std::uint8_t>> kept;
  std::uint64_t total = 0;
  std::uint64_t from = 0;
  while (auto hit = find_gzip_signature(bytes, from)) {
    // Goes on right behind the signature, not behind the member, so a chance match cannot hide a
    // real member that follows it.
    from = *hit + 3;
    auto member = inflate_after_gzip_header(bytes, *hit, member_limit);
    if (!member) continue;
    if (member->size() > total_limit - total) break;
    total += member->size();
    kept.push_back(std::move(*member));
  }
  return kept;
}

}  // namespace quelmar
