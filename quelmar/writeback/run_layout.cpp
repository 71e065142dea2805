/*
 * Maps byte positions of a joined run of records onto frames, both to move frame ends after
 * records change length and to count what each frame holds. Frame k covers the bytes from the end
 * before it up to but not including its own end, so a binary search over the increasing ends finds
 * the frame of a position. Spans give the body's offset, so functions that need a record's start
 * step back over its header. The two per-frame byte counts feed the matching of stored length
 * words, and count_run gathers the counts for a whole run.
 */
#include "quelmar/writeback/run_layout.hpp"

#include <algorithm>

#include "quelmar/base/check.hpp"
#include "quelmar/base/refusable.hpp"

namespace quelmar {

// One pass over both sorted lists: `r` only moves forward, so unsorted or overlapping replacements
// would give wrong shifts.
NumbersOrRefusal relayout_run(std::span<const std::uint64_t> frame_ends,
                              std::span<const RecordReplacement> replacements) {
  std::vector<std::uint64_t> out;
  out.reserve(frame_ends.size());
  std::size_t r = 0;
  std::int64_t shift = 0;  // change of length of the replaced records before `r`
  for (const std::uint64_t end : frame_ends) {
    // A record ending exactly on this boundary is consumed first, so the boundary moves by its
    // whole change. With [0, 40) rewritten to 48 bytes, shift becomes 8 and the end 40 becomes 48.
    while (r < replacements.size() && replacements[r].end <= end) {
      shift += static_cast<std::int64_t>(replacements[r].new_len) -
               static_cast<std::int64_t>(replacements[r].end - replacements[r].start);
      ++r;
    }
    if (r < replacements.size() && replacements[r].start < end) {
      // Inside record r: the slice before the boundary keeps its length, and
      // the record's last frame must still hold a body byte and its
      // trailing length.
      const RecordReplacement& rep = replacements[r];
      const std::uint64_t into = end - rep.start;
      // The test for 4 comes first because the unsigned subtraction would wrap on a shorter
      // length. With a 12-byte header and 100 body bytes after the second slice, `into` is 262156:
      // shrinking by 99 leaves 262157 before the trailing length and passes, shrinking by 100
      // leaves 262156 and is refused.
      if (rep.new_len < 4 || into >= rep.new_len - 4)
        return std::unexpected(std::string("new length does not fit the frames the record spans"));
      // Only earlier records' changes count here; this record's own change is added once a
      // boundary at or past its end is reached, so `r` stays put.
      out.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(rep.start) + shift) +
                    into);
      continue;
    }
    out.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(end) + shift));
  }
  return out;
}

std::vector<std::uint64_t> body_bytes_per_frame(std::span<const RecordSpan> records,
                                                std::span<const std::uint64_t> frame_ends) {
  std::vector<std::uint64_t> out(frame_ends.size(), 0);
  for (const RecordSpan& rec : records) {
    const std::uint64_t a = rec.offset;
    const std::uint64_t b = rec.offset + rec.len;
    // upper_bound, not lower_bound: a body starting exactly on a frame end belongs to the next
    // frame.
    auto k = static_cast<std::size_t>(std::upper_bound(frame_ends.begin(), frame_ends.end(), a) -
                                      frame_ends.begin());
    std::uint64_t from = a;
    // Cuts the body at each frame end it passes. An empty body adds nothing, and bytes past the
    // last end are not counted.
    while (from < b && k < frame_ends.size()) {
      const std::uint64_t to = std::min(b, frame_ends[k]);
      out[k] += to - from;
      from = to;
      ++k;
    }
  }
  return out;
}

std::vector<std::uint64_t> records_per_frame(std::span<const RecordSpan> records,
                                             std::span<const std::uint64_t> frame_ends,
                                             unsigned id_width, bool plain) {
  std::vector<std::uint64_t> out(frame_ends.size(), 0);
  const std::uint64_t header = record_header_bytes(id_width, plain);
  for (const RecordSpan& rec : records) {
    // Counted by where the header starts, which can be an earlier frame than the one holding the
    // body. A frame with only a middle slice gets 0.
    const std::uint64_t start = rec.offset - header;
    const auto k = static_cast<std::size_t>(
        std::upper_bound(frame_ends.begin(), frame_ends.end(), start) - frame_ends.begin());
    if (k < out.size()) ++out[k];
  }
  return out;
}

