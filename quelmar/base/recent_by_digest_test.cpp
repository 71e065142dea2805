#include "quelmar/base/recent_by_digest.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

BytesDigest digest_of(std::string_view s) {
  return digest_of_bytes({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

TEST(RecentByDigest, GivesAValueOnlyForTheVeryBytesItWasKeptFor) {
  RecentByDigest<int> cache(4);
  cache.remember(digest_of("schema"), 1);
  const struct {
    std::string_view key;
    std::optional<int> found;
  } cases[] = {
      {"schema", 1},
      {"schem", std::nullopt},    // a prefix
      {"schema!", std::nullopt},  // one byte more
      {"schemb", std::nullopt},   // the last byte differs
      {"", std::nullopt},
      {std::string_view("schema\0", 7), std::nullopt},  // a zero byte more
  };
  for (const auto& c : cases) EXPECT_EQ(cache.find(digest_of(c.key)), c.found) << c.key;
  // Kept again for the same bytes, the first value stays.
  cache.remember(digest_of("schema"), 2);
  EXPECT_EQ(cache.find(digest_of("schema")), 1);
}

TEST(RecentByDigest, TheDigestIsTheBytesSha256AndLength) {
  // Known SHA-256 values, so that a digest of something else (a part of the
  // bytes, a cheaper hash) shows.
  const struct {
    std::string_view bytes;
    const char* sha256;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const auto& c : cases) {
    const BytesDigest d = digest_of(c.bytes);
    std::string hex;
    for (const std::uint8_t b : d.sha256) {
      hex += "0123456789abcdef"[b >> 4];
      hex += "0123456789abcdef"[b & 15];
    }
    EXPECT_EQ(hex, c.sha256) << c.bytes;
    EXPECT_EQ(d.size, c.bytes.size()) << c.bytes;
  }
  // A long run, digested whole: bytes differing only past its first pages.
  std::string long_run(1 << 20, 'x');
  const BytesDigest before = digest_of(long_run);
  long_run.back() = 'y';
  EXPECT_NE(digest_of(long_run), before);
}

TEST(RecentByDigest, TheOldestGoes) {
  RecentByDigest<int> cache(2);
  cache.remember(digest_of("a"), 1);
  cache.remember(digest_of("b"), 2);
  cache.remember(digest_of("c"), 3);
  EXPECT_EQ(cache.find(digest_of("a")), std::nullopt);
  EXPECT_EQ(cache.find(digest_of("b")), 2);
  EXPECT_EQ(cache.find(digest_of("c")), 3);
  RecentByDigest<int> none(0);
  none.remember(digest_of("a"), 1);
  EXPECT_EQ(none.find(digest_of("a")), std::nullopt);
}

}  // namespace
}  // namespace quelmar
