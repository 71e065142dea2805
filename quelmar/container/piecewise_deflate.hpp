#pragma once

// One raw deflate stream compressed, and proven, in pieces at once. A large
// member (an element table of hundreds of thousands of entries) deflated in
// one call costs tens of milliseconds on one core; here each piece is
// deflated on its own thread with the 32 KB before it as its dictionary and
// ends on a byte-aligned empty stored block (a sync flush), so the pieces
// join into one ordinary stream any inflater reads whole, and each piece
// can be inflated on its own from the same dictionary to prove it.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quelmar/base/error.hpp"

namespace quelmar {

// The inflated bytes of each piece but the last (which takes what is left).
inline constexpr std::size_t kDeflatePieceBytes = std::size_t{1} << 20;

struct DeflatePiece {
  std::uint64_t stream_end = 0;  // offset in the stream just past the piece
  std::uint64_t data_end = 0;    // offset in the input just past the piece
};

struct PiecewiseDeflate {
  std::vector<std::uint8_t> stream;  // one finished raw deflate stream
  std::vector<DeflatePiece> pieces;  // in order; the last ends both
};

// `input` as one finished raw deflate stream at zlib's `level` (0 to 9),
// in pieces of `piece_bytes` (at least 1): the same input, level and piece
// size give the same bytes on any number of threads. A compressor failure
// is MalformedData "deflate: {why}".
RvtResult<PiecewiseDeflate> raw_deflate_in_pieces(std::span<const std::uint8_t> input, int level,
                                                  std::size_t piece_bytes = kDeflatePieceBytes);

// The raw deflate stream at the start of `stream` inflated against the
// bytes it should hold, piece by piece at once: each piece, inflated from
// the 32 KB of `data` before it, must give exactly its bytes of `data` and
// end where `pieces` says, at a block boundary on a byte (the last at the
// end of the final block). The compressed length of the whole stream when
// it does, else nothing. Pieces of one stream that join so inflate, read
// whole, to `data`: each starts where its predecessor left a reader (on a
// byte, between blocks, with the same 32 KB behind it).
std::optional<std::uint64_t> raw_deflate_pieces_inflate_to(std::span<const std::uint8_t> stream,
                                                           std::span<const DeflatePiece> pieces,
                                                           std::span<const std::uint8_t> data);

}  // namespace quelmar
