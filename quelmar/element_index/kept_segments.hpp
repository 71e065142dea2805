#pragma once

// What the scan for record locations found in the segments of runs (see
// run_segments.hpp), kept lately by the process and found again by the
// segments' stored bytes. A commit writes a few segments again and leaves
// every other frame of the stream byte for byte as it was, and the next
// commit, the save after it and the read-back of its output scan the same
// partitions again: each of them then inflates only the segments it has not
// seen. The stored frames are the key: their lengths and a SHA-256 of their
// bytes, so findings are handed out only for the very frames they came from
// (a collision is beyond any file's reach), and what is kept is small beside
// the frames, which a scan at an open would otherwise copy whole. Thread-safe; the oldest segments
// go once the kept bytes pass the budget.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "quelmar/partitions/partition_index.hpp"

namespace quelmar {

// Values of a record's bytes below this bound are looked up as element ids
// (see RecordLocations::mentions); larger ones are not indexed.
inline constexpr std::uint64_t kMaxIndexedForm = std::uint64_t{1} << 26;

struct SegmentFindings {
  // The ids of the records the scan lists (those of the tagged kinds whose
  // check word matches), in segment order.
  std::vector<std::uint64_t> listed;
  // The segment's last record, when the scan lists it.
  std::optional<std::uint64_t> tail;
  // Every value of `id_width` bytes at any offset of the inflated segment
  // below `forms_below`, ascending, each once; none when the scan that found
  // the rest did not look.
  std::optional<std::vector<std::uint32_t>> forms;
  std::uint64_t forms_below = 0;
};

class KeptSegments {
 public:
  explicit KeptSegments(std::size_t budget_bytes) : budget_(budget_bytes) {}

  // What was found in the segment that starts at frame `first` of a run of
  // `frames` ending before `last`, scanned with `id_width` and at most
  // `limit` inflated bytes: the frames it took and its findings, or none.
  // With `forms_below`, only findings whose forms hold every value below it.
  struct Known {
    std::size_t frames = 0;
    std::shared_ptr<const SegmentFindings> findings;
  };
  std::optional<Known> find(std::span<const std::uint8_t> payload,
                            std::span<const PartitionFrame> frames, std::size_t first,
                            std::size_t last, unsigned id_width, std::uint64_t limit,
                            std::uint64_t forms_below = 0) const;

  // Keeps the findings of a segment of `segment_frames` (consecutive frame
  // indexes) that inflated to `inflated_bytes`; `closed_by_records` when
  // its last frame ended on a record boundary rather than at the run's end.
  void remember(std::span<const std::uint8_t> payload, std::span<const PartitionFrame> frames,
                std::span<const std::size_t> segment_frames, unsigned id_width,
                std::uint64_t inflated_bytes, bool closed_by_records,
                std::shared_ptr<const SegmentFindings> findings);

  // The segments kept now.
  std::size_t size() const;

 private:
  struct Entry {
    // SHA-256 of the frames' stored bytes, one after another: a copy of
    // them would hold as much again as the partitions, and an open's scan
    // would double its heap with it.
    std::array<std::uint8_t, 32> digest{};
    std::vector<std::uint32_t> frame_bytes;  // each frame's stored length
    unsigned id_width = 4;
    std::uint64_t inflated_bytes = 0;
    bool closed_by_records = false;
    std::shared_ptr<const SegmentFindings> findings;
    std::size_t held_bytes = 0;
  };

  const std::size_t budget_;
  mutable std::shared_mutex mutex_;
  // By a hash of the first frame's stored bytes; in the order remembered.
  std::unordered_multimap<std::uint64_t, std::shared_ptr<const Entry>> by_first_;
  std::deque<std::pair<std::uint64_t, std::shared_ptr<const Entry>>> order_;
  std::size_t held_ = 0;
};

// The process's segments, kept for every scan for record locations.
KeptSegments& kept_segments();

}  // namespace quelmar
