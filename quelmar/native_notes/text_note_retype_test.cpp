#include "quelmar/native_notes/text_note_retype.hpp"

#include <string>

#include <gtest/gtest.h>

#include "quelmar/native_notes/text_note_writer.hpp"

namespace quelmar {
namespace {

// A retyped note may keep the line breaks the document's text has; any
// other control character, a text of nothing visible or one too long for a
// note is refused before the file is opened.
TEST(TextNoteRetype, LineBreaksAreTheOnlyControlCharactersANoteTakes) {
  const struct {
    const char* what;
    std::string text;
    bool fits;
  } cases[] = {
      {"one line", "Кабинет «директора»", true},
      {"two lines", "Кабинет\nдиректора", true},
      {"a blank line between", "a\n\nb", true},
      {"a line break at the end", "a\n", true},
      {"line breaks alone", "\n\n", false},
      {"blanks between line breaks", " \n\u00a0", false},
      {"a carriage return", "a\r\nb", false},
      {"a tab", "a\tb", false},
      {"invalid UTF-8", "caf\xe9", false},
      {"the longest note", std::string(kMostTextNoteBytes, 'x'), true},
      {"one byte more", std::string(kMostTextNoteBytes + 1, 'x'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(note_text_fits(c.text), c.fits) << c.what;
}

TEST(TextNoteRetype, NoEditsGiveTheBytesBackUnopened) {
  auto out = retype_native_text_notes({1, 2}, {});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->bytes, (std::vector<std::uint8_t>{1, 2}));
}

}  // namespace
}  // namespace quelmar
