/*
 * Checks the parts of the floor offset window that need no ImGui frame: reading typed text,
 * formatting an offset and choosing the action of a frame. Each test walks a table of cases and
 * names the failing one in its message. The refusals are compared as whole Russian sentences, so
 * the fixture sets the language first.
 */
#include "src/app/floor_windows/floor_offset_window.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {
namespace {

class FloorOffsetWindowTest : public ::testing::Test {
 protected:
  // Runs before each test, so the expected texts do not depend on the language another test left
  // set.
  void SetUp() override { set_current_language(Language::Russian); }
};

TEST_F(FloorOffsetWindowTest, TypedOffsetsAreReadAsMillimetresOrRefused) {
  struct Case {
    const char* typed;
    std::optional<double> mm;
    const char* refusal;  // when refused
  };
  // The accepted cases cover a decimal comma, surrounding blanks, unit marks and the lower limit
  // itself. The refused ones separate text that gives no finite number, "1e400" among them, from
  // numbers outside the range.
  const Case cases[] = {
      {"12,5", 12.5, nullptr},
      {"  -150 ", -150, nullptr},
      {"0,3 м", 300, nullptr},
      {"1 фт", 304.8, nullptr},
      {"-100000", -100000, nullptr},
      {"abc", std::nullopt, "Введите число в мм."},
      {"мм", std::nullopt, "Введите число в мм."},
      {"nan", std::nullopt, "Введите число в мм."},
      {"inf", std::nullopt, "Введите число в мм."},
      {"1e400", std::nullopt, "Введите число в мм."},
      // 1e9 ft: far past any storey, refused before the save is asked.
      {"3.048e11", std::nullopt, "Введите значение от -100000 до 100000 мм."},
      {"100001", std::nullopt, "Введите значение от -100000 до 100000 мм."},
  };
  for (const Case& c : cases) {
    const auto read = read_floor_offset_mm(c.typed);
    if (c.mm) {
      // ASSERT leaves the test at once, so the value is not dereferenced when reading failed. The
      // check in the other branch protects error() in the same way.
      ASSERT_TRUE(read) << c.typed << ": " << read.error();
      // Unit conversion multiplies doubles, so "0,3 м" need only come within 1e-9 of 300.
      EXPECT_NEAR(*read, *c.mm, 1e-9) << c.typed;
    } else {
      ASSERT_FALSE(read) << c.typed << " gave " << *read;
      EXPECT_EQ(read.error(), c.refusal) << c.typed;
    }
  }
}

TEST_F(FloorOffsetWindowTest, CurrentOffsetIsShownWithAtMostThreeDecimals) {
  // Rounding happens before the zeros are trimmed: 1.25049 becomes "1.250" and then "1.25", and
  // -2.0006 becomes "-2.001". Both signed zeros lose their minus.
  const std::pair<double, const char*> cases[] = {
      {0, "0"},       {-0.0, "0"},       {-0.0004, "0"},      {300, "300"},     {-150, "-150"},
      {12.5, "12.5"}, {1.25049, "1.25"}, {-2.0006, "-2.001"}, {100.1, "100.1"}, {1e5, "100000"}};
  for (const auto& [mm, shown] : cases) EXPECT_EQ(floor_offset_mm_text(mm), shown) << mm;
}

// Which action a frame's clicks choose; `current` is 300 mm throughout.
TEST_F(FloorOffsetWindowTest, ActionsNeedANewValueAndCancelComesFirst) {
  using Clicks = FloorOffsetClicks;
  enum class Want { None, Apply, Copy, Cancel };
  struct Case {
    const char* name;
    std::optional<double> typed;
    Clicks clicks;
    Want want;
  };
  // The offsets 300 + 5e-8 and 300 + 2e-7 lie on either side of the 1e-7 threshold. Cases with
  // several clicks set check the order: cancel, then apply or Enter, then the copy.
  const Case cases[] = {
      {"apply a new value", -150, {.apply = true}, Want::Apply},
      {"Enter with a new value", -150, {.enter = true}, Want::Apply},
      {"Enter is never the copy", -150, {.save_copy = true, .enter = true}, Want::Apply},
      {"the copy", -150, {.save_copy = true}, Want::Copy},
      {"the same value", 300, {.apply = true, .save_copy = true, .enter = true}, Want::None},
      {"within 1e-7 mm", 300 + 5e-8, {.apply = true, .enter = true}, Want::None},
      {"just past 1e-7 mm", 300 + 2e-7, {.enter = true}, Want::Apply},
      {"no number", std::nullopt, {.apply = true, .save_copy = true, .enter = true}, Want::None},
      {"cancel without a number", std::nullopt, {.cancel = true}, Want::Cancel},
      {"cancel before all else",
       -150,
       {.apply = true, .save_copy = true, .cancel = true, .enter = true},
       Want::Cancel},
      {"nothing clicked", -150, {}, Want::None},
  };
  for (const Case& c : cases) {
    const auto action = decide_floor_offset_action(c.typed, 300, c.clicks);
    switch (c.want) {
      case Want::None: EXPECT_FALSE(action) << c.name; break;
      case Want::Apply:
        ASSERT_TRUE(action && std::holds_alternative<ApplyToProject>(*action)) << c.name;
        // Compared exactly, because the typed value must reach the action unchanged.
        EXPECT_EQ(std::get<ApplyToProject>(*action).offset_mm, *c.typed) << c.name;
        break;
      case Want::Copy:
        ASSERT_TRUE(action && std::holds_alternative<SaveNewCopy>(*action)) << c.name;
        EXPECT_EQ(std::get<SaveNewCopy>(*action).offset_mm, *c.typed) << c.name;
        break;
      case Want::Cancel:
        EXPECT_TRUE(action && std::holds_alternative<CancelFloorOffset>(*action)) << c.name;
        break;
    }
  }
}

}  // namespace
}  // namespace dorvek
