#include "quelmar/container/member_pieces.hpp"

#include <algorithm>

#include <zlib.h>

#include "quelmar/container/compression.hpp"

namespace quelmar {

struct MemberPieces::State {
  z_stream strm{};
  bool initialised = false;
  std::span<const std::uint8_t> deflate;
  std::size_t fed = 0;
  std::uint64_t cap = 0;
  std::uint64_t produced = 0;
  Step last = Step::More;
  ~State() {
    if (initialised) inflateEnd(&strm);
  }
};

MemberPieces::MemberPieces(std::unique_ptr<State> state) : state_(std::move(state)) {}
MemberPieces::~MemberPieces() = default;

std::unique_ptr<MemberPieces> MemberPieces::open(std::span<const std::uint8_t> stream,
                                                 std::uint64_t cap) {
  const std::size_t offset = first_gzip_member_offset(stream);
  const auto header = parse_gzip_header(stream, offset);
  if (!header) return nullptr;
  auto state = std::make_unique<State>();
  // Raw deflate, as the whole-member inflate reads it: what follows the
  // deflate data (the trailer, anything after it) is not read.
  if (inflateInit2(&state->strm, -15) != Z_OK) return nullptr;
  state->initialised = true;
  state->deflate = stream.subspan(offset + *header);
  state->cap = cap;
  return std::unique_ptr<MemberPieces>(new MemberPieces(std::move(state)));
}

MemberPieces::Step MemberPieces::append_next(UninitBytes& out, std::size_t most) {
  State& s = *state_;
  if (s.last != Step::More) return s.last;
  const std::size_t before = out.size();
  // One byte past the cap shows that the member goes on past it.
  const auto want = static_cast<std::size_t>(
      std::min<std::uint64_t>(std::max<std::size_t>(most, 1), s.cap - s.produced + 1));
  out.resize(before + want);
  s.strm.next_out = out.data() + before;
  s.strm.avail_out = static_cast<uInt>(want);
  int ret = Z_OK;
  while (s.strm.avail_out > 0) {
    if (s.strm.avail_in == 0 && s.fed < s.deflate.size()) {
      const std::size_t piece = std::min(gzip_input_buffer_bytes, s.deflate.size() - s.fed);
      // zlib's interface is not const-correct; it never writes the input.
      s.strm.next_in = const_cast<Bytef*>(s.deflate.data() + s.fed);
      s.strm.avail_in = static_cast<uInt>(piece);
      s.fed += piece;
    }
    ret = inflate(&s.strm, Z_NO_FLUSH);
    if (ret != Z_OK) break;
  }
  const std::size_t got = want - s.strm.avail_out;
  out.resize(before + got);
  s.produced += got;
  if (s.produced > s.cap || (ret != Z_OK && ret != Z_STREAM_END)) {
    s.last = Step::Refused;
  } else if (ret == Z_STREAM_END) {
    s.last = Step::End;
  }
  return s.last;
}

}  // namespace quelmar
