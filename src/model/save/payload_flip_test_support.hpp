#pragma once

// Saved files with one byte of a rewritten partition changed the way a
// faulty writer would change it: inside the stream's payload, with the
// checksum blocks made again around it, so that the document's own block
// checks still hold and only a read-back of the records can tell. Whether
// such a change alters what the partition decodes to is told by zlib
// itself, not by this program's inflater.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <zlib.h>

#include "quelmar/container/bch.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/writeback/checksum_reblock.hpp"
#include "quelmar/writeback/container_write.hpp"

namespace dorvek::test {

// One partition stream of a saved file, split for flipping.
struct FlipStream {
  std::string name;
  std::vector<std::uint8_t> stored;
  quelmar::ChecksumBlockSplit split;
  quelmar::PartitionIndex index;
};

inline std::optional<FlipStream> flip_stream(const quelmar::RvtFile& file,
                                             const std::string& name) {
  auto stored = file.read_stream(name, file.bytes().size());
  if (!stored) return std::nullopt;
  FlipStream s{name, *stored, quelmar::split_checksum_blocks(*stored), {}};
  s.index = quelmar::partition_frames_of(s.split.payload);
  return s;
}

// The saved file with payload byte `at` of the stream changed, its blocks
// framed again; none when the writer will not take it.
inline std::optional<std::vector<std::uint8_t>> with_payload_byte_flipped(
    const quelmar::RvtFile& file, const FlipStream& s, std::size_t at) {
  std::vector<std::uint8_t> payload = s.split.payload;
  payload[at] ^= 0x5A;
  auto stream = quelmar::reblock_stream(s.stored, s.split.blocks, payload, at);
  if (!stream) return std::nullopt;
  std::vector<quelmar::ContainerEntry> entries;
  entries.push_back({s.name, std::move(*stream), {}, false, {}});
  auto written = quelmar::write_compound_file(file.compound(), entries);
  if (!written) return std::nullopt;
  return std::move(*written);
}

// What zlib inflates a gzip member to, and whether its deflate data ran to
// their end (a trailer that does not match is not counted against it).
struct ZlibInflated {
  std::vector<std::uint8_t> bytes;
  bool whole = false;
};
inline ZlibInflated zlib_inflate(std::span<const std::uint8_t> member) {
  ZlibInflated out;
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return out;
  z.next_in = const_cast<Bytef*>(member.data());
  z.avail_in = static_cast<uInt>(member.size());
  std::uint8_t buffer[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.bytes.insert(out.bytes.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  const std::string msg = z.msg != nullptr ? z.msg : "";
  out.whole =
      rc == Z_STREAM_END ||
      (rc == Z_DATA_ERROR && (msg == "incorrect data check" || msg == "incorrect length check"));
  inflateEnd(&z);
  return out;
}

enum class FlipEffect : std::uint8_t {
  ChangesRecords,  // the frame it lies in inflates to other bytes, or not at all
  Unchanged,       // the frame inflates to the same bytes (a header field, the trailer)
  FrameHeader,     // a frame header or the stream header: not judged here
};

// Judged by zlib on the frames of the unchanged payload.
inline FlipEffect flip_effect(const FlipStream& s, std::size_t at) {
  for (const quelmar::PartitionFrame& f : s.index.frames) {
    const std::uint64_t end = f.member_offset + f.stored_len;
    if (at < f.header_offset || at >= end) continue;
    if (at < f.member_offset) return FlipEffect::FrameHeader;
    const auto member =
        std::span<const std::uint8_t>(s.split.payload).subspan(f.member_offset, f.stored_len);
    std::vector<std::uint8_t> flipped(member.begin(), member.end());
    flipped[at - f.member_offset] ^= 0x5A;
    const ZlibInflated before = zlib_inflate(member);
    const ZlibInflated after = zlib_inflate(flipped);
    return after.whole && after.bytes == before.bytes ? FlipEffect::Unchanged
                                                      : FlipEffect::ChangesRecords;
  }
  return FlipEffect::FrameHeader;
}

// The frames of `saved` whose stored bytes no frame of `before` has: the
// frames the save rebuilt (a frame that only moved is found in `before`).
inline std::vector<quelmar::PartitionFrame> rebuilt_frames(const FlipStream& saved,
                                                           const FlipStream& before) {
  // Keyed by strings: GCC 12 warns of an impossible memcmp bound in the
  // inlined three-way comparison of byte vectors a set of them would use.
  std::set<std::string> old;
  const auto bytes_of = [](const FlipStream& s, const quelmar::PartitionFrame& f) {
    const auto p = std::span<const std::uint8_t>(s.split.payload);
    const auto b = p.subspan(f.member_offset, f.stored_len);
    return std::string(b.begin(), b.end());
  };
  for (const quelmar::PartitionFrame& f : before.index.frames) old.insert(bytes_of(before, f));
  std::vector<quelmar::PartitionFrame> out;
  for (const quelmar::PartitionFrame& f : saved.index.frames)
    if (!old.contains(bytes_of(saved, f))) out.push_back(f);
  return out;
}

}  // namespace dorvek::test
