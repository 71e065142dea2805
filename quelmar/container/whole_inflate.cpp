#include "quelmar/container/whole_inflate.hpp"

#include <algorithm>
#include <memory>

#if QUELMAR_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include "quelmar/base/endian.hpp"

namespace quelmar {
namespace {

// The smallest gzip header and the trailer.
constexpr std::size_t kGzipOverhead = 18;
// What is first given room for when nothing better is known, per
// compressed byte: the "Global/" members inflate to six or seven times
// their size, partition frames to about seven.
constexpr std::uint64_t kFirstRoomPerByte = 8;
constexpr std::uint64_t kLeastFirstRoom = 65536;
// A first room the caller guessed is taken up to this much per compressed
// byte: a guess read from where a trailer may not be (a stream with bytes
// after its member) is often far off, and room is zeroed before it is
// used, so a wild guess would cost more than inflating twice.
constexpr std::uint64_t kMostGuessPerByte = 16;
// Beyond any size a 64-bit process could hold: keeps `cap + 1` from wrapping.
constexpr std::uint64_t kLargestRoom = std::uint64_t{1} << 40;

#if QUELMAR_HAVE_LIBDEFLATE
// One decompressor per thread, made on first use: it holds no state
// between calls, and making one costs more than inflating a small member.
libdeflate_decompressor* thread_decompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)>
      decompressor(libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  return decompressor.get();
}
#endif

}  // namespace

std::optional<std::uint64_t> believable_stated_size(std::span<const std::uint8_t> member,
                                                    std::uint64_t cap) {
  if (member.size() <= kGzipOverhead) return std::nullopt;
  const std::uint64_t stated = load_u32le(member.data() + member.size() - 4);
  if (stated == 0 || stated > cap || stated > member.size() * kDeflateMaxRatio) return std::nullopt;
  return stated;
}

#if QUELMAR_HAVE_LIBDEFLATE
bool inflate_gzip_whole(std::span<const std::uint8_t> member, std::uint64_t stated,
                        std::vector<std::uint8_t>& out, std::size_t& consumed) {
  libdeflate_decompressor* decompressor = thread_decompressor();
  if (!decompressor || member.size() <= kGzipOverhead || stated > member.size() * kDeflateMaxRatio)
    return false;
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(stated));
  std::size_t used = 0;
  std::size_t produced = 0;
  const libdeflate_result result = libdeflate_gzip_decompress_ex(
      decompressor, member.data(), member.size(), out.data() + start, stated, &used, &produced);
  if (result != LIBDEFLATE_SUCCESS || produced != stated) {
    out.resize(start);
    return false;
  }
  consumed = used;
  return true;
}

std::optional<WholeInflate> inflate_raw_whole(std::span<const std::uint8_t> input,
                                              std::uint64_t cap, std::uint64_t first_room) {
  libdeflate_decompressor* decompressor = thread_decompressor();
  if (!decompressor || input.empty()) return std::nullopt;
  const std::uint64_t most = std::min({cap, input.size() * kDeflateMaxRatio, kLargestRoom}) + 1;
  const std::uint64_t guess = first_room > 0 && first_room <= input.size() * kMostGuessPerByte
                                  ? first_room
                                  : std::max(kLeastFirstRoom, input.size() * kFirstRoomPerByte);
  std::uint64_t room = std::min(most, guess);
  WholeInflate result;
  for (;;) {
    result.bytes.resize(static_cast<std::size_t>(room));
    std::size_t used = 0;
    std::size_t produced = 0;
    const libdeflate_result r = libdeflate_deflate_decompress_ex(
        decompressor, input.data(), input.size(), result.bytes.data(), result.bytes.size(), &used,
        &produced);
    if (r == LIBDEFLATE_SUCCESS) {
      result.bytes.resize(produced);
      // Room guessed well above the output is given back: the output is
      // often kept (a parsed table, a stream's records), and eight times
      // the input held for a member that inflated to three would be most
      // of a small file's peak. One copy costs a fraction of the inflate.
      if (result.bytes.capacity() - produced > produced / 8) result.bytes.shrink_to_fit();
      result.consumed = used;
      return result;
    }
    if (r != LIBDEFLATE_INSUFFICIENT_SPACE || room == most) return std::nullopt;
    room = std::min(most, room * 4);
  }
}
#else
bool inflate_gzip_whole(std::span<const std::uint8_t>, std::uint64_t, std::vector<std::uint8_t>&,
                        std::size_t&) {
  return false;
}

std::optional<WholeInflate> inflate_raw_whole(std::span<const std::uint8_t>, std::uint64_t,
                                              std::uint64_t) {
  return std::nullopt;
}
#endif

}  // namespace quelmar
