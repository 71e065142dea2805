/*
 * Checks known digests three ways for each text: in one call, through a fresh hash fed in pieces,
 * and through one hash reused from text to text.
 */
#include "quelmar/base/sha256.hpp"

#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace quelmar {
namespace {

std::span<const std::uint8_t> text_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Two lowercase digits a byte, zero padded: 0x0a gives "0a".
std::string digest_hex(const Sha256Digest& d) {
  std::string out;
  for (const std::uint8_t b : d) out += fmt::format("{:02x}", b);
  return out;
}

// The published test vectors, whole and in pieces, and a hash used again
// after it finished.
TEST(Sha256, GivesTheStandardDigestsWholeOrInPieces) {
  struct Case {
    std::string_view text;
    std::string_view digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  Sha256Hash again;
  for (const Case& c : cases) {
    EXPECT_EQ(digest_hex(sha256_of(text_bytes(c.text))), c.digest) << c.text;
    Sha256Hash pieces;
    // `substr` cuts the last piece short: the 56-byte text goes in as eleven pieces of five and
    // one of one, the empty text as none.
    for (std::size_t at = 0; at < c.text.size(); at += 5)
      pieces.update(text_bytes(c.text.substr(at, 5)));
    // An empty span must leave the digest as it was.
    pieces.update({});
    EXPECT_EQ(digest_hex(pieces.finish()), c.digest) << c.text;
    again.update(text_bytes(c.text));
    EXPECT_EQ(digest_hex(again.finish()), c.digest) << c.text << ", after an earlier digest";
  }
}

}  // namespace
}  // namespace quelmar
