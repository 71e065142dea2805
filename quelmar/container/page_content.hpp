#pragma once

// The content stream of a page as a PDF writer stores it: compressed into
// the zlib format (RFC 1950, the /FlateDecode filter) when that makes it
// shorter, else as it is. Small pages are never compressed: below the
// threshold the few bytes won do not pay for the filter's inflation on
// every viewer's draw.

#include <cstdint>
#include <span>
#include <vector>

namespace quelmar {

// Content of at most this many bytes is stored as it is.
inline constexpr std::size_t kPageContentCompressAbove = 65'536;

struct PageContent {
  std::vector<std::uint8_t> bytes;
  double width = 0;  // the page's size, passed through untouched
  double height = 0;
  bool compressed = false;  // `bytes` are zlib data of the content
};

// Compression at level 1 in one call; the content unchanged (flag false)
// when it is small, when compression fails or when the result is not
// shorter.
PageContent compress_page_content(std::span<const std::uint8_t> content, double width,
                                  double height);

}  // namespace quelmar
