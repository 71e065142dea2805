// A page's content stream as a PDF writer stores it: small or incompressible
// content as it is, larger text compressed into zlib data that zlib's own
// inflater gives back byte for byte, the page size passed through.

#include "quelmar/container/page_content.hpp"

#include <random>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

namespace quelmar {
namespace {

std::vector<std::uint8_t> drawing_operators(std::size_t size) {
  std::vector<std::uint8_t> out;
  for (unsigned i = 0; out.size() < size; ++i) {
    const std::string line =
        std::to_string(i % 500) + " 100 m 200 " + std::to_string(i % 7) + " l S\n";
    out.insert(out.end(), line.begin(), line.end());
  }
  out.resize(size);
  return out;
}

std::vector<std::uint8_t> noise(std::size_t size) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> out(size);
  for (auto& byte : out) byte = static_cast<std::uint8_t>(random());
  return out;
}

TEST(PageContent, OnlyLargeCompressibleContentIsCompressed) {
  struct Case {
    const char* behaviour;
    std::vector<std::uint8_t> content;
    bool compressed;
  };
  const Case cases[] = {
      {"empty content", {}, false},
      {"exactly the threshold", drawing_operators(kPageContentCompressAbove), false},
      {"one byte past it", drawing_operators(kPageContentCompressAbove + 1), true},
      {"incompressible bytes past it", noise(3 * kPageContentCompressAbove), false},
      {"a large drawing", drawing_operators(40 * kPageContentCompressAbove), true},
  };
  for (const Case& c : cases) {
    const PageContent page = compress_page_content(c.content, 595.0, 842.0);
    EXPECT_EQ(page.compressed, c.compressed) << c.behaviour;
    EXPECT_EQ(page.width, 595.0) << c.behaviour;
    EXPECT_EQ(page.height, 842.0) << c.behaviour;
    if (!page.compressed) {
      EXPECT_EQ(page.bytes, c.content) << c.behaviour;
      continue;
    }
    EXPECT_LT(page.bytes.size(), c.content.size()) << c.behaviour;
    // zlib's format: the header byte of deflate with a 32 KiB window.
    ASSERT_GE(page.bytes.size(), 2u);
    EXPECT_EQ(page.bytes[0], 0x78) << c.behaviour;
    std::vector<std::uint8_t> back(c.content.size() + 16);
    uLongf back_size = static_cast<uLongf>(back.size());
    ASSERT_EQ(uncompress(back.data(), &back_size, page.bytes.data(),
                         static_cast<uLong>(page.bytes.size())),
              Z_OK)
        << c.behaviour;
    back.resize(back_size);
    EXPECT_EQ(back, c.content) << c.behaviour;
  }
}

}  // namespace
}  // namespace quelmar
