#include "quelmar/container/bch_stream_reader.hpp"

#include <algorithm>
#include <cstring>

#include "quelmar/cfb/compound_file.hpp"
#include "quelmar/container/bch.hpp"

namespace quelmar {
namespace {

class CfbStreamSource final : public RawStreamSource {
 public:
  explicit CfbStreamSource(cfb::StreamReader stream) : stream_(std::move(stream)) {}
  std::uint64_t length() const override { return stream_.length(); }
  std::uint64_t position() const override { return stream_.position(); }
  RvtResult<std::size_t> read(std::span<std::uint8_t> dest) override {
    auto got = stream_.read(dest);
    if (!got) return fail(RvtError::io(got.error().message));
    return *got;
  }
  RvtResult<void> seek_to(std::uint64_t offset) override {
    auto moved = stream_.seek_to(offset);
    if (!moved) return fail(RvtError::io(moved.error().message));
    return {};
  }
  std::optional<std::span<const std::uint8_t>> in_place(std::uint64_t offset,
                                                        std::uint64_t length) const override {
    return stream_.in_place(offset, length);
  }

 private:
  cfb::StreamReader stream_;
};

}  // namespace

std::unique_ptr<RawStreamSource> cfb_stream_source(cfb::StreamReader stream) {
  return std::make_unique<CfbStreamSource>(std::move(stream));
}

CrcFileStreamReader::CrcFileStreamReader(cfb::StreamReader stream, bool uses_crc_blocks)
    : CrcFileStreamReader(cfb_stream_source(std::move(stream)), uses_crc_blocks,
                          buffer_by_stream_length) {}

CrcFileStreamReader::CrcFileStreamReader(std::unique_ptr<RawStreamSource> source,
                                         bool uses_crc_blocks, std::size_t buffer_size)
    : source_(std::move(source)) {
  const std::uint64_t len = source_->length();
  full_blocks_ = uses_crc_blocks ? len / checksum_block_bytes : 0;
  payload_len_ = len - checksum_block_overhead_bytes * full_blocks_;
  if (buffer_size == buffer_by_stream_length) buffer_size = buffer_bytes_for(len);
  // Small streams do not need the whole buffer.
  buffer_.resize(static_cast<std::size_t>(
      std::min<std::uint64_t>(std::max<std::size_t>(buffer_size, 1), len)));
  // Wherever the source stands, the first read starts at stream offset 0.
  buffer_start_ = source_->position();
}

CrcFileStreamReader::CrcFileStreamReader(CrcFileStreamReader&&) noexcept = default;
CrcFileStreamReader& CrcFileStreamReader::operator=(CrcFileStreamReader&&) noexcept = default;
CrcFileStreamReader::~CrcFileStreamReader() = default;

std::uint64_t CrcFileStreamReader::raw_offset(std::uint64_t payload_position) const {
  return payload_position +
         checksum_block_overhead_bytes *
             std::min(full_blocks_, payload_position / checksum_block_payload_bytes);
}

RvtResult<void> CrcFileStreamReader::move_to_raw(std::uint64_t raw) {
  if (raw >= buffer_start_ && raw - buffer_start_ <= buffer_fill_) {
    buffer_pos_ = static_cast<std::size_t>(raw - buffer_start_);
    return {};
  }
  if (auto moved = source_->seek_to(raw); !moved) return fail(moved.error());
  source_in_step_ = true;
  buffer_start_ = raw;
  buffer_pos_ = buffer_fill_ = 0;
  return {};
}

RvtResult<std::size_t> CrcFileStreamReader::read_buffered(std::span<std::uint8_t> dest) {
  std::size_t placed = 0;
  while (placed < dest.size()) {
    if (buffer_pos_ == buffer_fill_) {
      const std::uint64_t next = buffer_start_ + buffer_fill_;
      if (!source_in_step_) {
        if (auto moved = source_->seek_to(next); !moved) {
          if (placed != 0) break;
          return fail(moved.error());
        }
        source_in_step_ = true;
      }
      buffer_start_ = next;
      buffer_pos_ = buffer_fill_ = 0;
      // A request at least a buffer long goes straight into its destination:
      // a frame's stored bytes are not copied twice, and the buffer stays
      // small whatever the partition's size.
      const std::span<std::uint8_t> rest = dest.subspan(placed);
      const bool direct = rest.size() >= buffer_.size();
      auto got = source_->read(direct ? rest : std::span<std::uint8_t>(buffer_));
      if (!got) {
        // Where a failed read leaves the source is not known: go back to the
        // offset it should be at before reading again.
        source_in_step_ = false;
        // Bytes already placed are handed out; the fault shows on the next call.
        if (placed != 0) break;
        return fail(got.error());
      }
      if (*got == 0) break;
      if (direct) {
        const std::size_t n = std::min(*got, rest.size());
        buffer_start_ += n;
        placed += n;
        continue;
      }
      buffer_fill_ = std::min(*got, buffer_.size());
    }
    const std::size_t n = std::min(dest.size() - placed, buffer_fill_ - buffer_pos_);
    std::memcpy(dest.data() + placed, buffer_.data() + buffer_pos_, n);
    buffer_pos_ += n;
    placed += n;
  }
  return placed;
}

std::uint64_t CrcFileStreamReader::payload_left_in_block(std::uint64_t payload_position) const {
  if (payload_position / checksum_block_payload_bytes < full_blocks_)
    return checksum_block_payload_bytes - payload_position % checksum_block_payload_bytes;
  return payload_len_ - payload_position;
}

RvtResult<std::size_t> CrcFileStreamReader::read(std::span<std::uint8_t> dest) {
  if (position_ >= payload_len_ || dest.empty()) return std::size_t{0};
  const bool in_full_block = position_ / checksum_block_payload_bytes < full_blocks_;
  const std::uint64_t left = payload_left_in_block(position_);
  const std::uint64_t want = std::min<std::uint64_t>(left, dest.size());
  // After a seek past the payload, or a step over parity that failed, the
  // stream is not where this position's bytes are.
  if (auto placed = move_to_raw(raw_offset(position_)); !placed) return fail(placed.error());
  auto got = read_buffered(dest.first(static_cast<std::size_t>(want)));
  if (!got) return got;
  position_ += *got;
  if (in_full_block && *got == left) {
    if (auto skipped = move_to_raw(raw_offset(position_)); !skipped) return fail(skipped.error());
  }
  return got;
}

std::optional<std::span<const std::uint8_t>> CrcFileStreamReader::in_place(
    std::uint64_t payload_position, std::uint64_t length) const {
  if (payload_position > payload_len_ || length > payload_len_ - payload_position)
    return std::nullopt;
  // Within one full block's payload, or within the shorter block after them,
  // whose padding count and parity are payload.
  if (length > payload_left_in_block(payload_position)) return std::nullopt;
  return source_->in_place(raw_offset(payload_position), length);
}

bool CrcFileStreamReader::copy_in_place(std::uint64_t payload_position,
                                        std::span<std::uint8_t> dest) const {
  if (payload_position > payload_len_ || dest.size() > payload_len_ - payload_position)
    return false;
  std::size_t placed = 0;
  while (placed < dest.size()) {
    const std::uint64_t at = payload_position + placed;
    const std::uint64_t n =
        std::min<std::uint64_t>(dest.size() - placed, payload_left_in_block(at));
    const auto held = in_place(at, n);
    if (!held) return false;
    std::memcpy(dest.data() + placed, held->data(), held->size());
    placed += held->size();
  }
  return true;
}

RvtResult<void> CrcFileStreamReader::seek(std::uint64_t payload_position) {
  // Beyond the payload nothing is read, so the stream need not move; the
  // next read after a seek back places it.
  if (payload_position < payload_len_) {
    if (auto moved = move_to_raw(raw_offset(payload_position)); !moved) return moved;
  }
  position_ = payload_position;
  return {};
}

}  // namespace quelmar
