#pragma once

// The frame-level half of a save's read-back: a partition stream the save
// rewrote must keep every byte that frames its records as the opened file
// had it. Records are compared elsewhere (rewritten_records_check.hpp);
// this compares what lies around them, which no record reader looks at and
// a stray write would change unnoticed: the stream header, the words
// between frames, each frame's header words, its gzip header and its
// trailer. A frame the save did not rebuild keeps its stored bytes whole; a
// rebuilt one keeps everything but the words its records define (its
// stored length, its length word by the definition the opened frame
// follows, its record count) and its deflate data, whose CRC-32 and length
// the strict inflation of its frame has checked. A rebuilt frame that its
// records took past 131,072 bytes may be followed by the frames it was cut
// into: each of its kind, header words, gzip header and trailer, after the
// two words of its own ([continuation word][record count], as the
// continuation rule of the writer's frame cut says).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/writeback/run_layout.hpp"

namespace dorvek {

// What a frame inflated to, as far as its framing depends on it.
struct FrameFacts {
  std::size_t inflated_digest = 0;
  std::uint64_t records = 0;       // records whose header starts in the frame
  std::uint64_t body_bytes = 0;    // the length word's definition from 2018 on
  std::uint64_t record_bytes = 0;  // and before
  // Which definition the stored length word follows; none for a frame of no
  // records or one whose word matches neither.
  std::optional<quelmar::LengthWord> length_word;
  // A record crosses the frame's start (its end), and the frame holds the
  // run's end record: what the two words before a frame say from 2018 on.
  bool starts_inside = false;
  bool ends_inside = false;
  bool holds_end = false;
};

// One partition stream's payload (checksum blocks taken off), its frames
// and what each inflated to (`facts[k]` for `frames[k]`).
struct StreamLayout {
  std::vector<std::uint8_t> payload;
  std::vector<quelmar::PartitionFrame> frames;
  std::vector<FrameFacts> facts;
};

// The first framing difference between the stream `name` as written and
// as opened, as one user message.
std::expected<void, std::string> check_rewritten_framing(const std::string& name,
                                                         const StreamLayout& written,
                                                         const StreamLayout& before);

}  // namespace dorvek
