#include "src/model/temp_element_ids.hpp"

#include <gtest/gtest.h>

#include "src/model/edits/tests/edit_test_support.hpp"

namespace dorvek {
namespace {

using test::small_model;

// A level holding an id of the temporary band (as IFC-imported levels from
// -5001 down do once 5,000 copies were made): copies pass over it, when first
// applied, when regenerated from the journal, and in a batch, so a rename of
// the copy renames the copy and the level keeps its name.
TEST(TempElementIds, CopiesPassOverIdsThatLevelsHold) {
  Model m = small_model();
  m.levels.push_back({-2, "IFC storey", 20.0});
  ASSERT_TRUE(m.apply_edit(edit::Copy{10, 1, 0, 0}));
  ASSERT_TRUE(m.apply_edit(edit::Copy{10, 2, 0, 0}));
  EXPECT_TRUE(m.elements.contains(-1));
  EXPECT_FALSE(m.elements.contains(-2));
  EXPECT_TRUE(m.elements.contains(-3));
  EXPECT_EQ(m.next_temp, -4);
  ASSERT_TRUE(m.apply_edit(edit::Rename{-3, "copy"}));
  EXPECT_EQ(m.levels.back().name, "IFC storey");
  EXPECT_EQ(m.name_of(-3), "copy");

  m.undo();
  m.undo();
  EXPECT_FALSE(m.elements.contains(-3));
  m.redo();
  m.redo();
  EXPECT_TRUE(m.elements.contains(-3));
  EXPECT_EQ(m.name_of(-3), "copy");
  m.regenerate_wall_geometry();
  EXPECT_TRUE(m.elements.contains(-1));
  EXPECT_TRUE(m.elements.contains(-3));
  EXPECT_FALSE(m.elements.contains(-2));
  EXPECT_EQ(m.next_temp, -4);
}

TEST(TempElementIds, CounterSkipsRunsOfLevelIds) {
  Model m = small_model();
  m.levels.push_back({-5001, "a", 0.0});
  m.levels.push_back({-5002, "b", 3.0});
  EXPECT_EQ(next_free_temp_id(m, -5000), -5000);
  EXPECT_EQ(next_free_temp_id(m, -5001), -5003);
  ElementId counter = -5001;
  EXPECT_EQ(take_temp_id(m, counter), -5003);
  EXPECT_EQ(counter, -5004);
}

}  // namespace
}  // namespace dorvek
