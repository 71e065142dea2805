/*
 * Checks the outline area and the floor request made from typed texts, with hand-built loops and a
 * hand-filled sample element, so no project is opened. Both tests walk a table of named cases, and
 * the name is printed when a case fails. The second test also reads its first two rows again by
 * position after the loop.
 */
#include "src/app/floor_windows/floors_roofs_window.hpp"

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {
namespace {

using Loop = std::vector<std::array<double, 2>>;

TEST(FloorsRoofsWindowTest, OutlineAreaIsTheLargestLoopLessItsHoles) {
  const Loop square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const Loop clockwise_square{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  const Loop hole{{2, 2}, {2, 4}, {5, 4}, {5, 2}};
  const Loop l_shape{{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 5}, {0, 5}};
  struct Case {
    const char* name;
    std::vector<Loop> loops;
    double area;
  };
  // The L is 6 by 2 plus 2 by 3, so 18. The hole is 3 by 2, which leaves 100 - 6 = 94, and the 2
  // by 2 one takes off 4 more for 90.
  const Case cases[] = {
      {"no loop", {}, 0},
      {"a square", {square}, 100},
      {"drawn clockwise", {clockwise_square}, 100},
      {"a concave outline", {l_shape}, 18},
      {"with a hole", {square, hole}, 94},
      {"the hole listed first", {hole, square}, 94},
      {"two holes", {hole, square, {{6, 6}, {8, 6}, {8, 8}, {6, 8}}}, 90},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(outline_area(c.loops), c.area) << c.name;
}

// A typed rectangle becomes a floor request in feet on the sample floor's
// level and type, or a refusal naming what is wrong.
TEST(FloorsRoofsWindowTest, ATypedRectangleBecomesAFloorOnTheSampleLevelOrIsRefused) {
  // Must come before the table, whose expected refusals are translated while it is built.
  set_current_language(Language::Russian);
  Element sample;
  sample.level = 311;
  sample.type_id = 759;
  struct Case {
    const char* name;
    RectFloorTexts texts;
    std::string refusal;  // empty: accepted
  };
  // Both accepted rows share their corners, since the loop checks one set of numbers: 304,8 mm
  // with a decimal comma is 1 ft, 3048 is 10 and -609.6 is -2. The second corner lies below the
  // first, so the corners must keep their typed order.
  const Case cases[] = {
      {"corners and an offset", {"0", "304,8", "3048", "-609.6", "-150"}, ""},
      {"no offset typed", {"0", "304,8", "3048", "-609.6", " "}, ""},
      {"no number", {"0", "0", "abc", "10", "0"}, tr_format("Введите {0} числом в мм.", "X2")},
      {"a NaN corner", {"nan", "0", "10", "10", "0"}, tr_format("Введите {0} числом в мм.", "X1")},
      {"past 10 km",
       {"0", "0", "10", "1e8", "0"},
       tr_format("Значение {0} дальше 10 км от начала координат.", "Y2")},
      {"a sliver",
       {"0", "0", "0.5", "1000", "0"},
       std::string(tr("Углы прямоугольника должны отстоять не меньше чем на 1 мм по X и по Y."))},
      {"an offset of 1e9 ft",
       {"0", "0", "10", "10", "3.048e11"},
       std::string(tr("Введите значение от -100000 до 100000 мм."))},
  };
  for (const Case& c : cases) {
    const auto request = rect_floor_request(c.texts, sample);
    if (c.refusal.empty()) {
      // The error is read only when the assertion fails, as a request that holds a value has none.
      ASSERT_TRUE(request) << c.name << ": " << request.error();
      EXPECT_DOUBLE_EQ(request->a[1], 1) << c.name;
      EXPECT_DOUBLE_EQ(request->b[0], 10) << c.name;
      EXPECT_DOUBLE_EQ(request->b[1], -2) << c.name;
      EXPECT_EQ(request->level, 311) << c.name;
      EXPECT_EQ(request->floor_type, 759) << c.name;
    } else {
      ASSERT_FALSE(request) << c.name;
      EXPECT_EQ(request.error(), c.refusal) << c.name;
    }
  }
  // Rows 0 and 1 are taken by index, so a new case belongs after them.
  EXPECT_DOUBLE_EQ(rect_floor_request(cases[0].texts, sample)->height_offset, -150 / 304.8);
  EXPECT_EQ(rect_floor_request(cases[1].texts, sample)->height_offset, 0);
  // The texts are still valid here, so the refusal comes from the sample alone.
  sample.type_id.reset();
  EXPECT_EQ(rect_floor_request(cases[0].texts, sample).error(),
            tr("У выбранного перекрытия нет уровня или типа."));
}

}  // namespace
}  // namespace dorvek
