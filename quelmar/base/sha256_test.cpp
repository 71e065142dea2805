#include "quelmar/base/sha256.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string hex(std::span<const std::uint8_t> b) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t c : b) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The published test vectors, and a key that tells apart every pair of
// inputs a cache could confuse.
TEST(Sha256, GivesThePublishedDigestsAndKeysThatTellBytesApart) {
  EXPECT_EQ(hex(sha256_of(bytes("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex(sha256_of(bytes(""))),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  const DigestKey key = digest_key(bytes("abc"));
  EXPECT_EQ(hex(std::span(key).first(32)), hex(sha256_of(bytes("abc"))));
  EXPECT_EQ(hex(std::span(key).last(8)), "0300000000000000") << "the length, little-endian";
  EXPECT_EQ(digest_key(bytes("abc")), key);
  for (const std::string_view other : {"abd", "ab", "", "cba"})
    EXPECT_NE(digest_key(bytes(other)), key) << other;
  const std::string_view with_nul("abc\0", 4);
  EXPECT_NE(digest_key(bytes(with_nul)), key);
}

}  // namespace
}  // namespace quelmar
