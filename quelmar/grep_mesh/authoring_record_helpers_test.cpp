/*
 * Exercises the three record helpers on small values built by hand. The roof pairs and the grid
 * view run from tables whose `what` text names the failing case, the dimension type from four
 * direct calls. The grid table starts from one transfer that succeeds and departs from it in one
 * respect per case, so a wrong answer points to the condition its case names.
 */
#include "quelmar/grep_mesh/authoring_record_helpers.hpp"

#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

ArchiveValue f64(double v) { return av::F64{v}; }
ArchiveValue list(std::vector<ArchiveValue> items) { return av::List{std::move(items)}; }

// Doubling and then adding 0.5 tells the two steps apart: 2 remapped is 4, remapped and raised
// 4.5.
const RoofCoordinateRemap kDouble{[](double v) { return 2 * v; }, 0.5};

TEST(RoofPrototypePairs, RemapsEveryPairInOrderAndStopsAtTheFirstFault) {
  struct Case {
    const char* what;
    ArchiveValue value;
    bool add_offset;
    const char* error;  // null: success
    ArchiveValue after;
  };
  const Case cases[] = {
      {"empty", list({}), false, nullptr, list({})},
      {"with the offset", list({list({f64(1), f64(2)})}), true, nullptr,
       list({list({f64(2), f64(4.5)})})},
      {"a pair of one", list({list({f64(1), f64(2)}), list({f64(3)})}), false,
       "invalid gable roof surface coordinates", list({list({f64(2), f64(4)}), list({f64(3)})})},
      {"an integer coordinate", list({list({av::Int{1}, f64(2)})}), false,
       "expected roof prototype coordinate", list({list({av::Int{1}, f64(2)})})},
      {"not a list", f64(1), false, "expected roof prototype list", f64(1)},
      {"an item not a list", list({f64(1)}), false, "expected roof prototype list", list({f64(1)})},
  };
  for (const Case& c : cases) {
    // A copy, because the cases are const and the helper writes into the value it is given.
    ArchiveValue value = c.value;
    const auto result = remap_roof_prototype_pairs(kDouble, value, c.add_offset);
    if (c.error) {
      // Fatal, since the next line reads `error()`, which needs a failed result.
      ASSERT_FALSE(result) << c.what;
      EXPECT_EQ(result.error().text(), c.error) << c.what;
    } else {
      EXPECT_TRUE(result) << c.what;
    }
    // Compared after failures too, which pins what a stopped run leaves behind: in "a pair of one"
    // the first pair is already (2, 4) while the 3 is untouched.
    EXPECT_TRUE(value.eq(c.after)) << c.what;
  }
}

TEST(DimensionType, ExplicitThenKeyedCandidateThenSmallestId) {
  const std::vector<DimensionTypeCandidate> candidates = {
      {5, "linear"}, {7, "angular"}, {12, "linear"}};
  // 44 is neither a candidate nor in the set, and is still returned.
  EXPECT_EQ(choose_dimension_type(candidates, {12, 9}, "linear", 44), 44);
  EXPECT_EQ(choose_dimension_type(candidates, {12, 9}, "linear"), 12);  // 5 is not in the set
  EXPECT_EQ(choose_dimension_type(candidates, {12, 9}, "radial"), 9);
  EXPECT_EQ(choose_dimension_type(candidates, {}, "linear"), std::nullopt);
}

// Each condition on its own refuses the view: not found in the source, the
// target's floor plan of the level another view (or none), the view unnamed
// or named otherwise in either project, the level missing from either list
// or at another elevation (beyond 1e-6 ft).
TEST(GridDimensionView, TheViewOnlyWhenBothProjectsAgreeOnItAndOnTheLevel) {
  const std::map<std::int64_t, std::string> names = {{40, "Level 1"}, {41, "Level 2"}};
  const std::vector<LevelElevation> levels = {{7, 0.0}, {8, 10.0}};
  // Level 8 gives back the view it is asked about, or 41 when asked about none; any other level
  // has no plan.
  const auto plan_of = [](std::int64_t level, std::optional<std::int64_t> view) {
    return level == 8 ? std::optional<std::int64_t>(view.value_or(41)) : std::nullopt;
  };
  // Holds pointers to `names` and spans over `levels`, so both must outlive the copies made of it
  // below.
  const GridDimensionTransfer base{8, 10.0, plan_of, &names, &names, levels, levels};
  EXPECT_EQ(grid_dimension_view(true, 41, base), 41);

  const std::map<std::int64_t, std::string> renamed = {{41, "Level 2 copy"}};
  // Either side of the 1e-6 ft tolerance: 1e-5 off is another level, 1e-7 off the same one.
  const std::vector<LevelElevation> moved = {{8, 10.0 + 1e-5}};
  const std::vector<LevelElevation> nearly = {{8, 10.0 + 1e-7}};
  struct Case {
    const char* what;
    bool found;
    GridDimensionTransfer transfer;
    std::optional<std::int64_t> expected;
  };
  std::vector<Case> cases = {{"not found in the source", false, base, std::nullopt}};
  auto with = [&](const char* what, auto change, std::optional<std::int64_t> expected) {
    Case c{what, true, base, expected};
    change(c.transfer);
    cases.push_back(c);
  };
  // Level 7 at 0.0 is in both level lists, so only the missing plan can refuse it.
  with(
      "no floor plan on that level in the target",
      [](GridDimensionTransfer& t) {
        t.level_id = 7;
        t.level_elevation_ft = 0.0;
      },
      std::nullopt);
  with(
      "the target's plan is another view",
      [](GridDimensionTransfer& t) {
        t.target_floor_plan = [](std::int64_t, std::optional<std::int64_t>) {
          return std::optional<std::int64_t>(40);
        };
      },
      std::nullopt);
  // Calling an empty `std::function` would throw, so this also shows that it is tested before use.
  with(
      "no lookup", [](GridDimensionTransfer& t) { t.target_floor_plan = nullptr; }, std::nullopt);
  with(
      "renamed in the target", [&](GridDimensionTransfer& t) { t.target_view_names = &renamed; },
      std::nullopt);
  with(
      "unnamed in the source", [](GridDimensionTransfer& t) { t.source_view_names = nullptr; },
      std::nullopt);
  with(
      "level moved in the target", [&](GridDimensionTransfer& t) { t.target_levels = moved; },
      std::nullopt);
  with(
      "level missing in the source", [&](GridDimensionTransfer& t) { t.source_levels = {}; },
      std::nullopt);
  with(
      "elevations within 1e-6 ft", [&](GridDimensionTransfer& t) { t.target_levels = nearly; }, 41);
  for (const Case& c : cases)
    EXPECT_EQ(grid_dimension_view(c.found, 41, c.transfer), c.expected) << c.what;
}

}  // namespace
}  // namespace quelmar
