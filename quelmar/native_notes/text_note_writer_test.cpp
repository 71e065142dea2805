/*
 * Checks which strings count as a one-line note and what the writer does with an empty note list.
 */
#include "quelmar/native_notes/text_note_writer.hpp"

#include <string>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

TEST(TextNoteWriter, OnlyOneVisibleLineOfValidTextIsANote) {
  const struct {
    const char* what;
    std::string text;
    bool accepted;
  } cases[] = {
      {"plain", "Outdoor Dining", true},
      {"Cyrillic and quotes", "Кабинет «директора» \"Б\"", true},
      {"300 characters", std::string(300, 'x'), true},
      {"a line feed", "one\ntwo", false},
      {"a tab", "one\ttwo", false},
      {"a C1 control", "one\u0085two", false},
      {"DEL", "one\x7ftwo", false},
      {"spaces only", "  \u00a0 ", false},
      {"empty", "", false},
      {"64 KB", std::string(65536, 'x'), false},
      {"invalid UTF-8", "caf\xe9", false},
      {"a surrogate", "\xed\xa0\x80", false},
  };
  // Length alone does not refuse 300 characters, while 65536 does; the blank case mixes plain
  // spaces with U+00A0, so neither counts as visible.
  for (const auto& c : cases) EXPECT_EQ(single_line_note_text(c.text), c.accepted) << c.what;
}

// Two bytes are no project file, so success shows the input is returned without being opened.
TEST(TextNoteWriter, NoNotesGiveTheBytesBackUnopened) {
  auto out = create_native_text_notes({1, 2}, {});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->bytes, (std::vector<std::uint8_t>{1, 2}));
}

}  // namespace
}  // namespace quelmar
