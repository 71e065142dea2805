#include "quelmar/container/raw_deflate.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <oneapi/tbb/parallel_for.h>
#include <zlib.h>
#if QUELMAR_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include "quelmar/base/check.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/whole_inflate.hpp"

namespace quelmar {
namespace {

constexpr int kRawWindowBits = -15;
// zlib counts in 32-bit units; larger inputs are fed in pieces.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

#if !QUELMAR_HAVE_LIBDEFLATE
constexpr int kMemLevel = 8;

std::string zlib_message(const z_stream& strm, int rc) {
  if (strm.msg != nullptr) return strm.msg;
  return fmt::format("zlib error {}", rc);
}
#endif

}  // namespace

RvtResult<std::vector<std::uint8_t>> raw_deflate(std::span<const std::uint8_t> input, int level) {
  QUELMAR_CHECK(level >= 0 && level <= kMaxDeflateLevel, "a deflate level the compressor has");
#if QUELMAR_HAVE_LIBDEFLATE
  // One compressor per level and thread, kept: making one costs more than
  // deflating a frame (its tables are allocated, not just cleared), and a
  // compressor keeps nothing from one input to the next.
  struct Compressors {
    std::array<libdeflate_compressor*, kMaxDeflateLevel + 1> by_level{};
    Compressors() = default;
    Compressors(const Compressors&) = delete;
    Compressors& operator=(const Compressors&) = delete;
    ~Compressors() {
      for (libdeflate_compressor* c : by_level)
        if (c != nullptr) libdeflate_free_compressor(c);
    }
  };
  thread_local Compressors compressors;
  libdeflate_compressor*& compressor = compressors.by_level[static_cast<std::size_t>(level)];
  if (compressor == nullptr) compressor = libdeflate_alloc_compressor(level);
  if (compressor == nullptr) return fail(RvtError::malformed("deflate: out of memory"));
  std::vector<std::uint8_t> out(libdeflate_deflate_compress_bound(compressor, input.size()));
  const std::size_t produced =
      libdeflate_deflate_compress(compressor, input.data(), input.size(), out.data(), out.size());
  // The bound is what the compressor itself says it may need.
  QUELMAR_CHECK(produced != 0, "raw deflate output fits its bound");
  out.resize(produced);
  return out;
#else
  z_stream strm{};
  const int init = deflateInit2(&strm, std::min(level, 9), Z_DEFLATED, kRawWindowBits, kMemLevel,
                                Z_DEFAULT_STRATEGY);
  if (init != Z_OK)
    return fail(RvtError::malformed(fmt::format("deflate: {}", zlib_message(strm, init))));
  std::vector<std::uint8_t> out(
      deflateBound(&strm, static_cast<uLong>(std::min(input.size(), kMaxChunk))) + 64);
  std::size_t fed = 0;
  std::size_t produced = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (strm.avail_in == 0 && fed < input.size()) {
      const std::size_t piece = std::min(input.size() - fed, kMaxChunk);
      strm.next_in = const_cast<Bytef*>(input.data() + fed);
      strm.avail_in = static_cast<uInt>(piece);
      fed += piece;
    }
    if (produced == out.size()) out.resize(out.size() * 2);
    const std::size_t room = std::min(out.size() - produced, kMaxChunk);
    strm.next_out = out.data() + produced;
    strm.avail_out = static_cast<uInt>(room);
    rc = deflate(&strm, fed == input.size() ? Z_FINISH : Z_NO_FLUSH);
    produced += room - strm.avail_out;
    // Z_BUF_ERROR only says that no progress was possible this call; more
    // output room (or input) is given on the next turn.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      std::string why = zlib_message(strm, rc);
      deflateEnd(&strm);
      return fail(RvtError::malformed(fmt::format("deflate: {}", why)));
    }
  }
  deflateEnd(&strm);
  out.resize(produced);
  return out;
#endif
}

std::optional<std::uint64_t> raw_deflate_data_end_bit(std::span<const std::uint8_t> stream) {
  // The closing in stream order, bit 0 first: header bits 0, 1, 0 (not
  // final, fixed codes) and the 7-bit end code 0000000, then header bits
  // 1, 1, 0 (final, fixed codes) and the end code again.
  constexpr std::uint32_t kClosing = 0b00000000110000000010;
  constexpr unsigned kClosingBits = 20;
  if (stream.size() < 4) return std::nullopt;
  // The last 32 bits, stream bit (size * 8 - 32 + j) as bit j.
  const std::uint32_t last = load_u32le(stream.data() + stream.size() - 4);
  if (last == 0) return std::nullopt;
  // The final header's second bit is the last bit set: the 8 bits of the
  // block after it and under a byte of padding follow.
  const int top = 31 - std::countl_zero(last);
  const int zeros_after = 31 - top;
  if (zeros_after < 8 || zeros_after > 15) return std::nullopt;
  const int start = top - 11;
  if (((last >> start) & ((1u << kClosingBits) - 1)) != kClosing) return std::nullopt;
  return std::uint64_t{stream.size()} * 8 - 32 + static_cast<std::uint64_t>(start);
}

