// The direction scan reads raw partition bytes at every offset: it must never
// read out of bounds, and cutting the buffer into chunks of start offsets
// must give the counts of one scan over the whole buffer, since every window
// reaches past its chunk's end. The search by blocks of offsets must find
// what the search one offset at a time finds, which an id below zero forces.
//
// Input: one byte n (ids), n little-endian 64-bit ids, one byte for the chunk
// size, then the buffer scanned.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "quelmar/orientation/element_directions.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelmar;
  if (size < 2) return 0;
  const std::size_t count = data[0] % 8;
  if (size < 2 + count * 8) return 0;
  std::vector<std::int64_t> ids(count);
  for (std::size_t i = 0; i < count; ++i) std::memcpy(&ids[i], data + 1 + i * 8, 8);
  const std::uint64_t chunk = 1 + data[1 + count * 8];
  const std::span<const std::uint8_t> bytes(data + 2 + count * 8, size - 2 - count * 8);
  const std::uint64_t window = 64 + (chunk % 4) * 400;

  const auto filter = ElementIdFilter::from_ids(ids);
  if (!filter) return 0;
  for (std::int64_t id : ids) {
    if (!filter->contains(id)) std::abort();
  }
  DirectionMap whole;
  const ByteRange all{0, bytes.size()};
  filter->scan_ranges(bytes, {&all, 1}, window, whole);

  DirectionMap chunked;
  if (bytes.size() >= 8) {
    const DirectionScanContext context{*filter, bytes, window};
    const std::uint64_t starts = bytes.size() - 7;
    for (std::uint64_t start = 0; start < starts; start += chunk) {
      merge_direction_maps(chunked,
                           scan_direction_chunk(context, start, std::min(start + chunk, starts)));
    }
  }
  if (chunked != whole) std::abort();

  constexpr std::int64_t kForcesOffsets = std::numeric_limits<std::int64_t>::min();
  std::vector<std::int64_t> with_negative = ids;
  with_negative.push_back(kForcesOffsets);
  // Compared only where the bytes never hold that id, which would be found
  // and could end another id's window.
  bool holds_forcing_id = filter->contains(kForcesOffsets);
  for (std::size_t at = 0; !holds_forcing_id && at + 8 <= bytes.size(); ++at) {
    std::int64_t value;
    std::memcpy(&value, bytes.data() + at, 8);
    holds_forcing_id = value == kForcesOffsets;
  }
  if (const auto by_offset = ElementIdFilter::from_ids(with_negative);
      by_offset && !holds_forcing_id) {
    DirectionMap offsets;
    by_offset->scan_ranges(bytes, {&all, 1}, window, offsets);
    if (offsets != whole) std::abort();
  }
  for (const auto& [id, histogram] : whole) {
    if (!filter->contains(id)) std::abort();
    for (const auto& [code, n] : histogram) {
      if (code < 0 || code >= 9000 || n == 0) std::abort();
    }
    (void)oriented_footprint(histogram, 10, 3);
  }
  return 0;
}
