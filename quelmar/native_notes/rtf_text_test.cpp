/*
 * Runs the converter over a table of small documents, each with the text it must give or none for
 * a refusal. The rows cover code pages, escapes, dropped content and damaged input.
 */
#include "quelmar/native_notes/rtf_text.hpp"

#include <string>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

std::optional<std::string> plain(std::string_view rtf) {
  // The length is passed along, so a NUL inside the data does not end it.
  return rtf_to_plain_text({reinterpret_cast<const std::uint8_t*>(rtf.data()), rtf.size()});
}

TEST(RtfText, ConvertsWhatTextNotesHold) {
  struct Case {
    const char* what;
    std::string rtf;
    std::optional<std::string> text;
  };
  // In the unicode row 1044 is 0x414; the '?' after it is its fallback and disappears, while the x
  // stays. In the binary row the two braces are data, so the group is still open when b is read.
  const Case cases[] = {
      {"font table dropped, final break removed",
       "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\pard Hello\\par}", "Hello"},
      {"unicode escape skips its fallback", "{\\rtf1\\uc1 \\u1044?x}", "\u0414x"},
      {"windows-1251 byte", "{\\rtf1\\ansicpg1251 \\'c4}", "\u0414"},
      {"windows-1252 byte", "{\\rtf1 \\'e9t\\'e9}", "\u00e9t\u00e9"},
      {"code page 65001 refused", "{\\rtf1\\ansicpg65001 \\'c4}", std::nullopt},
      {"hidden text dropped", "{\\rtf1 a\\v hidden\\v0 b}", "ab"},
      {"a space before the brace is empty", "{\\rtf1 }", std::nullopt},
      {"trailing white space and NUL", std::string("{\\rtf1 x}\r\n\0", 10), "x"},
      {"junk after the document", "{\\rtf1 x}y", std::nullopt},
      {"breaks and tabs", "{\\rtf1 a\\par b\\line c\\tab d}", "a\nb\nc\td"},
      {"escaped braces and backslash", "{\\rtf1 \\{a\\}\\\\}", "{a}\\"},
      {"ignored destination", "{\\rtf1 {\\*\\generator Msftedit;}x}", "x"},
      {"surrogate pair", "{\\rtf1\\uc1 \\u-10179?\\u-8704?}", "\U0001F600"},
      {"an unpaired surrogate", "{\\rtf1\\uc1 \\u-10179?}", std::nullopt},
      {"binary data skipped", std::string("{\\rtf1 a\\bin2 }}b}"), "ab"},
      {"binary data cut short", "{\\rtf1 a\\bin9 xy}", std::nullopt},
      {"not closed", "{\\rtf1 abc", std::nullopt},
      {"backslash last", "{\\rtf1 abc\\", std::nullopt},
      {"bad hex", "{\\rtf1 \\'zz}", std::nullopt},
      {"no header", "{\\rtf2 a}", std::nullopt},
      {"a parameter past 32 bits", "{\\rtf1\\fs99999999999 a}", std::nullopt},
      {"a closing brace too many", "{\\rtf1 a}}", std::nullopt},
      {"inner groups never closed", "{\\rtf1{{a}", std::nullopt},
      {"a NUL inside is no text", std::string("{\\rtf1 a\0b}", 11), "ab"},
      {"\\u past 16 bits", "{\\rtf1 \\u32768?}", std::nullopt},
      {"\\u below 16 bits", "{\\rtf1 \\u-32769?}", std::nullopt},
      {"a windows-1252 byte left unassigned", "{\\rtf1 \\'81}", "\u0081"},
      {"a windows-1251 byte left unassigned", "{\\rtf1\\ansicpg1251 \\'98}", "\u0098"},
  };
  // EXPECT lets the remaining rows run after a failure, and the row's name tells which one it was.
  // Comparing optionals also checks that a refusal is no empty string.
  for (const Case& c : cases) EXPECT_EQ(plain(c.rtf), c.text) << c.what;
}

}  // namespace
}  // namespace quelmar
