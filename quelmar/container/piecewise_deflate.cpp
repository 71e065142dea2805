/*
 * Deflates an input in parallel pieces that join into a single raw deflate stream, and checks in
 * parallel that such a stream inflates to given data. Each piece is primed with the input just
 * before it, so no task waits for another's output, and each but the last ends in a sync flush, so
 * the pieces can be laid end to end. The joined result carries a table of cumulative end positions
 * in stream and data. The checker takes that table to find where each piece starts and inflates it
 * independently, priming it from the expected data.
 */
#include "quelmar/container/piecewise_deflate.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <oneapi/tbb/parallel_for.h>
#include <zlib.h>

namespace quelmar {
namespace {

// Negative window bits select raw deflate, without header or checksum, which would otherwise sit
// in the middle of the joined stream. The 15 means a window of 2^15 = 32,768 bytes, the value of
// kWindowBytes.
constexpr int kRawWindowBits = -15;
constexpr int kMemLevel = 8;
constexpr std::size_t kWindowBytes = 32768;
// zlib counts in 32-bit lengths: a piece stays well below them.
constexpr std::size_t kLargestPiece = std::size_t{1} << 30;

// The input's bytes [from, to), deflated after the window before `from`:
// closed by a sync flush, or finished for the last piece.
RvtResult<std::vector<std::uint8_t>> deflate_piece(std::span<const std::uint8_t> input,
                                                   std::size_t from, std::size_t to, int level,
                                                   bool last) {
  z_stream strm{};
  const int init =
      deflateInit2(&strm, level, Z_DEFLATED, kRawWindowBits, kMemLevel, Z_DEFAULT_STRATEGY);
  if (init != Z_OK) return fail(RvtError::malformed(fmt::format("deflate: zlib error {}", init)));
  // Declared only after a successful init, so that each return below releases zlib's state.
  struct Ender {
    z_stream& s;
    ~Ender() { deflateEnd(&s); }
  } ender{strm};
  if (from > 0) {
    // At `from` 10,000 the window is the whole 10,000 bytes before it; at 100,000 it starts at
    // 67,232. A decoder that has read the earlier pieces holds these same bytes, so matches may
    // reach back into them.
    const std::size_t start = from - std::min(from, kWindowBytes);
    if (deflateSetDictionary(&strm, input.data() + start, static_cast<uInt>(from - start)) != Z_OK)
      return fail(RvtError::malformed("deflate: the window before a piece was not taken"));
  }
  std::vector<std::uint8_t> out(deflateBound(&strm, static_cast<uLong>(to - from)) + 16);
  strm.next_in = const_cast<Bytef*>(input.data() + from);
  strm.avail_in = static_cast<uInt>(to - from);
  std::size_t produced = 0;
  const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  for (;;) {
    // Growing may move the storage, so next_out is derived afresh from `produced` on each round.
    if (produced == out.size()) out.resize(out.size() * 2);
    strm.next_out = out.data() + produced;
    strm.avail_out = static_cast<uInt>(out.size() - produced);
    const int rc = deflate(&strm, flush);
    produced = out.size() - strm.avail_out;
    if (rc == Z_STREAM_END) break;
    // A sync flush is done once it left output room unused.
    if (!last && rc == Z_OK && strm.avail_in == 0 && strm.avail_out != 0) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR)
      return fail(RvtError::malformed(fmt::format(
          "deflate: {}", strm.msg != nullptr ? strm.msg : "zlib error " + std::to_string(rc))));
  }
  out.resize(produced);
  return out;
}

// Whether the stream's bytes [stream_from, stream_to), inflated from the
// window of `data` before `data_from`, give exactly data's [data_from,
// data_to) and stop there: the last piece at the end of the final block,
// any other between blocks on a byte boundary with no bit left over.
bool piece_inflates_to(std::span<const std::uint8_t> stream, std::uint64_t stream_from,
                       std::uint64_t stream_to, std::span<const std::uint8_t> data,
                       std::uint64_t data_from, std::uint64_t data_to, bool last) {
  // Order is checked before the differences are taken, as unsigned subtraction would wrap. The
  // size limits, 2^31 stream bytes and 2^30 data bytes, keep the casts to zlib's 32-bit lengths
  // exact.
  if (stream_from > stream_to || stream_to > stream.size() || data_from > data_to ||
      data_to > data.size() || stream_to - stream_from > kLargestPiece * 2 ||
      data_to - data_from > kLargestPiece)
    return false;
  z_stream strm{};
  if (inflateInit2(&strm, kRawWindowBits) != Z_OK) return false;
  struct Ender {
    z_stream& s;
    ~Ender() { inflateEnd(&s); }
  } ender{strm};
  if (data_from > 0) {
    const std::uint64_t start = data_from - std::min<std::uint64_t>(data_from, kWindowBytes);
    if (inflateSetDictionary(&strm, data.data() + start, static_cast<uInt>(data_from - start)) !=
        Z_OK)
      return false;
  }
  // One byte of room more than the piece holds tells a piece that inflates
  // to more from one that stops at its end.
  const std::size_t expected = static_cast<std::size_t>(data_to - data_from);
  const auto out = std::make_unique_for_overwrite<std::uint8_t[]>(expected + 1);
  strm.next_in = const_cast<Bytef*>(stream.data() + stream_from);
  strm.avail_in = static_cast<uInt>(stream_to - stream_from);
  strm.next_out = out.get();
  strm.avail_out = static_cast<uInt>(expected + 1);
  // If the piece has no stream bytes, the loop does not run: rc stays Z_OK and data_type stays 0,
  // so both branches below reject it.
  int rc = Z_OK;
  while (rc == Z_OK && strm.avail_in != 0 && strm.avail_out != 0) rc = inflate(&strm, Z_SYNC_FLUSH);
  if (strm.avail_in != 0 || strm.total_out != expected) return false;
  if (last) {
    if (rc != Z_STREAM_END) return false;
  } else {
    // Between blocks (128), not in the final one (64), no bits held (0-7).
    const bool between_blocks =
        (strm.data_type & 128) != 0 && (strm.data_type & 64) == 0 && (strm.data_type & 7) == 0;
    if ((rc != Z_OK && rc != Z_BUF_ERROR) || !between_blocks) return false;
  }
  return std::equal(out.get(), out.get() + expected, data.begin() + data_from);
}

}  // namespace

