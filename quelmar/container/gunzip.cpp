#include "quelmar/container/gunzip.hpp"

#include <algorithm>

#include <zlib.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/container/whole_inflate.hpp"

namespace quelmar {
namespace {

// Input handed to zlib per call, so one call never sees more than it needs.
constexpr std::size_t kReadBuffer = 32768;

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> gunzip_bytes(
    std::span<const std::uint8_t> member, std::uint64_t max_output) {
  // A whole member ends the bytes with its trailer, whose length (within
  // what its bytes can expand to and the limit) is room for one libdeflate
  // call that checks the CRC-32 and length itself. Whatever it does not
  // take whole, zlib reads below and names what is wrong.
  if (member.size() >= 18) {
    const std::uint64_t stated = load_u32le(member.data() + member.size() - 4);
    if (stated <= max_output && stated <= member.size() * kDeflateMaxRatio) {
      std::vector<std::uint8_t> out;
      std::size_t consumed = 0;
      if (inflate_gzip_whole(member, stated, out, consumed) && consumed == member.size())
        return out;
    }
  }
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip wrapper only, whose trailer zlib checks itself.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::unexpected("inflateInit2 failed");
  std::vector<std::uint8_t> out;
  std::uint8_t chunk[kReadBuffer];
  std::size_t fed = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (stream.avail_in == 0) {
      if (fed == member.size()) break;
      const std::size_t take = std::min(kReadBuffer, member.size() - fed);
      stream.next_in = const_cast<Bytef*>(member.data() + fed);
      stream.avail_in = static_cast<uInt>(take);
      fed += take;
    }
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) {
      std::string message = stream.msg ? stream.msg : "inflate failed";
      inflateEnd(&stream);
      return std::unexpected(message);
    }
    const std::size_t produced = sizeof chunk - stream.avail_out;
    if (out.size() + produced > max_output) {
      inflateEnd(&stream);
      return std::unexpected("decompressed size over the limit");
    }
    out.insert(out.end(), chunk, chunk + produced);
  }
  const std::size_t left = stream.avail_in + (member.size() - fed);
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return std::unexpected("unexpected end of file");
  if (left != 0) return std::unexpected("trailing bytes after the gzip member");
  return out;
}

}  // namespace quelmar
