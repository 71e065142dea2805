/*
 * Pins the edge cases of the Unicode helpers: which byte sequences count as malformed, and how
 * trimming, lower-casing and lossy conversion treat a bad byte amid good text.
 */
#include "src/i18n/unicode_text.hpp"

#include <gtest/gtest.h>

namespace dorvek {
namespace {

TEST(UnicodeTextTest, ValidatesUtf8Strictly) {
  EXPECT_TRUE(is_valid_utf8("Стены 墙 🏠"));
  EXPECT_TRUE(is_valid_utf8(""));
  // In order: a byte that cannot start a sequence, an overlong slash, the surrogate U+D800, a
  // cut-off sequence, a stray continuation byte, and 110000 hex, one past the last code point.
  for (std::string_view bad :
       {"\xff", "\xc0\xaf", "\xed\xa0\x80", "\xe2\x82", "a\x80", "\xf4\x90\x80\x80"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << testing::PrintToString(bad);
  }
}

TEST(UnicodeTextTest, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_unicode_whitespace(" \t\u00A0Стены\u3000\n"), "Стены");
  EXPECT_EQ(trim_unicode_whitespace("a b"), "a b");
  EXPECT_EQ(trim_unicode_whitespace("\u2003"), "");
  EXPECT_EQ(trim_unicode_whitespace("x\xff "), "x\xff");
}

TEST(UnicodeTextTest, LowerCasesBeyondAscii) {
  EXPECT_EQ(to_lower_unicode("СТЕНЫ Doors WÄNDE ÇATI"), "стены doors wände çati");
  EXPECT_EQ(to_lower_unicode("墙"), "墙");
  EXPECT_EQ(to_lower_unicode("A\xffZ"), "a\xffz");
}

TEST(UnicodeTextTest, LossyConversionReplacesOnlyBadBytes) {
  EXPECT_EQ(to_valid_utf8_lossy("plan\xff.rvt"), "plan\uFFFD.rvt");
  EXPECT_EQ(to_valid_utf8_lossy("Проект.rvt"), "Проект.rvt");
}

}  // namespace
}  // namespace dorvek
