/*
 * Runs parse_element_codes over a table of typed texts and compares both the set of ids and the
 * count of invalid pieces.
 */
#include "src/app/dialogs/element_codes.hpp"

#include <string>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

TEST(ElementCodesTest, PiecesAreSignedDecimalIdsAndEverythingElseIsCountedInvalid) {
  // Each expected value is the ids, then the invalid count: "#12, 15;abc  12" gives 12 and 15 once
  // each and one invalid piece. In "#+5 +#5" only the first is a number, as number signs are
  // dropped only from the front. The literal with \xff is split because the 6 after it would
  // otherwise be read as part of the escape.
  const struct {
    const char* behaviour;
    std::string text;
    ElementCodes codes;
  } cases[] = {
      {"a comma, a semicolon and blanks cut; a repeated id is one",
       "#12, 15;abc  12",
       {{12, 15}, 1}},
      {"a plus sign and a number sign before a minus", "+7 #-3", {{-3, 7}, 0}},
      {"several number signs", "###40", {{40}, 0}},
      {"a lone plus, minus and number sign", "+ - #", {{}, 3}},
      {"digits followed by a letter", "12a", {{}, 1}},
      {"twenty digits are past 64 bits", "12345678901234567890", {{}, 1}},
      {"the 64-bit ends are ids",
       "-9223372036854775808 9223372036854775807",
       {{INT64_MIN, INT64_MAX}, 0}},
      {"a sign after the number sign only", "#+5 +#5", {{5}, 1}},
      {"only separators", " ,;\t\n", {{}, 0}},
      {"empty", "", {{}, 0}},
      {"a non-breaking space and an ideographic space cut", "1\u00a02\u30003", {{1, 2, 3}, 0}},
      {"Arabic-Indic digits are not decimal digits here", "\u0661\u0662", {{}, 1}},
      {"a malformed byte spoils its piece only",
       "5 \xff"
       "6 7",
       {{5, 7}, 1}},
      {"an invalid code repeated counts each time", "x x 3", {{3}, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_element_codes(c.text), c.codes) << c.behaviour;
}

}  // namespace
}  // namespace dorvek
