// The simple note layout: what is split, what decodes, what is built, and
// that a built stream splits and decodes back to its text; the code pages
// at the bytes where the standard's tables and the C library's differ.

#include "quelmar/native_notes/simple_rtf.hpp"

#include <string>

#include <gtest/gtest.h>

#include "quelmar/native_notes/code_pages.hpp"
#include "quelmar/native_notes/rtf_text.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The view carries its length, so NUL bytes inside the text are copied too. Keep the result in a
// named variable where it is split, since the split's spans point into it.
Bytes bytes(std::string_view s) { return {s.begin(), s.end()}; }
std::string text(std::span<const std::uint8_t> b) { return {b.begin(), b.end()}; }

// The length is spelled out because a string built from the literal alone would stop before the
// NUL: four bytes of "\par", CR LF, "}", CR LF and the NUL make 10.
const std::string kEnd{"\\par\r\n}\r\n\0", 10};
// Names no code page, so hex and raw bytes under it are windows-1252. The space after "\fs20"
// belongs to the prefix; a body starts right behind it.
const std::string kPrefix = "{\\rtf1\\ansi\\pard\\fs20 ";

TEST(SimpleRtf, SplitsOnlyTheSimpleLayout) {
  struct Case {
    const char* what;
    std::string rtf;
    // None means the stream must be refused; a pair with an empty body is still an accepted
    // stream.
    std::optional<std::pair<std::string, std::string>> split;  // prefix, body
  };
  // In the third row "\fs10" stands before "\pard" and is passed over, and the "x" after "\pard"
  // becomes part of the prefix. Cutting the end to nine bytes drops just its NUL, which is enough
  // for a refusal.
  const Case cases[] = {
      {"prefix, body and end", kPrefix + "Hello" + kEnd, {{kPrefix, "Hello"}}},
      {"an empty body", kPrefix + kEnd, {{kPrefix, ""}}},
      {"the first \\fs after \\pard",
       "{\\rtf1\\fs10 \\pard x\\fs24 a" + kEnd,
       {{"{\\rtf1\\fs10 \\pard x\\fs24 ", "a"}}},
      {"no header", "{\\rtf2\\pard\\fs20 a" + kEnd, std::nullopt},
      {"no \\pard", "{\\rtf1\\fs20 a" + kEnd, std::nullopt},
      {"no \\fs after \\pard", "{\\rtf1\\fs20 \\pard a" + kEnd, std::nullopt},
      {"\\fs without digits", "{\\rtf1\\pard\\fs a" + kEnd, std::nullopt},
      {"\\fs digits without a space", "{\\rtf1\\pard\\fs20\\b a" + kEnd, std::nullopt},
      {"ends in \\par} alone", kPrefix + "a\\par}", std::nullopt},
      {"the end without its NUL", kPrefix + "a" + kEnd.substr(0, 9), std::nullopt},
      {"too short for the end", "{\\rtf1\\pard\\fs20 \\par", std::nullopt},
      {"shorter than the header", "{\\rt", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes rtf = bytes(c.rtf);
    const auto split = split_simple_rtf(rtf);
    // Has to be an ASSERT: once both sides agree and the refusals have been skipped, `c.split` is
    // known to hold a value and can be dereferenced below.
    ASSERT_EQ(split.has_value(), c.split.has_value());
    if (!split) continue;
    EXPECT_EQ(text(split->prefix), c.split->first);
    EXPECT_EQ(text(split->body), c.split->second);
  }
}

TEST(SimpleRtf, DecodesTheBodySyntaxAndRefusesAnythingElse) {
  struct Case {
    const char* what;
    std::string prefix, body;
    std::optional<std::string> text;
  };
  // Differs from `kPrefix` by the code page word, so the same body byte reads differently: 0xcf is
  // U+041F here.
  const std::string cyrillic = "{\\rtf1\\ansi\\ansicpg1251\\pard\\fs20 ";
  // Negative numbers are units less 65536: -10179 is 0xD83D and -8704 is 0xDE00, together U+1F600.
  // In the "\par" row two spaces follow the first "\par"; one is eaten and the other stays as
  // text.
  const Case cases[] = {
      {"plain ASCII", kPrefix, "Hello, world", "Hello, world"},
      {"escaped backslash and braces", kPrefix, "a\\{b\\}\\\\c", "a{b}\\c"},
      {"\\u escapes", kPrefix, "\\u1055?\\u1088?\\u1080?", "\u041f\u0440\u0438"},
      {"a surrogate pair", kPrefix, "\\u-10179?\\u-8704?", "\U0001F600"},
      {"the extremes of 16 bits", kPrefix, "\\u-32768?\\u32767?", "\u8000\u7fff"},
      {"\\par a line break, one space eaten", kPrefix, "a\\par  b\\par c", "a\n b\nc"},
      {"CR and LF are layout", kPrefix, "a\r\nb", "ab"},
      {"windows-1252 hex byte", kPrefix, "caf\\'e9", "caf\u00e9"},
      {"windows-1251 hex byte", cyrillic, "\\'cf\\'d0", "\u041f\u0420"},
      {"windows-1251 raw byte", cyrillic, "\xcf", "\u041f"},
      {"windows-1252 raw byte", kPrefix, "\x80", "\u20ac"},
      {"an empty body", kPrefix, "", ""},
      {"another control word", kPrefix, "\\b bold", std::nullopt},
      {"\\pard is no line break", kPrefix, "a\\pard b", std::nullopt},
      {"an opening brace", kPrefix, "a{b", std::nullopt},
      {"a closing brace", kPrefix, "a}b", std::nullopt},
      {"\\u without a question mark", kPrefix, "\\u1055 x", std::nullopt},
      {"\\u past 16 bits", kPrefix, "\\u32768?", std::nullopt},
      {"\\u below 16 bits", kPrefix, "\\u-32769?", std::nullopt},
      {"\\u without digits", kPrefix, "\\u-?", std::nullopt},
      {"\\u of many digits", kPrefix, "\\u99999999999999999999?", std::nullopt},
      {"a hex byte cut short", kPrefix, "\\'e", std::nullopt},
      {"a bad hex digit", kPrefix, "\\'eg", std::nullopt},
      {"a backslash last", kPrefix, "a\\", std::nullopt},
      {"a NUL inside", kPrefix, std::string("a\0b", 3), std::nullopt},
      {"a tab", kPrefix, "a\tb", std::nullopt},
      {"an unpaired surrogate", kPrefix, "\\u-10179?", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes prefix = bytes(c.prefix), body = bytes(c.body);
    // Compares optionals, so a refused body and an empty text are told apart: the first equals
    // none, the second an empty string.
    EXPECT_EQ(decode_simple_rtf_body(prefix, body), c.text);
  }
}

TEST(SimpleRtf, BuildsEscapedTextThatSplitsAndDecodesBack) {
  struct Case {
    const char* what;
    std::string text, body;
  };
  // Units from 0x8000 are written as signed numbers: 0xFF01 is 65281, less 65536 gives -255.
  // U+0081 must come out as a unit although windows-1252 maps byte 0x81 to it. The space opening
  // the second line survives decoding because CR LF stands between it and "\par", which would
  // otherwise eat it.
  const Case cases[] = {
      {"braces and backslash", "a{b}\\c", "a\\{b\\}\\\\c"},
      {"Cyrillic outside windows-1252 as \\u units", "\u041f\u0440\u0438\u0432\u0435\u0442",
       "\\u1055?\\u1088?\\u1080?\\u1074?\\u1077?\\u1090?"},
      {"a character outside the BMP as its pair", "\U0001F600", "\\u-10179?\\u-8704?"},
      {"windows-1252 characters as their bytes", "Au\u00dfen \u20ac", "Au\\'dfen \\'80"},
      {"a fullwidth sign and a C1 control as units", "\uff01\u0081", "\\u-255?\\u129?"},
      {"a line break as Revit writes it", "a\n b\n", "a\\par\r\n b\\par\r\n"},
      {"a tab and a CR as units", "a\tb\rc", "a\\u9?b\\u13?c"},
      {"an empty text", "", ""},
  };
  const Bytes prefix = bytes(kPrefix);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto built = build_simple_rtf(prefix, c.text);
    ASSERT_TRUE(built);
    // Compares the whole stream byte for byte, so a changed prefix or end fails here even if the
    // text would still decode.
    EXPECT_EQ(text(*built), kPrefix + c.body + kEnd);
    const auto split = split_simple_rtf(*built);
    ASSERT_TRUE(split);
    EXPECT_EQ(text(split->prefix), kPrefix);
    EXPECT_EQ(decode_simple_rtf_body(split->prefix, split->body), c.text);
  }
  EXPECT_FALSE(build_simple_rtf(prefix, "\xff\xfe"));  // no UTF-8
  // Under windows-1251 Cyrillic is written as its bytes, and the euro sign
  // of windows-1252 is 0x88.
  const Bytes cyrillic = bytes("{\\rtf1\\ansi\\ansicpg1251\\pard\\fs20 ");
  // The last character, U+00E9, has no byte in windows-1251, so it is written as the unit 233; the
  // same character under `kPrefix` would be a hex byte.
  const auto built = build_simple_rtf(cyrillic, "\u041f\u0440 \u20ac \u00e9");
  ASSERT_TRUE(built);
  EXPECT_EQ(text(*built), text(cyrillic) + "\\'cf\\'f0 \\'88 \\u233?" + kEnd);
  const auto split = split_simple_rtf(*built);
  ASSERT_TRUE(split);
  EXPECT_EQ(decode_simple_rtf_body(split->prefix, split->body), "\u041f\u0440 \u20ac \u00e9");
}

// 10 MB of text: one pass, the same text back, through the simple layout
// and the general reader.
TEST(SimpleRtf, ALargeTextRoundTrips) {
  std::string big;
  big.reserve(10'000'000);
  while (big.size() < 10'000'000) big += "Abc \u0416{}\\ ";
  const Bytes prefix = bytes(kPrefix);
  const auto built = build_simple_rtf(prefix, big);
  ASSERT_TRUE(built);
  const auto split = split_simple_rtf(*built);
  ASSERT_TRUE(split);
  EXPECT_EQ(decode_simple_rtf_body(split->prefix, split->body), big);
  EXPECT_EQ(rtf_to_plain_text(*built), big);
}

TEST(CodePages, FollowTheStandardsIndexes) {
  struct Case {
    RtfCodePage page;
    std::uint8_t byte;
    char16_t unit;
  };
  // Bytes without a character of their own map to the control of the same value, such as 0x98 in
  // windows-1251 and 0x81 in windows-1252. The euro sign sits at 0x88 in the first page and 0x80
  // in the second, so mixed-up tables show.
  const Case cases[] = {
      {RtfCodePage::Windows1251, 0x41, u'A'},      {RtfCodePage::Windows1251, 0x80, u'\u0402'},
      {RtfCodePage::Windows1251, 0x88, u'\u20ac'}, {RtfCodePage::Windows1251, 0x98, u'\u0098'},
      {RtfCodePage::Windows1251, 0xb9, u'\u2116'}, {RtfCodePage::Windows1251, 0xc0, u'\u0410'},
      {RtfCodePage::Windows1251, 0xff, u'\u044f'}, {RtfCodePage::Windows1252, 0x80, u'\u20ac'},
      {RtfCodePage::Windows1252, 0x81, u'\u0081'}, {RtfCodePage::Windows1252, 0x8d, u'\u008d'},
      {RtfCodePage::Windows1252, 0x8f, u'\u008f'}, {RtfCodePage::Windows1252, 0x90, u'\u0090'},
      {RtfCodePage::Windows1252, 0x9d, u'\u009d'}, {RtfCodePage::Windows1252, 0x9f, u'\u0178'},
      {RtfCodePage::Windows1252, 0x83, u'\u0192'}, {RtfCodePage::Windows1252, 0xe9, u'\u00e9'},
  };
  // The cast makes a failure print the byte's number; a `std::uint8_t` would be streamed as a
  // character.
  for (const Case& c : cases) EXPECT_EQ(code_page_unit(c.page, c.byte), c.unit) << int(c.byte);
}

}  // namespace
}  // namespace quelmar
