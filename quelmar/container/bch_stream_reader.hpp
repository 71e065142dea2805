#pragma once

// Reads the payload of one framed stream without loading the stream whole:
// a buffered reader over the compound-file stream that hands out payload
// bytes and steps over the 353 bytes of padding count and parity at the end
// of every full checksum block. Positions are payload positions. A final
// shorter block is read whole, its padding count and parity included, as the
// quick removal of the framing does.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "quelmar/base/error.hpp"

namespace quelmar {

namespace cfb {
class StreamReader;
}

// The raw bytes under a `CrcFileStreamReader`: a compound-file stream in the
// library, anything else that can read and seek (memory, a failing source) in
// tests.
class RawStreamSource {
 public:
  virtual ~RawStreamSource() = default;
  virtual std::uint64_t length() const = 0;
  virtual std::uint64_t position() const = 0;
  // Fills up to dest.size() bytes; 0 at the end.
  virtual RvtResult<std::size_t> read(std::span<std::uint8_t> dest) = 0;
  virtual RvtResult<void> seek_to(std::uint64_t offset) = 0;
  // Bytes [offset, offset + length) to be looked at where they lie, without
  // a copy, when the source holds them together in memory; nothing
  // otherwise (the default), and they are read instead.
  virtual std::optional<std::span<const std::uint8_t>> in_place(std::uint64_t /*offset*/,
                                                                std::uint64_t /*length*/) const {
    return std::nullopt;
  }
};

// A compound-file stream as a source; its faults become Io errors.
std::unique_ptr<RawStreamSource> cfb_stream_source(cfb::StreamReader stream);

class CrcFileStreamReader {
 public:
  // Small: a request at least a buffer long bypasses it, so the buffer only
  // serves frame heads and short reads, and a large partition is never held
  // a second time (nor a frame's stored bytes copied twice).
  static constexpr std::size_t buffer_bytes = std::size_t{32} << 10;
  // A stream's own buffer: a sixteenth of the stream, between a page and
  // `buffer_bytes`. It stands beside the open's peak for as long as the
  // stream is walked, and the 32 KB of a small project's partition were
  // nearly a fiftieth of its peak heap (2017_Empty-Metric: 4.03 times its
  // file on eight threads); a read past the buffer goes straight to its
  // destination, so only frame heads and short frames come through it.
  static constexpr std::size_t least_buffer_bytes = 4096;
  static constexpr std::size_t buffer_bytes_for(std::uint64_t stream_length) {
    return static_cast<std::size_t>(
        std::clamp<std::uint64_t>(stream_length / 16, least_buffer_bytes, buffer_bytes));
  }
  // As a `buffer_size`: the stream's own, `buffer_bytes_for` its length.
  static constexpr std::size_t buffer_by_stream_length = 0;

  // `uses_crc_blocks` is the file's framing decision; without it the reader
  // passes the stream through unchanged.
  CrcFileStreamReader(cfb::StreamReader stream, bool uses_crc_blocks);
  // `buffer_size`: tests choose it to reach both paths of a read.
  CrcFileStreamReader(std::unique_ptr<RawStreamSource> source, bool uses_crc_blocks,
                      std::size_t buffer_size = buffer_bytes);

  CrcFileStreamReader(CrcFileStreamReader&&) noexcept;
  CrcFileStreamReader& operator=(CrcFileStreamReader&&) noexcept;
  ~CrcFileStreamReader();

  std::uint64_t payload_len() const { return payload_len_; }
  std::uint64_t full_blocks() const { return full_blocks_; }
  // Payload position of the next byte read.
  std::uint64_t position() const { return position_; }

  // Places up to dest.size() payload bytes, never across the end of a full
  // block; 0 at the end of the payload. An Io error from the stream leaves
  // the position where it was, except that a failed step over a block's
  // parity is reported after the block's last bytes were placed (the
  // position then counts them, and the next read retries the step).
  RvtResult<std::size_t> read(std::span<std::uint8_t> dest);

  // Moves to a payload position; beyond the payload is allowed (reads there
  // give 0). Stays within the buffer when it can.
  RvtResult<void> seek(std::uint64_t payload_position);

  // Payload bytes [payload_position, payload_position + length) where the
  // source holds them together in memory and no block's padding count and
  // parity lie among them, to be looked at without a copy: a frame's stored
  // bytes or a head inflate and parse from the file's own bytes, where a
  // read copied them into the buffer and out again. Nothing otherwise
  // (past the payload too): `read` then places them, or fails as it does.
  // The position does not move.
  std::optional<std::span<const std::uint8_t>> in_place(std::uint64_t payload_position,
                                                        std::uint64_t length) const;
  // The payload bytes from `payload_position` placed into `dest` from where
  // the source holds them, a block's padding count and parity stepped over
  // (a frame that straddles them), as `read` would place them; false where
  // they are not all held in memory, `dest` then half written. The
  // position does not move.
  bool copy_in_place(std::uint64_t payload_position, std::span<std::uint8_t> dest) const;

 private:
  std::uint64_t raw_offset(std::uint64_t payload_position) const;
  // The payload bytes from `payload_position` (within the payload) before
  // the next padding count and parity: to its block's end in a full block,
  // to the payload's end in the shorter block after them. One rule for the
  // read and the views in place, which must cut a frame where it does.
  std::uint64_t payload_left_in_block(std::uint64_t payload_position) const;
  RvtResult<void> move_to_raw(std::uint64_t raw);
  RvtResult<std::size_t> read_buffered(std::span<std::uint8_t> dest);

  std::unique_ptr<RawStreamSource> source_;
  std::vector<std::uint8_t> buffer_;
  std::size_t buffer_pos_ = 0;
  std::size_t buffer_fill_ = 0;
  // Stream offset of buffer_[0]; the source stands at buffer_start_ +
  // buffer_fill_ unless a failed read left it somewhere unknown.
  std::uint64_t buffer_start_ = 0;
  bool source_in_step_ = true;
  std::uint64_t payload_len_ = 0;
  std::uint64_t full_blocks_ = 0;
  std::uint64_t position_ = 0;
};

}  // namespace quelmar
