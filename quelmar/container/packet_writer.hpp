#pragma once

// A packet: one gzip member (RFC 1952, level 1, default header: no name, no
// time) built in memory from bytes written in any pieces. With libdeflate the
// bytes are gathered whole and compressed in one call at the finish: its
// level 1 takes well under the time zlib's does, for holding the
// uncompressed stream until then. Without it, writes go through a 64 KiB
// buffer into zlib, so many small writes (a point's sixteen bytes) cost one
// deflate call per buffer, not one each. The running
// count of uncompressed bytes written is the offset a reader of the
// inflated stream finds the next byte at; it is 64 bits and refuses to wrap,
// so an offset handed out never points at the wrong block.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "quelmar/base/error.hpp"

namespace quelmar {

inline constexpr std::size_t kPacketBufferBytes = 64 * 1024;

class PacketWriter {
 public:
  PacketWriter();
  // A packet whose offsets continue a stream of which `first_offset` bytes
  // were counted elsewhere (the count starts there; nothing is written).
  explicit PacketWriter(std::uint64_t first_offset);
  PacketWriter(PacketWriter&&) noexcept;
  PacketWriter& operator=(PacketWriter&&) noexcept;
  ~PacketWriter();

  // Uncompressed bytes counted so far: the offset of the next byte written.
  std::uint64_t offset() const { return offset_; }

  // Appends `bytes`. Refused (`LimitExceeded`) when the count would pass
  // the largest 64-bit value, and after `finish` or a failed compressor
  // (`MalformedData` with zlib's text); a refused write adds nothing.
  RvtResult<void> write(std::span<const std::uint8_t> bytes);

  // Flushes the buffer and ends the member: the compressed bytes, or the
  // compressor's error. The packet takes no writes afterwards.
  RvtResult<std::vector<std::uint8_t>> finish();

 private:
  struct Deflater;
  RvtResult<void> drain(int mode);

  std::unique_ptr<Deflater> deflater_;
  std::vector<std::uint8_t> buffer_;
  std::vector<std::uint8_t> out_;
  std::uint64_t offset_ = 0;
  bool finished_ = false;
};

// The review package's names for the two steps.
RvtResult<void> review_packet_write(PacketWriter& packet, std::span<const std::uint8_t> bytes);
RvtResult<std::vector<std::uint8_t>> review_packet_finish(PacketWriter& packet);

}  // namespace quelmar
