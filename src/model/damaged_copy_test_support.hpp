#pragma once

// Damaged copies of a Revit file, made the way files are damaged on disk and
// in transit: cut short, a byte flipped inside a partition stream (found
// through the stream's sector chain, so that the flip lands where the
// readers look), a sector zeroed, a sector chain turned into a loop, a
// directory entry pointing past the end of the file. Test support only.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/partition_scan.hpp"

namespace dorvek::damage_testing {

using Bytes = std::vector<std::uint8_t>;

struct DamagedCopy {
  std::string what;  // names the damage and where it is
  Bytes bytes;
  // A partition stream the damage lies in, when it lies in one.
  std::string stream;
};

// Where the bytes of one partition stream lie in the file.
struct PartitionPlace {
  std::string stream;
  std::vector<quelmar::ByteExtent> extents;  // stream order
  std::uint64_t length = 0;
  bool framed = false;  // checksum blocks
  Bytes payload;
  quelmar::PartitionIndex index;
};

inline std::uint32_t sector_size_of(std::span<const std::uint8_t> file) {
  return 1u << quelmar::load_u16le(file.data() + 30);
}

// The file offset of byte `at` of a stream laid out in `extents`.
inline std::optional<std::uint64_t> file_offset_in(std::span<const quelmar::ByteExtent> extents,
                                                   std::uint64_t at) {
  for (const quelmar::ByteExtent& run : extents) {
    if (at < run.length) return run.offset + at;
    at -= run.length;
  }
  return std::nullopt;
}

// The stream offset of payload byte `p`: every full checksum block carries
// 64,896 payload bytes at its start.
inline std::uint64_t stream_offset_of_payload(bool framed, std::uint64_t p) {
  if (!framed) return p;
  return p / quelmar::checksum_block_payload_bytes * quelmar::checksum_block_bytes +
         p % quelmar::checksum_block_payload_bytes;
}

inline std::vector<PartitionPlace> partition_places(const Bytes& file_bytes) {
  std::vector<PartitionPlace> out;
  auto file = quelmar::RvtFile::open_bytes(file_bytes);
  if (!file) return out;
  for (const std::string& name : quelmar::partition_stream_names(*file)) {
    auto extents = file->compound().stream_extents("/" + name);
    auto payload = file->read_stream_payload(name, file->limits().max_stream_bytes);
    if (!extents || !payload) continue;
    PartitionPlace place;
    place.stream = name;
    place.extents = std::move(*extents);
    place.length = file->stream_size(name).value_or(0);
    place.framed = file->uses_crc_blocks();
    place.index = quelmar::partition_frames_of(*payload);
    place.payload = std::move(*payload);
    out.push_back(std::move(place));
  }
  return out;
}

// The FAT entry of sector `s`, through the header's DIFAT (the first 109 FAT
// sectors); none past them.
inline std::optional<std::uint64_t> fat_entry_offset(std::span<const std::uint8_t> file,
                                                     std::uint32_t s) {
  const std::uint32_t size = sector_size_of(file);
  const std::uint32_t per_sector = size / 4;
  if (s / per_sector >= 109) return std::nullopt;
  const std::uint32_t fat_sector = quelmar::load_u32le(file.data() + 76 + 4 * (s / per_sector));
  const std::uint64_t at = (std::uint64_t{fat_sector} + 1) * size + 4ULL * (s % per_sector);
  if (at + 4 > file.size()) return std::nullopt;
  return at;
}

inline std::uint32_t sector_at(std::span<const std::uint8_t> file, std::uint64_t offset) {
  return static_cast<std::uint32_t>(offset / sector_size_of(file) - 1);
}

// The directory entry whose start sector and length are those of a stream.
inline std::optional<std::uint64_t> directory_entry_of(std::span<const std::uint8_t> file,
                                                       std::uint32_t start, std::uint64_t length) {
  const std::uint32_t size = sector_size_of(file);
  std::uint32_t sector = quelmar::load_u32le(file.data() + 48);
  for (int guard = 0; sector < 0xFFFFFFFA && guard < 100000; ++guard) {
    const std::uint64_t base = (std::uint64_t{sector} + 1) * size;
    for (std::uint64_t at = base; at + 128 <= base + size && at + 128 <= file.size(); at += 128) {
      if (file[at + 66] != 2) continue;  // streams only
      const std::uint64_t recorded = quelmar::load_u64le(file.data() + at + 120) &
                                     (size == 512 ? 0xFFFFFFFFULL : ~std::uint64_t{0});
      if (quelmar::load_u32le(file.data() + at + 116) == start && recorded == length) return at;
    }
    const auto next = fat_entry_offset(file, sector);
    if (!next) return std::nullopt;
    sector = quelmar::load_u32le(file.data() + *next);
  }
  return std::nullopt;
}

// The largest partition stream held in regular sectors, for the damage of
// its chain.
inline const PartitionPlace* chain_target(const std::vector<PartitionPlace>& places,
                                          std::uint32_t sector_size) {
  const PartitionPlace* best = nullptr;
  for (const PartitionPlace& place : places)
    if (place.length >= std::max<std::uint64_t>(4096, 2ULL * sector_size) &&
        (!best || place.length > best->length))
      best = &place;
  return best;
}

struct DamagePlan {
  std::size_t truncations = 4;
  std::size_t member_flips = 6;  // inside gzip members, spread over the partitions
  std::size_t other_flips = 2;   // a frame's kind word and the stream header
  // Spread evenly over the stored bytes of every partition, wherever they
  // fall (members, frame headers, the bytes between runs, checksum parity).
  std::size_t spread_flips = 8;
};

// The damaged copies of `whole`, each with one damage.
inline std::vector<DamagedCopy> damaged_copies(const Bytes& whole, const DamagePlan& plan = {}) {
  std::vector<DamagedCopy> out;
  const std::uint32_t sector_size = sector_size_of(whole);
  for (std::size_t k = 1; k <= plan.truncations; ++k) {
    // Spread over the file, never on a sector boundary.
    const std::uint64_t len = whole.size() * k / (plan.truncations + 1) + 37;
    out.push_back({fmt::format("cut to {} of {} bytes", len, whole.size()),
                   Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(len)), ""});
  }
  const std::vector<PartitionPlace> places = partition_places(whole);
  const auto flip_at = [&](const PartitionPlace& place, std::uint64_t payload_at,
                           const char* where) {
    const auto in_stream = stream_offset_of_payload(place.framed, payload_at);
    const auto at = file_offset_in(place.extents, in_stream);
    if (!at) return;
    Bytes bytes = whole;
    bytes[*at] ^= 0x20;
    out.push_back({fmt::format("byte {} of {} ({}) flipped", payload_at, place.stream, where),
                   std::move(bytes), place.stream});
  };
  // Members in file order over every partition, taken evenly.
  struct MemberRef {
    const PartitionPlace* place;
    const quelmar::PartitionFrame* frame;
  };
  std::vector<MemberRef> members;
  for (const PartitionPlace& place : places)
    for (const quelmar::PartitionFrame& frame : place.index.frames)
      if (frame.stored_len > 40) members.push_back({&place, &frame});
  for (std::size_t k = 0; k < plan.member_flips && !members.empty(); ++k) {
    const MemberRef& ref = members[(2 * k + 1) * members.size() / (2 * plan.member_flips)];
    // Somewhere in the deflate data and the member's own trailer, past the
    // 10-byte header, before the frame's 8-byte tail.
    const std::uint64_t span = ref.frame->stored_len - 18;
    flip_at(*ref.place,
            ref.frame->member_offset + 10 + span * (2 * k + 1) / (2 * plan.member_flips),
            "gzip member");
  }
  for (std::size_t k = 0; k < plan.other_flips && !members.empty(); ++k) {
    const MemberRef& ref = members[(k * 7 + 3) % members.size()];
    // The frame header's kind word, then the stream header.
    if (k % 2 == 0)
      flip_at(*ref.place, ref.frame->header_offset + 8, "frame kind");
    else
      flip_at(*ref.place, 5, "stream header");
  }
  std::uint64_t stored = 0;
  for (const PartitionPlace& place : places) stored += place.length;
  for (std::size_t k = 0; k < plan.spread_flips && stored > 0; ++k) {
    std::uint64_t at = stored * (2 * k + 1) / (2 * plan.spread_flips);
    for (const PartitionPlace& place : places) {
      if (at >= place.length) {
        at -= place.length;
        continue;
      }
      if (const auto in_file = file_offset_in(place.extents, at)) {
        Bytes bytes = whole;
        bytes[*in_file] ^= 0x01;
        out.push_back({fmt::format("stored byte {} of {} flipped", at, place.stream),
                       std::move(bytes), place.stream});
      }
      break;
    }
  }
  if (const PartitionPlace* target = chain_target(places, sector_size)) {
    const quelmar::ByteExtent& first = target->extents.front();
    const std::uint32_t start = sector_at(whole, first.offset);
    const auto second_at = file_offset_in(target->extents, sector_size);
    if (second_at) {
      const std::uint32_t second = sector_at(whole, *second_at);
      if (const auto fat = fat_entry_offset(whole, second)) {
        Bytes bytes = whole;
        quelmar::store_u32le(bytes.data() + *fat, start);
        out.push_back({fmt::format("chain of {} loops back to its first sector", target->stream),
                       std::move(bytes), target->stream});
      }
    }
    if (const auto middle = file_offset_in(target->extents, target->length / 2)) {
      Bytes bytes = whole;
      const std::uint64_t sector_start = *middle / sector_size * sector_size;
      std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(sector_start), sector_size, 0);
      out.push_back(
          {fmt::format("a sector of {} zeroed", target->stream), std::move(bytes), target->stream});
    }
    if (const auto entry = directory_entry_of(whole, start, target->length)) {
      Bytes bytes = whole;
      const auto sectors = static_cast<std::uint32_t>(whole.size() / sector_size);
      quelmar::store_u32le(bytes.data() + *entry + 116, sectors + 1000);
      out.push_back({fmt::format("directory entry of {} starts past the end", target->stream),
                     std::move(bytes), target->stream});
    }
  }
  return out;
}

}  // namespace dorvek::damage_testing
