#include "src/ui/window_icon.hpp"

#include <zlib.h>

namespace dorvek {

std::vector<unsigned char> decode_window_icon(std::span<const unsigned char> zlib_stream) {
  // One spare byte tells a stream that holds more than an icon from one that
  // holds exactly an icon, without inflating whatever a damaged stream claims.
  std::vector<unsigned char> pixels(kWindowIconBytes + 1);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  z.next_in = const_cast<Bytef*>(zlib_stream.data());
  z.avail_in = static_cast<uInt>(zlib_stream.size());
  z.next_out = pixels.data();
  z.avail_out = static_cast<uInt>(pixels.size());
  int status = Z_OK;
  while (status == Z_OK && z.avail_out > 0 && z.avail_in > 0) status = inflate(&z, Z_NO_FLUSH);
  // An inflation error is not fatal: what came out so far is judged by its size.
  std::size_t produced = pixels.size() - z.avail_out;
  inflateEnd(&z);
  if (produced != kWindowIconBytes) return {};
  pixels.resize(kWindowIconBytes);
  return pixels;
}

}  // namespace dorvek
