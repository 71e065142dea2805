// Field quoting, at every position the word-at-a-time scan can meet a
// special byte (inside a word, on its edges, in the tail) and beside the
// bytes of Cyrillic text, whose high bits must not read as a hit.

#include "src/export/csv_text/csv_field.hpp"

#include <string>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

TEST(CsvField, QuotesExactlyTheFieldsThatHoldASeparatorQuoteOrLineBreak) {
  struct Case {
    std::string text;
    std::string field;
  };
  const Case cases[] = {
      {"", ""},
      {"Труба 50", "Труба 50"},
      {"a;b", "\"a;b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"cr\r", "\"cr\r\""},
      {"Стены ↔ Перекрытия, «этаж»", "Стены ↔ Перекрытия, «этаж»"},
  };
  for (const Case& c : cases) EXPECT_EQ(csv_field(c.text), c.field) << c.text;

  const std::string fillers[] = {"x", "Ж", "\x7F", "\xFF", ":", "<", "\x0B"};
  for (const std::string& filler : fillers) {
    for (std::size_t length = 1; length <= 24; ++length) {
      std::string plain;
      while (plain.size() < length) plain += filler;
      ASSERT_EQ(csv_field(plain), plain) << length;
      for (const char special : {';', '"', '\n', '\r'}) {
        for (std::size_t at = 0; at < plain.size(); ++at) {
          std::string text = plain;
          text[at] = special;
          const std::string field = csv_field(text);
          ASSERT_TRUE(field.size() >= 2 && field.front() == '"' && field.back() == '"')
              << "special byte " << int(special) << " at " << at << " of " << length;
        }
      }
    }
  }
}

}  // namespace
}  // namespace dorvek