RvtResult<PiecewiseDeflate> raw_deflate_in_pieces(std::span<const std::uint8_t> input, int level,
                                                  std::size_t piece_bytes) {
  if (level < 0 || level > 9) return fail(RvtError::malformed("deflate: level out of range"));
  // Raising 0 to 1 also protects the division below.
  piece_bytes = std::clamp<std::size_t>(piece_bytes, 1, kLargestPiece);
  // Rounds up: 10 bytes in pieces of 4 make 3 pieces. Empty input still gets one piece, because a
  // valid stream needs a final block.
  const std::size_t count =
      std::max<std::size_t>(1, (input.size() + piece_bytes - 1) / piece_bytes);
  std::vector<RvtResult<std::vector<std::uint8_t>>> pieces(count);
  // Each task writes only its own slot of `pieces`, so no lock is needed.
  oneapi::tbb::parallel_for(std::size_t{0}, count, [&](std::size_t i) {
    const std::size_t from = i * piece_bytes;
    const std::size_t to = i + 1 == count ? input.size() : from + piece_bytes;
    pieces[i] = deflate_piece(input, from, to, level, i + 1 == count);
  });
  PiecewiseDeflate result;
  std::size_t total = 0;
  // Errors are looked at in index order, so the lowest failing piece is reported whichever task
  // ended first.
  for (const auto& piece : pieces) {
    if (!piece) return fail(piece.error());
    total += piece->size();
  }
  result.stream.reserve(total);
  result.pieces.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    result.stream.insert(result.stream.end(), pieces[i]->begin(), pieces[i]->end());
    // Both ends are cumulative. For 10 bytes in pieces of 4 the data ends are 4, 8 and 10.
    result.pieces.push_back(
        {result.stream.size(), i + 1 == count ? input.size() : (i + 1) * piece_bytes});
  }
  return result;
}

// Returns the stream length the pieces cover, or nullopt on any mismatch. The stream may be longer
// than that; bytes after the last piece are not examined.
std::optional<std::uint64_t> raw_deflate_pieces_inflate_to(std::span<const std::uint8_t> stream,
                                                           std::span<const DeflatePiece> pieces,
                                                           std::span<const std::uint8_t> data) {
  if (pieces.empty() || pieces.back().data_end != data.size() ||
      pieces.back().stream_end > stream.size())
    return std::nullopt;
  // Ends that never decrease, together with the bounds on the last one above, place every piece
  // inside both spans.
  for (std::size_t i = 1; i < pieces.size(); ++i)
    if (pieces[i].stream_end < pieces[i - 1].stream_end ||
        pieces[i].data_end < pieces[i - 1].data_end)
      return std::nullopt;
  // Relaxed order is enough, as the flag only lets later tasks skip work and parallel_for waits
  // for all tasks before the final load.
  std::atomic<bool> all{true};
  oneapi::tbb::parallel_for(std::size_t{0}, pieces.size(), [&](std::size_t i) {
    if (!all.load(std::memory_order_relaxed)) return;
    const std::uint64_t stream_from = i == 0 ? 0 : pieces[i - 1].stream_end;
    const std::uint64_t data_from = i == 0 ? 0 : pieces[i - 1].data_end;
    // Priming from `data` is sound only because all pieces must pass: if the earlier ones match,
    // this window is what a sequential inflater would hold here. The byte-boundary check inside
    // then ensures that the next piece starts where such an inflater would continue.
    if (!piece_inflates_to(stream, stream_from, pieces[i].stream_end, data, data_from,
                           pieces[i].data_end, i + 1 == pieces.size()))
      all.store(false, std::memory_order_relaxed);
  });
  if (!all.load()) return std::nullopt;
  return pieces.back().stream_end;
}

}  // namespace quelmar