namespace {

// One piece of the bytes added after a stored stream's data, deflated on
// its own: the first starts inside the stored data's last byte (its
// `kept_bits` data bits go first), each later one after the 32 KB of added
// bytes before it as its dictionary. All but the last end on an empty
// stored block at a byte (a sync flush), where the next piece starts; the
// last closes the stream as the stored one was closed: a partial flush
// ends its last block and writes the empty block after it, the finish
// writes the empty final block.
RvtResult<std::vector<std::uint8_t>> deflate_appended_piece(std::span<const std::uint8_t> more,
                                                            std::size_t from, std::size_t to,
                                                            int level, int kept_bits,
                                                            std::uint8_t kept_byte) {
  const bool last = to == more.size();
  z_stream strm{};
  // A window (and hash table) no larger than the added bytes need: the
  // window only bounds how far back a match reaches, which every inflater
  // takes up to 32 KB, and zlib clears the whole hash table of a stream
  // whatever it is given, which cost more than deflating a record. A piece
  // after others takes the whole window, which its dictionary fills.
  int window_bits = 9;
  while (window_bits < -kRawWindowBits && (from > 0 || (std::size_t{1} << window_bits) < to - from))
    ++window_bits;
  const int mem_level = std::clamp(window_bits - 7, 1, 8);
  const int init =
      deflateInit2(&strm, level, Z_DEFLATED, -window_bits, mem_level, Z_DEFAULT_STRATEGY);
  const auto failed = [&](int rc) {
    std::string why = strm.msg != nullptr ? strm.msg : fmt::format("zlib error {}", rc);
    deflateEnd(&strm);
    return fail(RvtError::malformed(fmt::format("deflate: {}", why)));
  };
  if (init != Z_OK) return failed(init);
  if (from == 0 && kept_bits != 0)
    if (const int rc = deflatePrime(&strm, kept_bits, kept_byte & ((1 << kept_bits) - 1));
        rc != Z_OK)
      return failed(rc);
  if (from > 0) {
    const std::size_t start = from - std::min<std::size_t>(from, 32768);
    if (const int rc =
            deflateSetDictionary(&strm, more.data() + start, static_cast<uInt>(from - start));
        rc != Z_OK)
      return failed(rc);
  }
  // Room for the blocks, the empty blocks of the flushes and the final one.
  constexpr std::size_t kClosingRoom = 16;
  std::vector<std::uint8_t> out(deflateBound(&strm, static_cast<uLong>(to - from)) + kClosingRoom);
  strm.next_in = const_cast<Bytef*>(more.data() + from);
  strm.avail_in = static_cast<uInt>(to - from);
  std::size_t produced = 0;
  const std::array<int, 2> closing = {last ? Z_PARTIAL_FLUSH : Z_SYNC_FLUSH, Z_FINISH};
  for (std::size_t step = 0; step < (last ? 2u : 1u); ++step) {
    const int flush = closing[step];
    for (;;) {
      if (produced == out.size()) out.resize(out.size() * 2);
      const std::size_t room = std::min(out.size() - produced, kMaxChunk);
      strm.next_out = out.data() + produced;
      strm.avail_out = static_cast<uInt>(room);
      const int rc = deflate(&strm, flush);
      produced += room - strm.avail_out;
      if (rc == Z_STREAM_END) break;
      if (rc != Z_OK && rc != Z_BUF_ERROR) return failed(rc);
      // Done with a flush once it left output room unused.
      if (flush != Z_FINISH && strm.avail_in == 0 && strm.avail_out != 0) break;
    }
  }
  deflateEnd(&strm);
  out.resize(produced);
  return out;
}

}  // namespace

