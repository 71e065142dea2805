/*
 * Collects written bytes and turns them into gzip output by one of two routes fixed at build time.
 * In the zlib build, write hands buffer_ to drain whenever it fills, drain appends the compressed
 * bytes to out_, and finish drains the remainder and moves out_ to the caller. In the libdeflate
 * build, write only gathers and finish compresses buffer_ in one call. Both routes count input in
 * offset_, and finished_ turns away a write or second finish once finish has begun.
 */
#include "quelmar/container/packet_writer.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include <zlib.h>
#if QUELMAR_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace quelmar {

namespace {

constexpr int kPacketLevel = 1;

}  // namespace

// Held through a pointer and not copyable because zlib's internal state points back at its
// z_stream, which must therefore keep its address when a PacketWriter is moved.
struct PacketWriter::Deflater {
  z_stream z{};
  bool ok = false;  // initialised and never failed
  Deflater() {
    // 16 + 15 window bits: a gzip wrapper with zlib's default header.
    ok = deflateInit2(&z, kPacketLevel, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Deflater() { deflateEnd(&z); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
};

PacketWriter::PacketWriter() : PacketWriter(0) {}

PacketWriter::PacketWriter(std::uint64_t first_offset)
    : deflater_(std::make_unique<Deflater>()), offset_(first_offset) {
  buffer_.reserve(kPacketBufferBytes);
}

PacketWriter::PacketWriter(PacketWriter&&) noexcept = default;
PacketWriter& PacketWriter::operator=(PacketWriter&&) noexcept = default;
PacketWriter::~PacketWriter() = default;

RvtResult<void> PacketWriter::drain(int mode) {
  if (!deflater_ || !deflater_->ok) return fail(RvtError::malformed("packet compressor failed"));
  z_stream& z = deflater_->z;
  z.next_in = buffer_.data();
  z.avail_in = static_cast<uInt>(buffer_.size());
  std::uint8_t chunk[16 * 1024];
  for (;;) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    const int status = deflate(&z, mode);
    // Z_BUF_ERROR is deliberately let through: it only means no progress was possible, as when the
    // previous round filled chunk exactly and nothing was left to emit.
    if (status == Z_STREAM_ERROR) {
      deflater_->ok = false;
      return fail(RvtError::malformed(std::string("packet compressor failed: ") +
                                      (z.msg ? z.msg : "stream error")));
    }
    out_.insert(out_.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    // Without finishing, the input is taken whole once deflate leaves room
    // in the output (zlib's own idiom); finishing runs to the stream's end.
    if (mode == Z_FINISH ? status == Z_STREAM_END : z.avail_out != 0) break;
  }
  buffer_.clear();
  return {};
}

RvtResult<void> PacketWriter::write(std::span<const std::uint8_t> bytes) {
  if (finished_) return fail(RvtError::refused("packet already finished"));
  if (!deflater_ || !deflater_->ok) return fail(RvtError::malformed("packet compressor failed"));
  // Subtracting from the maximum avoids a sum that could itself wrap. With offset_ at the maximum
  // minus 3, three bytes pass (3 > 3 is false), then one more is refused (1 > 0).
  if (bytes.size() > std::numeric_limits<std::uint64_t>::max() - offset_)
    return fail(RvtError::limit_exceeded("packet size exceeds 64-bit offsets"));
#if QUELMAR_HAVE_LIBDEFLATE
  // Gathered whole for the one compression at the finish.
  if (bytes.size() > buffer_.max_size() - buffer_.size())
    return fail(RvtError::limit_exceeded("packet larger than memory can hold"));
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  offset_ += bytes.size();
  return {};
#endif
  std::size_t at = 0;
  while (at < bytes.size()) {
    // At least 1, since a full buffer is drained at once below, so the loop advances. With 65,530
    // bytes held, a 16-byte write copies 6, drains, then copies 10.
    const std::size_t room = std::min(bytes.size() - at, kPacketBufferBytes - buffer_.size());
    buffer_.insert(buffer_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                   bytes.begin() + static_cast<std::ptrdiff_t>(at + room));
    at += room;
    if (buffer_.size() == kPacketBufferBytes) {
      if (auto drained = drain(Z_NO_FLUSH); !drained) return drained;
    }
  }
  offset_ += bytes.size();
  return {};
}

RvtResult<std::vector<std::uint8_t>> PacketWriter::finish() {
  if (finished_) return fail(RvtError::refused("packet already finished"));
  // Set before compressing, so a failed finish cannot be retried either.
  finished_ = true;
#if QUELMAR_HAVE_LIBDEFLATE
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(kPacketLevel);
  if (compressor == nullptr) return fail(RvtError::malformed("packet compressor: out of memory"));
  std::vector<std::uint8_t> out(libdeflate_gzip_compress_bound(compressor, buffer_.size()));
  const std::size_t produced =
      libdeflate_gzip_compress(compressor, buffer_.data(), buffer_.size(), out.data(), out.size());
  libdeflate_free_compressor(compressor);
  // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
  std::vector<std::uint8_t>().swap(buffer_);
  // The bound is what the compressor itself says it may need.
  if (produced == 0) return fail(RvtError::malformed("packet compressor overran its bound"));
  out.resize(produced);
  return out;
#else
  // Runs even when buffer_ is empty, because the stream still needs its final block and gzip
  // trailer.
  if (auto drained = drain(Z_FINISH); !drained) return fail(drained.error());
  return std::move(out_);
#endif
}

RvtResult<void> review_packet_write(PacketWriter& packet, std::span<const std::uint8_t> bytes) {
  return packet.write(bytes);
}

RvtResult<std::vector<std::uint8_t>> review_packet_finish(PacketWriter& packet) {
  return packet.finish();
}

}  // namespace quelmar
