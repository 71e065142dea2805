/*
 * Checks the decoding functions against byte sequences written out by hand. Two table-driven tests
 * feed decode_text UTF-8 and UTF-16 input and compare both the text and the error flag, so a
 * replacement that goes unreported fails too. The others cover the choice of encoding by
 * byte-order mark and the exact wording of the message for invalid UTF-8.
 */
#include "quelmar/schema/text_decoding.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

// Takes ints so that one list can mix character literals with values such as 0xC3.
std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
  std::vector<std::uint8_t> out;
  for (const int b : list) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

const std::string kFffd = "\xEF\xBF\xBD";

TEST(TextDecoding, Utf8ReplacesEachMaximalBadSubsequence) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> in;
    std::string out;
    bool errors;
  };
  // The number of replacements depends on how far a sequence stays well-formed. E2 82 is a good
  // start of a three-byte sequence, so both bytes become one U+FFFD and the 'a' after them
  // survives. ED may not be followed by A0, so ED A0 80 breaks at once and gives three.
  const Case cases[] = {
      {"plain", bytes({'a', 0xC3, 0xA9}), "a\xC3\xA9", false},
      {"four bytes", bytes({0xF0, 0x9F, 0x98, 0x80}), "\xF0\x9F\x98\x80", false},
      {"lone continuation", bytes({0x80, 'a'}), kFffd + "a", true},
      {"truncated then ASCII", bytes({0xE2, 0x82, 'a'}), kFffd + "a", true},
      {"truncated at end", bytes({'a', 0xF0, 0x9F, 0x98}), "a" + kFffd, true},
      {"overlong lead", bytes({0xC0, 0xAF}), kFffd + kFffd, true},
      {"surrogate in UTF-8", bytes({0xED, 0xA0, 0x80}), kFffd + kFffd + kFffd, true},
      {"beyond U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80}), kFffd + kFffd + kFffd + kFffd, true},
      {"invalid byte FF", bytes({0xFF}), kFffd, true},
  };
  for (const auto& c : cases) {
    const DecodedText d = decode_text(c.in, TextEncoding::Utf8);
    EXPECT_EQ(d.text, c.out) << c.what;
    EXPECT_EQ(d.had_errors, c.errors) << c.what;
  }
}

TEST(TextDecoding, Utf16BothOrdersWithSurrogates) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> in;
    TextEncoding encoding;
    std::string out;
    bool errors;
  };
  // The LE pair is D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = U+1F600. A lead surrogate followed
  // by one odd byte gives a single U+FFFD for the whole tail, not two.
  const Case cases[] = {
      {"LE text", bytes({'A', 0, 0x1F, 0x04}), TextEncoding::Utf16Le, "A\xD0\x9F", false},
      {"BE text", bytes({0, 'A', 0x04, 0x1F}), TextEncoding::Utf16Be, "A\xD0\x9F", false},
      {"LE pair", bytes({0x3D, 0xD8, 0x00, 0xDE}), TextEncoding::Utf16Le, "\xF0\x9F\x98\x80",
       false},
      {"unpaired lead then A", bytes({0x00, 0xD8, 'A', 0}), TextEncoding::Utf16Le, kFffd + "A",
       true},
      {"lone trail", bytes({0x00, 0xDC}), TextEncoding::Utf16Le, kFffd, true},
      {"odd trailing byte", bytes({'A', 0, 'B'}), TextEncoding::Utf16Le, "A" + kFffd, true},
      {"lead at end plus odd byte", bytes({0x00, 0xD8, 'B'}), TextEncoding::Utf16Le, kFffd, true},
  };
  for (const auto& c : cases) {
    const DecodedText d = decode_text(c.in, c.encoding);
    EXPECT_EQ(d.text, c.out) << c.what;
    EXPECT_EQ(d.had_errors, c.errors) << c.what;
  }
}

TEST(TextDecoding, ByteOrderMarkChoosesEncodingAndIsDropped) {
  // In the first three calls the fallback differs from the marked encoding, so the mark has to
  // win; the last has no mark and depends on the fallback.
  EXPECT_EQ(decode_text_with_bom(bytes({0xEF, 0xBB, 0xBF, 'h', 'i'}), TextEncoding::Utf16Le).text,
            "hi");
  EXPECT_EQ(decode_text_with_bom(bytes({0xFF, 0xFE, 'h', 0, 'i', 0}), TextEncoding::Utf8).text,
            "hi");
  EXPECT_EQ(decode_text_with_bom(bytes({0xFE, 0xFF, 0, 'h', 0, 'i'}), TextEncoding::Utf8).text,
            "hi");
  EXPECT_EQ(decode_text_with_bom(bytes({'h', 0, 'i', 0}), TextEncoding::Utf16Le).text, "hi");
}

TEST(TextDecoding, DescribesTheFirstInvalidUtf8Sequence) {
  EXPECT_FALSE(describe_invalid_utf8(bytes({'o', 'k', 0xC3, 0xA9})));
  EXPECT_EQ(describe_invalid_utf8(bytes({'a', 0xFF, 'b'})),
            "invalid utf-8 sequence of 1 bytes from index 1");
  EXPECT_EQ(describe_invalid_utf8(bytes({'a', 'b', 0xE2, 0x82})),
            "incomplete utf-8 byte sequence from index 2");
}

}  // namespace
}  // namespace quelmar