RvtResult<std::vector<std::uint8_t>> raw_deflate_appended(std::span<const std::uint8_t> stream,
                                                          std::uint64_t data_end_bit,
                                                          std::span<const std::uint8_t> more,
                                                          int level) {
  QUELMAR_CHECK(data_end_bit <= std::uint64_t{stream.size()} * 8 && level >= 0 && level <= 9 &&
                    more.size() <= kMaxChunk,
                "an append inside the stream, at a zlib level, of bytes zlib takes at once");
  const auto kept_bytes = static_cast<std::size_t>(data_end_bit / 8);
  const auto kept_bits = static_cast<int>(data_end_bit % 8);
  const std::uint8_t kept_byte = kept_bits != 0 ? stream[kept_bytes] : 0;
  // A large addition (a mesh of tens of thousands of triangles) is deflated
  // in pieces at once; the pieces are cut by size alone, so the bytes are
  // the same on any number of threads, and an addition of one piece is
  // deflated exactly as in one call.
  const std::size_t count =
      std::max<std::size_t>(1, (more.size() + kAppendedPieceBytes - 1) / kAppendedPieceBytes);
  std::vector<RvtResult<std::vector<std::uint8_t>>> pieces(count);
  oneapi::tbb::parallel_for(std::size_t{0}, count, [&](std::size_t i) {
    const std::size_t from = i * kAppendedPieceBytes;
    const std::size_t to = i + 1 == count ? more.size() : from + kAppendedPieceBytes;
    pieces[i] = deflate_appended_piece(more, from, to, level, kept_bits, kept_byte);
  });
  std::size_t total = kept_bytes;
  for (const auto& piece : pieces) {
    if (!piece) return fail(piece.error());
    total += piece->size();
  }
  std::vector<std::uint8_t> out;
  out.reserve(total);
  out.insert(out.end(), stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(kept_bytes));
  for (const auto& piece : pieces) out.insert(out.end(), piece->begin(), piece->end());
  return out;
}

namespace {

// Bits appended in deflate's order (the first bit in a byte's lowest bit).
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void put(std::uint64_t bits, unsigned count) {
    acc_ |= (bits & ((std::uint64_t{1} << count) - 1)) << filled_;
    filled_ += count;
    while (filled_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(acc_));
      acc_ >>= 8;
      filled_ -= 8;
    }
  }
  // Bits [from, to) of `src`, read in the same order, 48 at a time.
  void copy(std::span<const std::uint8_t> src, std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t at = from; at < to;) {
      const auto count = static_cast<unsigned>(std::min<std::uint64_t>(48, to - at));
      const auto first = static_cast<std::size_t>(at / 8);
      std::uint64_t word = 0;
      if (src.size() - first >= 8) {
        word = load_u64le(src.data() + first);
      } else {
        std::uint8_t window[8] = {};
        std::memcpy(window, src.data() + first, src.size() - first);
        word = load_u64le(window);
      }
      put(word >> (at % 8), count);
      at += count;
    }
  }
  void align() {
    if (filled_ != 0) put(0, 8 - filled_);
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t acc_ = 0;
  unsigned filled_ = 0;
};

