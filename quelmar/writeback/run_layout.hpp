#pragma once

// Where the frame boundaries of a joined run of partition frames fall once
// some of its records are written again. Large element records are stored
// as slices: the record opens a frame, every frame it fills holds exactly
// `kSliceBodyBytes` of its body, and its last frame holds the rest of the
// body and its trailing length. A record that changes length keeps that
// layout only when the change lands in its last frame; every boundary that
// lies outside the rewritten records just moves with them.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quelmar/base/refusable.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {

// Body bytes a frame holds at most when a record is sliced across frames.
inline constexpr std::uint64_t kSliceBodyBytes = 131072;

// One record of a run written again: its stored extent [start, end) (header
// through trailing length, in run coordinates) and the length of its new
// extent.
struct RecordReplacement {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t new_len = 0;
};

// The new end of every frame (`frame_ends`: increasing, the last one the run
// length) after `replacements` (sorted by start, disjoint, inside the run).
// A boundary inside a replaced record keeps its distance from the record's
// start; one that would no longer leave a body byte of the record after it
// is refused with "new length does not fit the frames the record spans".
NumbersOrRefusal relayout_run(std::span<const std::uint64_t> frame_ends,
                              std::span<const RecordReplacement> replacements);

// The body bytes of `records` that lie in each frame: the length word of a
// frame from 2018 on, sliced frames included.
std::vector<std::uint64_t> body_bytes_per_frame(std::span<const RecordSpan> records,
                                                std::span<const std::uint64_t> frame_ends);

// The length word of each frame as written before 2018: per record that
// starts in the frame its body and trailing length, plus 4 for the end
// record when the frame holds it.
std::vector<std::uint64_t> record_bytes_per_frame(std::span<const RecordSpan> records,
                                                  std::span<const std::uint64_t> frame_ends,
                                                  std::span<const std::uint8_t> joined,
                                                  unsigned id_width, bool plain);

// How a frame's length word is defined, told from the stored word.
enum class LengthWord : std::uint8_t { BodyBytes, RecordBytes };

// Which of the two definitions a frame's stored length word `stored`
// follows; none when it matches neither.
std::optional<LengthWord> stored_length_word(std::span<const RecordSpan> records,
                                             std::span<const std::uint64_t> ends,
                                             std::span<const std::uint8_t> joined,
                                             std::size_t frame, std::uint64_t stored,
                                             unsigned id_width, bool plain);

// Which definition each frame's stored length word (`stored`, one per frame)
// follows, as `stored_length_word` tells it, counted in one pass for all
// frames: asking frame by frame recounts the whole run each time.
std::vector<std::optional<LengthWord>> stored_length_words(std::span<const RecordSpan> records,
                                                           std::span<const std::uint64_t> ends,
                                                           std::span<const std::uint8_t> joined,
                                                           std::span<const std::uint64_t> stored,
                                                           unsigned id_width, bool plain);

// For each frame end but the run's last, whether some record (header
// through trailing length) holds bytes on both sides of it.
std::vector<bool> ends_inside_records(std::span<const RecordSpan> records,
                                      std::span<const std::uint64_t> frame_ends, unsigned id_width,
                                      bool plain);

// What the checks of a commit's record changes ask of a run's stored
// layout, counted once per run: a run of 150,000 records that takes 20,000
// changes would otherwise be counted 20,000 times.
struct RunCounts {
  std::vector<std::uint64_t> bodies;             // body_bytes_per_frame
  std::vector<std::uint64_t> records;            // records_per_frame
  std::vector<bool> crossed;                     // ends_inside_records
  std::vector<std::optional<LengthWord>> words;  // stored_length_words

  // Whether some record crosses a boundary of frame `k`.
  bool slice(std::size_t k) const {
    return (k > 0 && crossed[k - 1]) || (k < crossed.size() && crossed[k]);
  }
};

RunCounts count_run(std::span<const RecordSpan> records, std::span<const std::uint64_t> ends,
                    std::span<const std::uint8_t> joined, std::span<const std::uint64_t> stored,
                    unsigned id_width, bool plain);

// Records whose header starts in each frame.
std::vector<std::uint64_t> records_per_frame(std::span<const RecordSpan> records,
                                             std::span<const std::uint64_t> frame_ends,
                                             unsigned id_width, bool plain);

// Indexes of the frames that hold some byte of [start, end).
std::pair<std::size_t, std::size_t> frames_touched(std::span<const std::uint64_t> frame_ends,
                                                   std::uint64_t start, std::uint64_t end);

}  // namespace quelmar
