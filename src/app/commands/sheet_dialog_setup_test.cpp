#include "src/app/commands/sheet_dialog_setup.hpp"

#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace dorvek::commands {
namespace {

Element boxed(ElementId id, Point3d lo, Point3d hi) {
  Element e;
  e.id = id;
  e.lo = lo;
  e.hi = hi;
  return e;
}

TEST(SheetDialogSetup, TheCropAreaIsTheSelectionsPlanBoxWidenedByTwoMetres) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  Model m;
  m.elements[1] = boxed(1, {0, 0, 0}, {10, 1, 3});
  m.elements[2] = boxed(2, {nan, 5, 0}, {2, 6, 1});   // only its y counts
  m.elements[3] = boxed(3, {-inf, 0, 0}, {1, 1, 1});  // no finite x
  struct Case {
    std::set<ElementId> selection;
    std::array<double, 4> expected;
  } cases[] = {
      {{1}, {-2000, -2000, 5048, 2304.8}},
      {{1, 2}, {-2000, -2000, 5048, 6 * 304.8 + 2000}},
      {{1, 99}, {-2000, -2000, 5048, 2304.8}},  // an id the model lacks is skipped
      {{2, 3}, {0, 0, 0, 0}},                   // no finite x extent at all
      {{}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const std::array<double, 4> got = sheet_crop_area_mm(m, c.selection);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-9) << i;
  }
}

NativeSheet numbered(ElementId id, std::string number) {
  NativeSheet sheet;
  sheet.id = id;
  sheet.number = std::move(number);
  return sheet;
}

TEST(SheetDialogSetup, TheNumberIsTheFirstNoSheetTakesAsItNowStands) {
  Model m;
  EXPECT_EQ(first_free_sheet_number(m), "A-001");
  m.native_sheets = {{5, numbered(5, "A-001")}, {6, numbered(6, "a-002")}};
  EXPECT_EQ(first_free_sheet_number(m), "A-003");
  // A sheet renumbered since the file was read frees its old number; its
  // latest edit is the one that counts.
  m.journal = {edit::SetSheetProperties{5, "A-003", "", ""},
               edit::SetSheetProperties{5, "B-1", "", ""}};
  EXPECT_EQ(current_sheet_number(m, m.native_sheets.at(5)), "B-1");
  EXPECT_EQ(first_free_sheet_number(m), "A-001");
  // Only ASCII letters fold; the lengths must match.
  m.journal.clear();
  m.native_sheets = {{5, numbered(5, "A-0001")}, {6, numbered(6, "А-001")}};  // a Cyrillic А
  EXPECT_EQ(first_free_sheet_number(m), "A-001");
  // Past 999 the number grows a digit.
  m.native_sheets.clear();
  for (int n = 1; n <= 999; ++n) m.native_sheets[n] = numbered(n, fmt::format("A-{:03}", n));
  EXPECT_EQ(first_free_sheet_number(m), "A-1000");
}

TEST(SheetDialogSetup, OnlyACalibratedTitleBlockOffersTheLevelsOfItsPlanClosuresInModelOrder) {
  const std::vector<Level> levels{{245423, "Этаж 2", 10}, {7, "Other", 0}, {311, "Этаж 1", 0}};
  quelmar::SheetCalibration calibration;
  calibration.sets.emplace_back().title_block_type_id = 382615;
  calibration.plan.closures = {{311, 312, 311, {}}, {245423, 245424, 245423, {}}};
  EXPECT_EQ(sheet_plan_levels(382615, levels, calibration),
            (std::vector<SheetPlanChoice>{{245423, "Этаж 2"}, {311, "Этаж 1"}}));
  EXPECT_TRUE(sheet_plan_levels(382616, levels, calibration).empty());
  EXPECT_TRUE(sheet_plan_levels(0, levels, calibration).empty());
  // The table the library ships holds no set: no level is offered.
  EXPECT_TRUE(sheet_plan_levels(382615, levels).empty());
}

}  // namespace
}  // namespace dorvek::commands
