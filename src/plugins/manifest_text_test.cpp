/*
 * Checks the three text helpers on short inputs in memory: decoding by byte-order mark, finding
 * the encoding in an XML declaration and building the table of a single-byte code page. The
 * code-page test relies on the system's iconv knowing windows-1251 and KOI8-R.
 */
#include "src/plugins/manifest_text.hpp"

#include <string>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

TEST(ManifestText, BytesDecodeByTheirMarkAndNeverFail) {
  // Rows with zero bytes pass an explicit length, since a string built from a bare literal would
  // end at the first zero. The big-endian pair D83D DE00 joins into the one code point U+1F600.
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {std::string("\xFF\xFE\x41\x00\x42", 5), "A"},  // odd last byte dropped
      {"\xEF\xBB\xBF\x41", "A"},
      {std::string("\xFE\xFF\x00\x41", 4), "A"},
      {"\xEF\xBB", "\uFFFD"},  // a cut mark is one bad sequence, not two
      {std::string("\xFF\xFE\x00\xD8\x41\x00", 6), "\uFFFDA"},  // lone high surrogate
      {std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "\U0001F600"},
      {"\xCF\xF3\xF1\xEA", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // windows-1251 read as UTF-8
      {"caf\xC3\xA9", "caf\u00E9"},
      {"", ""},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(decode_text_bytes(bytes), text) << bytes;
}

TEST(ManifestText, TheDeclaredEncodingIsReadFromTheDeclarationOnly) {
  const struct {
    std::string bytes;
    std::optional<std::string> encoding;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><a/>", "windows-1251"},
      {"<?xml version='1.0' encoding = 'KOI8-R' ?>", "KOI8-R"},
      {"<?xml version=\"1.0\"?><a encoding=\"x\"/>", std::nullopt},  // not in the declaration
      {"<a/><?xml version=\"1.0\" encoding=\"x\"?>", std::nullopt},
      {"<?xml version=\"1.0\" encoding=\"windows-1251", std::nullopt},  // cut off
      {"<?xml version=\"1.0\" encoding=\"\"?>", std::nullopt},
      {"<?xml-stylesheet encoding=\"x\"?>", std::nullopt},
  };
  for (const auto& [bytes, encoding] : cases)
    EXPECT_EQ(declared_xml_encoding(bytes), encoding) << bytes;
}

TEST(ManifestText, OnlySingleByteAsciiPagesGiveATable) {
  const auto cp1251 = single_byte_code_page("windows-1251");
  ASSERT_TRUE(cp1251);
  EXPECT_EQ((*cp1251)['<'], '<');
  EXPECT_EQ((*cp1251)[0xCF], 0x041F);  // П
  EXPECT_EQ((*cp1251)[0xB9], 0x2116);  // №
  const auto koi8 = single_byte_code_page("KOI8-R");
  ASSERT_TRUE(koi8);
  EXPECT_EQ((*koi8)[0xF0], 0x041F);
  // The UTF names are turned away by prefix before iconv is asked. Shift_JIS has lead bytes that
  // are incomplete alone, and IBM037 does not keep ASCII in place.
  for (const char* name : {"UTF-8", "utf-16", "Shift_JIS", "UTF-7", "no-such-page", "IBM037"})
    EXPECT_FALSE(single_byte_code_page(name)) << name;
}

}  // namespace
}  // namespace dorvek
