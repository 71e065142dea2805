/*
 * Runs one table of allowed and refused paths through the check and compares the full message,
 * including the code and the byte offset. Each refused text is checked a second time as a
 * filesystem path.
 */
#include "src/files/outside_path.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

using namespace std::string_literals;

TEST(OutsidePathTest, ControlCharactersAreRefusedWhereverTheyStand) {
  set_current_language(Language::English);
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> character;  // "U+0000 (byte 10)"; none: the path is used
  };
  // The `s` suffix keeps the text after a NUL; a plain literal would end there. Literals are split
  // before "b.rvt" because "b" is a hex digit and would join the escape. Offsets count bytes from
  // 0: in "/tmp/a\nb.rvt" the line feed is byte 6.
  const Case cases[] = {
      {"a plain path", "/home/ann/Проект 2024/model.rvt", std::nullopt},
      {"spaces, quotes and marks", "/tmp/a \"b\" 'c' & d (copy) #2.ifc", std::nullopt},
      {"bytes that are not UTF-8", "/tmp/\xff\xfe.rvt", std::nullopt},
      {"a no-break space (C2 A0)",
       "/tmp/a\xc2\xa0"
       "b.rvt",
       std::nullopt},
      {"a lone C2 at the end", "/tmp/a\xc2", std::nullopt},
      {"an empty path", "", std::nullopt},
      {"a NUL before another extension", "victim.rvt\0.obj"s, "U+0000 (byte 10)"},
      {"a NUL first", "\0/etc"s, "U+0000 (byte 0)"},
      {"a line feed", "/tmp/a\nb.rvt", "U+000A (byte 6)"},
      {"a carriage return", "/tmp/a.rvt\r", "U+000D (byte 10)"},
      {"a tab", "/tmp/\tb.rvt", "U+0009 (byte 5)"},
      {"an escape", "/tmp/\x1b[2Jb.rvt", "U+001B (byte 5)"},
      {"DEL", "/tmp/a\x7f.rvt", "U+007F (byte 6)"},
      {"a C1 control in UTF-8",
       "/tmp/a\xc2\x85"
       "b.rvt",
       "U+0085 (byte 6)"},
      {"the last C1 control", "/tmp/\xc2\x9f", "U+009F (byte 5)"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> refused = outside_path_refusal(std::string_view(c.text));
    if (!c.character) {
      // The message is read only when the check fails, which is when `refused` holds one.
      EXPECT_FALSE(refused.has_value()) << c.what << ": " << *refused;
      continue;
    }
    // An ASSERT, so that the test ends here before an empty optional is read below.
    ASSERT_TRUE(refused.has_value()) << c.what;
    EXPECT_EQ(*refused,
              "The path contains the control character " + *c.character + "; choose another path.")
        << c.what;
    // A path built from the same text says the same: the check sees the
    // whole name, not the part the system would read.
    EXPECT_EQ(outside_path_refusal(std::filesystem::path(c.text).native()), refused) << c.what;
  }
}

}  // namespace
}  // namespace dorvek
