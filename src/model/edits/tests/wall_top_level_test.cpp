// The height a wall bound to a top level gets: the level's elevation plus the
// offset, above the base, in Revit's single precision as well.

#include "src/model/edits/wall_top_level.hpp"

#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

TEST(WallTopLevel, TheTopMustBeARevitLevelAboveTheBase) {
  set_current_language(Language::Russian);
  // Level 0 counts as a Revit level and the negative id does not, so the boundary between the two
  // lies below zero.
  const std::vector<Level> levels{{0, "L1", 0.0}, {7, "L2", 10.0}, {-5, "Рабочий", 20.0}};
  const char* not_native = "Для привязки верха выберите нативный уровень Revit.";
  const char* not_above = "Верх стены с учётом смещения должен находиться выше основания.";
  // A case with a height expects success and leaves the refusal null; a case without one compares
  // the refusal text.
  struct Case {
    const char* name;
    ElementId level;
    double offset, base;
    std::optional<double> height;
    const char* refusal;
  };
  const double nan = std::nan("");
  // The expected height is elevation plus offset minus base: 10 + 1.5 - 2 = 9.5, and 10 - 7.5 - 2
  // = 0.5. An offset of -8 gives exactly 0 and is refused, so a top level with the base is not
  // enough. The offset 1e39 is finite as a double but exceeds the largest float, about 3.4e38.
  const Case cases[] = {
      {"a level above the base", 7, 0, 2, 8.0, nullptr},
      {"an offset above the level", 7, 1.5, 2, 9.5, nullptr},
      {"an offset below it, still above the base", 7, -7.5, 2, 0.5, nullptr},
      {"the top at the base", 7, -8, 2, std::nullopt, not_above},
      {"the top below the base", 0, 0, 2, std::nullopt, not_above},
      // 1e-9 ft apart: one number in single precision.
      {"above only in double precision", 7, 1e-9, 10, std::nullopt, not_above},
      {"a base that is no number", 7, 0, nan, std::nullopt, not_above},
      {"an offset that is no number", 7, nan, 0, std::nullopt, not_above},
      {"an offset past single precision", 7, 1e39, 0, std::nullopt, not_above},
      {"a working level of the editor", -5, 0, 0, std::nullopt, not_native},
      {"no such level", 99, 0, 0, std::nullopt, not_native},
  };
  for (const Case& c : cases) {
    const auto got = wall_height_to_top_level(levels, c.level, c.offset, c.base);
    if (c.height) {
      // The assertion comes before the dereference, since reading the value of a refused result is
      // undefined; it also ends the test at the first such case, hence the case name in the
      // message.
      ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error();
      EXPECT_DOUBLE_EQ(*got, *c.height) << c.name;
    } else {
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error(), c.refusal) << c.name;
    }
  }
}

}  // namespace
}  // namespace dorvek
