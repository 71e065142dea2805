/*
 * Tallies damaged frames per stream in a vector the caller owns and turns the tally into one line
 * of text. Counting adds to the entry whose name matches, and the summary takes its total from the
 * same list.
 */
#include "quelmar/partitions/stream_damage.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace quelmar {

void count_damaged_frames(std::vector<StreamDamage>& damage, std::string_view stream,
                          std::uint64_t frames) {
  if (frames == 0) return;
  const auto it = std::ranges::find(damage, stream, &StreamDamage::stream);
  if (it != damage.end()) {
    it->frames += frames;
    return;
  }
  damage.push_back({std::string(stream), frames});
}

std::uint64_t damaged_frame_total(std::span<const StreamDamage> damage) {
  std::uint64_t total = 0;
  for (const StreamDamage& entry : damage) total += entry.frames;
  return total;
}

std::string damage_summary(std::span<const StreamDamage> damage) {
  if (damage.empty()) return {};
  std::string streams;
  for (const StreamDamage& entry : damage) {
    // Tests the text so far, so the first name gets no comma.
    if (!streams.empty()) streams += ", ";
    streams += entry.stream;
  }
  return fmt::format("damaged: {} frames in {}", damaged_frame_total(damage), streams);
}

}  // namespace quelmar