// Where zlib's inflater stands in its input: the bits it took, less those it
// holds but has not used.
std::uint64_t bit_position(const z_stream& strm, const std::uint8_t* start) {
  return static_cast<std::uint64_t>(strm.next_in - start) * 8 -
         static_cast<unsigned>(strm.data_type & 63);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> raw_deflate_keeping_first_block(
    std::span<const std::uint8_t> stored, std::span<const std::uint8_t> stored_data,
    std::span<const std::uint8_t> data, std::size_t head, std::size_t tail, int level) {
  constexpr unsigned kFixedCodes = 1, kDynamicCodes = 2;
  if (stored.size() < 2 || head == 0 || stored_data.size() > kMaxChunk ||
      stored.size() > kMaxChunk || tail > data.size() || tail > stored_data.size())
    return std::nullopt;
  const unsigned type = (stored[0] >> 1) & 3;
  if ((stored[0] & 1) != 0 || (type != kFixedCodes && type != kDynamicCodes)) return std::nullopt;
  z_stream strm{};
  if (inflateInit2(&strm, kRawWindowBits) != Z_OK) return std::nullopt;
  struct Ender {
    z_stream& s;
    ~Ender() { inflateEnd(&s); }
  } ender{strm};
  // The output goes nowhere but through zlib's window.
  const std::size_t scratch_size = stored_data.size() + 1;
  const auto scratch = std::make_unique_for_overwrite<std::uint8_t[]>(scratch_size);
  strm.next_in = const_cast<Bytef*>(stored.data());
  strm.avail_in = static_cast<uInt>(stored.size());
  strm.next_out = scratch.get();
  strm.avail_out = 0;
  // 1. The first block's header and code tables.
  int rc = inflate(&strm, Z_TREES);
  if ((rc != Z_OK && rc != Z_BUF_ERROR) || (strm.data_type & 256) == 0) return std::nullopt;
  const std::uint64_t tables_end = bit_position(strm, stored.data());
  // 2. The first code that starts at or after `head`: once the output stops
  // there, the code zlib holds has emitted nothing yet.
  strm.avail_out = static_cast<uInt>(head);
  for (;;) {
    rc = inflate(&strm, Z_BLOCK);
    if (rc != Z_OK && rc != Z_BUF_ERROR) return std::nullopt;
    const long mark = inflateMark(&strm);
    if (mark < 0 || (strm.data_type & 128) != 0) return std::nullopt;  // the block ended
    if ((mark & 0xffff) == 0 && strm.avail_out == 0) break;
    if (strm.avail_out == 0) strm.avail_out = 1;  // inside a copy: one byte more
  }
  const long mark = inflateMark(&strm);
  const std::size_t cut = strm.total_out;
  const std::uint64_t codes_from =
      bit_position(strm, stored.data()) - static_cast<std::uint64_t>(mark >> 16);
  if (cut > 0xffff) return std::nullopt;
  // 3. The end of the first block.
  strm.avail_out = static_cast<uInt>(scratch_size - cut);
  rc = inflate(&strm, Z_BLOCK);
  if (rc != Z_OK || (strm.data_type & 128) == 0 || (strm.data_type & 64) != 0) return std::nullopt;
  const std::uint64_t block_end = bit_position(strm, stored.data());
  const std::size_t kept_to = strm.total_out;
  if (kept_to <= cut || kept_to > tail) return std::nullopt;

  auto rest = raw_deflate(data.subspan(kept_to), level);
  if (!rest) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(cut + 8 + (block_end - tables_end) / 8 + rest->size() + 16);
  BitWriter bits(out);
  // A stored block of the first bytes (not the last block, its header
  // padded to the byte), then the first block as it was stored: its header,
  // its tables and its codes from the cut on.
  bits.put(0, 3);
  bits.align();
  bits.put(cut, 16);
  bits.put(~cut & 0xffff, 16);
  for (std::size_t i = 0; i < cut; ++i) bits.put(data[i], 8);
  bits.put(type << 1, 3);
  bits.copy(stored, 3, tables_end);
  bits.copy(stored, codes_from, block_end);
  // An empty stored block brings the stream to a byte, where the new
  // stream of the rest goes as it is (it ends where its last byte does).
  bits.put(0, 3);
  bits.align();
  bits.put(0, 16);
  bits.put(0xffff, 16);
  out.insert(out.end(), rest->begin(), rest->end());
  return out;
}

std::optional<RawInflateResult> raw_inflate(std::span<const std::uint8_t> input, std::uint64_t cap,
                                            std::uint64_t room_per_byte) {
  if (auto whole = inflate_raw_whole(input, cap, 0, room_per_byte)) {
    if (whole->bytes.size() > cap) return std::nullopt;
    return RawInflateResult{std::move(whole->bytes), whole->consumed};
  }
  z_stream strm{};
  if (inflateInit2(&strm, kRawWindowBits) != Z_OK) return std::nullopt;
  RawInflateResult result;
  constexpr std::size_t kStep = 65536;
  std::size_t fed = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (strm.avail_in == 0) {
      if (fed == input.size()) break;  // ran out before the stream ended
      const std::size_t piece = std::min(input.size() - fed, kMaxChunk);
      strm.next_in = const_cast<Bytef*>(input.data() + fed);
      strm.avail_in = static_cast<uInt>(piece);
      fed += piece;
    }
    const std::size_t have = result.bytes.size();
    if (have > cap) break;
    // One byte past the cap tells "exactly at the cap" from "over it".
    const std::size_t room =
        static_cast<std::size_t>(std::min<std::uint64_t>(kStep, cap - have + 1));
    result.bytes.resize(have + room);
    strm.next_out = result.bytes.data() + have;
    strm.avail_out = static_cast<uInt>(room);
    rc = inflate(&strm, Z_NO_FLUSH);
    result.bytes.resize(have + (room - strm.avail_out));
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
    if (rc == Z_BUF_ERROR && strm.avail_in != 0 && strm.avail_out != 0) break;
  }
  const bool ended = rc == Z_STREAM_END;
  result.consumed = fed - strm.avail_in;
  inflateEnd(&strm);
  if (!ended || result.bytes.size() > cap) return std::nullopt;
  return result;
}

}  // namespace quelmar
