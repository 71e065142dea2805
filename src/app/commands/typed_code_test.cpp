/*
 * Plays frames of typed text through expiry and feeding, then checks the command from the last
 * frame and the letters left behind. One test runs a table of typing sequences, the other fixes
 * the exact edge of the time-out.
 */
#include "src/app/commands/typed_code.hpp"

#include <gtest/gtest.h>

namespace dorvek::commands {
namespace {

// Letters as the keyboard delivers them, frame by frame, each with its time.
struct Typed {
  std::u32string text;
  double time;
};

std::vector<std::optional<Command>> type(TypedCode& code, const std::vector<Typed>& frames) {
  std::vector<std::optional<Command>> out;
  for (const Typed& f : frames) {
    // Expiry must come first: feeding renews the time, after which the pause would measure 0 and
    // the old letter would survive.
    expire_typed_code(code, f.time);
    out.push_back(feed_typed_code(code, f.text, f.time));
  }
  return out;
}

TEST(TypedCodeTest, TwoLettersWithinTheTimeOutRunTheirCommand) {
  const Command wall = Command::of_tool(ToolKind::Wall);
  struct Case {
    const char* what;
    std::vector<Typed> frames;
    std::optional<Command> last;
    std::string left;
  };
  const Case cases[] = {
      {"W then A", {{U"w", 0}, {U"a", 1.0}}, wall, ""},
      {"a pause of 2 s starts over", {{U"w", 0}, {U"a", 2.0}}, std::nullopt, "A"},
      {"both in one frame", {{U"WA", 0}}, wall, ""},
      {"Russian layout", {{U"цф", 0}}, wall, ""},
      {"X W A: the third letter completes WA", {{U"x", 0}, {U"w", 0.2}, {U"a", 0.4}}, wall, ""},
      {"digits and spaces between letters", {{U"w", 0}, {U"1 ", 0.1}, {U"a", 0.2}}, wall, ""},
      {"a third letter that completes nothing",
       {{U"q", 0}, {U"x", 0.1}, {U"j", 0.2}},
       std::nullopt,
       "J"},
      {"only signs", {{U"1+ ", 0}}, std::nullopt, ""},
      {"ё is no code letter", {{U"ёё", 0}}, std::nullopt, "ЁЁ"},
  };
  for (const Case& c : cases) {
    // A fresh buffer for each case keeps leftovers such as "A" or "J" out of the next one.
    TypedCode code;
    const auto results = type(code, c.frames);
    EXPECT_EQ(results.back(), c.last) << c.what;
    EXPECT_EQ(code.letters, c.left) << c.what;
  }
}

TEST(TypedCodeTest, ExpiresOnlyAfterOneAndAHalfSeconds) {
  TypedCode code;
  feed_typed_code(code, U"z", 10.0);
  // 11.5 - 10.0 is exactly 1.5, and only a longer pause expires, so Z stays; at 11.51 it goes.
  expire_typed_code(code, 11.5);
  EXPECT_EQ(code.letters, "Z");
  expire_typed_code(code, 11.51);
  EXPECT_TRUE(code.letters.empty());
  EXPECT_FALSE(code.time);
}

}  // namespace
}  // namespace dorvek::commands
