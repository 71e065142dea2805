#include "quelmar/container/page_content.hpp"

#include <zlib.h>

namespace quelmar {

PageContent compress_page_content(std::span<const std::uint8_t> content, double width,
                                  double height) {
  PageContent out;
  out.width = width;
  out.height = height;
  out.bytes.assign(content.begin(), content.end());
  if (content.size() <= kPageContentCompressAbove) return out;
  // zlib's own bound fits any input in one call; a size past uLong (a 32-bit
  // long) is stored as it is.
  if (content.size() > static_cast<std::size_t>(static_cast<uLong>(-1) / 2)) return out;
  std::vector<std::uint8_t> packed(compressBound(static_cast<uLong>(content.size())));
  uLongf packed_size = static_cast<uLongf>(packed.size());
  if (compress2(packed.data(), &packed_size, content.data(), static_cast<uLong>(content.size()),
                1) != Z_OK ||
      packed_size >= content.size())
    return out;
  packed.resize(packed_size);
  out.bytes = std::move(packed);
  out.compressed = true;
  return out;
}

}  // namespace quelmar
