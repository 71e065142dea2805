#pragma once

// Where a frame that new records would take past the size Revit writes is
// cut into frames of the same kind. Revit 2018 to 2026 close a frame once its
// records reach 131,072 bytes: no frame of theirs inflates to more than that
// plus one record header (the frame a sliced record opens) or the end record.
// A commit that writes many records behind one anchor (a wall with its
// openings, a copied group) would otherwise grow the anchor's frame without
// bound, so such a frame is cut at record starts into pieces of at most
// `kMaxFrameRecordBytes` each; the run's end record stays with its last
// record and is not counted. A record longer than the limit on its own gets a
// frame of its own (it is never sliced here).
//
// Every frame of those releases is preceded by two words,
//   [continuation word][record count]
// the continuation word being 4, plus 1 when the frame starts inside a record
// that began in the frame before, plus 2 when it ends inside a record that
// goes on in the next; the count is of the records whose header starts in
// the frame, plus 1 for the end record when the frame holds it. New frames
// get both words by the same rule.

#include <cstdint>
#include <span>
#include <vector>

#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {

// Record bytes (the end record left out) a frame holds at most when its
// records grow; a frame of one record longer than this is left whole.
inline constexpr std::uint64_t kMaxFrameRecordBytes = 131072;

// The continuation words of the releases whose frames are cut.
inline constexpr std::uint32_t kContinuationBase = 4;
inline constexpr std::uint32_t kContinuesFromBefore = 1;
inline constexpr std::uint32_t kContinuesAfter = 2;

constexpr std::uint32_t continuation_word(bool from_before, bool after) {
  return kContinuationBase | (from_before ? kContinuesFromBefore : 0u) |
         (after ? kContinuesAfter : 0u);
}

// The ends of the pieces frame [start, end) of the joined run is cut into
// (increasing, the last one `end`): one piece when the frame's record bytes
// stay within `kMaxFrameRecordBytes`. Cuts fall only at the header of a
// record of `records` that starts inside the frame, each piece as long as the
// limit allows and at least one record; bytes before a frame's first record
// (the tail of a record from the frame before) stay in the first piece,
// and the end record of the run (at `joined`'s end) in the last.
std::vector<std::uint64_t> frame_piece_ends(std::span<const RecordSpan> records,
                                            std::span<const std::uint8_t> joined,
                                            std::uint64_t start, std::uint64_t end,
                                            unsigned id_width, bool plain);

}  // namespace quelmar