std::vector<std::uint64_t> record_bytes_per_frame(std::span<const RecordSpan> records,
                                                  std::span<const std::uint64_t> frame_ends,
                                                  std::span<const std::uint8_t> joined,
                                                  unsigned id_width, bool plain) {
  std::vector<std::uint64_t> out(frame_ends.size(), 0);
  const std::uint64_t header = record_header_bytes(id_width, plain);
  for (const RecordSpan& rec : records) {
    const std::uint64_t start = rec.offset - header;
    const auto k = static_cast<std::size_t>(
        std::upper_bound(frame_ends.begin(), frame_ends.end(), start) - frame_ends.begin());
    // The whole record goes to the frame it starts in, even when sliced. A body of 262244 bytes
    // adds 262248 there and nothing to the later frames it fills.
    if (k < out.size()) out[k] += rec.len + 4;
  }
  const std::uint64_t end_bytes = end_record_bytes(id_width, plain);
  std::uint64_t frame_start = 0;
  for (std::size_t k = 0; k < frame_ends.size(); ++k) {
    const std::uint64_t end = frame_ends[k];
    // The end record is looked for only in the frame's last bytes. The first test keeps it within
    // this frame and the subtraction from wrapping; the second keeps the read inside `joined`.
    if (end >= frame_start + end_bytes && end <= joined.size() &&
        is_end_record(joined, end - end_bytes, id_width, plain))
      out[k] += 4;
    frame_start = end;
  }
  return out;
}

// Both indexes are inclusive.
std::pair<std::size_t, std::size_t> frames_touched(std::span<const std::uint64_t> frame_ends,
                                                   std::uint64_t start, std::uint64_t end) {
  QUELMAR_CHECK(start < end && !frame_ends.empty() && end <= frame_ends.back(),
                "a touched range lies inside its run");
  const auto first = static_cast<std::size_t>(
      std::upper_bound(frame_ends.begin(), frame_ends.end(), start) - frame_ends.begin());
  // lower_bound because `end` is exclusive: with a first frame end of 40, [0, 40) touches frame 0
  // alone, while a range starting at 40 begins in frame 1.
  const auto last = static_cast<std::size_t>(
      std::lower_bound(frame_ends.begin(), frame_ends.end(), end) - frame_ends.begin());
  return {first, last};
}

std::optional<LengthWord> stored_length_word(std::span<const RecordSpan> records,
                                             std::span<const std::uint64_t> ends,
                                             std::span<const std::uint8_t> joined,
                                             std::size_t frame, std::uint64_t stored,
                                             unsigned id_width, bool plain) {
  // Body bytes are tried first, so a frame where both counts agree, such as one with no record
  // bytes and no end record, reports BodyBytes. `frame` must be a valid index into `ends`.
  if (body_bytes_per_frame(records, ends)[frame] == stored) return LengthWord::BodyBytes;
  if (record_bytes_per_frame(records, ends, joined, id_width, plain)[frame] == stored)
    return LengthWord::RecordBytes;
  return std::nullopt;
}

std::vector<std::optional<LengthWord>> stored_length_words(std::span<const RecordSpan> records,
                                                           std::span<const std::uint64_t> ends,
                                                           std::span<const std::uint8_t> joined,
                                                           std::span<const std::uint64_t> stored,
                                                           unsigned id_width, bool plain) {
  QUELMAR_CHECK(stored.size() == ends.size(), "one stored length word per frame");
  const auto bodies = body_bytes_per_frame(records, ends);
  const auto record_bytes = record_bytes_per_frame(records, ends, joined, id_width, plain);
  // Entries start empty and stay so when neither count matches. The order of the tests below must
  // stay that of stored_length_word for both to give one answer.
  std::vector<std::optional<LengthWord>> out(ends.size());
  for (std::size_t k = 0; k < ends.size(); ++k) {
    if (bodies[k] == stored[k])
      out[k] = LengthWord::BodyBytes;
    else if (record_bytes[k] == stored[k])
      out[k] = LengthWord::RecordBytes;
  }
  return out;
}

std::vector<bool> ends_inside_records(std::span<const RecordSpan> records,
                                      std::span<const std::uint64_t> frame_ends, unsigned id_width,
                                      bool plain) {
  // One entry fewer than there are frames; the empty case is split off because size() - 1 would
  // wrap.
  std::vector<bool> out(frame_ends.empty() ? 0 : frame_ends.size() - 1, false);
  const std::uint64_t header = record_header_bytes(id_width, plain);
  for (const RecordSpan& rec : records) {
    const std::uint64_t start = rec.offset - header;
    // The 4 bytes are the trailing length, so a boundary between body and trailing length still
    // counts as crossed, while one exactly at the record's start or end does not.
    const std::uint64_t end = rec.offset + rec.len + 4;
    // The ends e with start < e < end.
    for (auto k = static_cast<std::size_t>(
             std::upper_bound(frame_ends.begin(), frame_ends.end(), start) - frame_ends.begin());
         k < out.size() && frame_ends[k] < end; ++k)
      out[k] = true;
  }
  return out;
}

// `stored` needs one word per frame, as stored_length_words checks. `crossed` comes out one
// shorter than the other vectors, which RunCounts::slice allows for.
RunCounts count_run(std::span<const RecordSpan> records, std::span<const std::uint64_t> ends,
                    std::span<const std::uint8_t> joined, std::span<const std::uint64_t> stored,
                    unsigned id_width, bool plain) {
  RunCounts out;
  out.bodies = body_bytes_per_frame(records, ends);
  out.records = records_per_frame(records, ends, id_width, plain);
  out.crossed = ends_inside_records(records, ends, id_width, plain);
  out.words = stored_length_words(records, ends, joined, stored, id_width, plain);
  return out;
}

}  // namespace quelmar
