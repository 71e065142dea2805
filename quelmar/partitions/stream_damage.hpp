#pragma once

// Frames of a partition stream that did not read as they were written: a
// gzip member whose CRC-32 or length does not match its data, deflate data
// that does not decode, a frame cut short. The readers leave such frames out
// and count them here, stream by stream, so that whoever shows the document
// can say that it is damaged and where, and refuse to write it back.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelmar {

struct StreamDamage {
  std::string stream;  // "Partitions/4"
  std::uint64_t frames = 0;

  friend bool operator==(const StreamDamage&, const StreamDamage&) = default;
};

// Adds `frames` (none: nothing) to the stream's entry, made at the end of
// the list the first time the stream is counted.
void count_damaged_frames(std::vector<StreamDamage>& damage, std::string_view stream,
                          std::uint64_t frames);

// The frames of every entry together.
std::uint64_t damaged_frame_total(std::span<const StreamDamage> damage);

// "damaged: 3 frames in Partitions/4, Partitions/9": the total, then the
// streams in the list's order; empty for no damage.
std::string damage_summary(std::span<const StreamDamage> damage);

}  // namespace quelmar
