// Ctrl+Z of the clouds' placements by picks: the last one goes back only
// while no model step came after it, a cloud removed since is passed over
// for the placement before, and nothing is taken back twice.

#include <gtest/gtest.h>

#include "src/app/cloud_panel/cloud_panel.hpp"
#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

PointCloud cloud_named(const char* title) {
  PointCloud c;
  c.title = title;
  c.transform.unit = CloudUnit::Ft;
  c.base_transform = c.transform;
  c.points.push_back({0, 0, 0, 255, 0, 255, 255});
  c.points.push_back({10, 0, 0, 255, 0, 255, 255});
  c.local = {{0, 0, 0}, {10, 0, 0}};
  c.points_id = next_cloud_points_id();
  return c;
}

CloudTransform turned(double degrees, double x_m) {
  CloudTransform t;
  t.unit = CloudUnit::Ft;
  t.rotate_z_deg = degrees;
  t.translate = {x_m, 0, 0};
  return t;
}

TEST(CloudPlacementUndo, TheLastPlacementGoesBackWhileNoModelStepCameAfter) {
  set_current_language(Language::Russian);
  CloudPanelState state;
  EXPECT_EQ(undo_cloud_placement(state, nullptr, 0), std::nullopt) << "nothing placed";
  state.point_clouds = {cloud_named("a"), cloud_named("b")};
  PointCloud& a = state.point_clouds[0];
  const std::uint64_t a_id = a.points_id, b_id = state.point_clouds[1].points_id;
  // a placed twice (after 1 and 2 model steps), b once in between.
  state.placement_undo = {
      {a_id, turned(0, 0), 1}, {b_id, turned(5, 1), 2}, {a_id, turned(30, 2), 2}};
  a.set_transform(turned(90, 3));

  // A model step made after the last placement is the one to undo first.
  EXPECT_EQ(undo_cloud_placement(state, nullptr, 3), std::nullopt);
  EXPECT_EQ(state.placement_undo.size(), 3u);
  EXPECT_EQ(a.transform, turned(90, 3));

  EXPECT_EQ(undo_cloud_placement(state, nullptr, 2),
            "Посадка облака «a» отменена (Ctrl+Z): RMSE=0 мм");
  EXPECT_EQ(state.point_clouds[0].transform, turned(30, 2));
  // b was removed since: its placement has nothing to take back, and the
  // next one at the same height does not go with it.
  state.point_clouds.pop_back();
  EXPECT_EQ(undo_cloud_placement(state, nullptr, 2), std::nullopt);
  EXPECT_EQ(state.placement_undo.size(), 1u);
  EXPECT_EQ(undo_cloud_placement(state, nullptr, 1),
            "Посадка облака «a» отменена (Ctrl+Z): RMSE=0 мм");
  EXPECT_EQ(state.point_clouds[0].transform, turned(0, 0));
  EXPECT_TRUE(state.placement_undo.empty());
  EXPECT_EQ(undo_cloud_placement(state, nullptr, 1), std::nullopt) << "taken back once";
}

// Ctrl+Y of a placement taken back: only while the model's histories are
// as high as when it was taken back (a model step undone or made since
// comes first, or clears it), a cloud removed since is passed over, and a
// new placement clears what could be brought back.
TEST(CloudPlacementUndo, ATakenBackPlacementComesBackWhileTheModelsHistoriesStand) {
  set_current_language(Language::Russian);
  CloudPanelState state;
  EXPECT_EQ(redo_cloud_placement(state, nullptr, 0, 0), std::nullopt) << "nothing taken back";
  state.point_clouds = {cloud_named("a"), cloud_named("b")};
  const std::uint64_t a_id = state.point_clouds[0].points_id;
  const std::uint64_t b_id = state.point_clouds[1].points_id;
  state.placement_undo = {{b_id, turned(5, 1), 1}, {a_id, turned(0, 0), 1}};
  state.point_clouds[0].set_transform(turned(30, 2));
  state.point_clouds[1].set_transform(turned(10, 4));
  // Both taken back with one model step behind and two ahead.
  ASSERT_TRUE(undo_cloud_placement(state, nullptr, 1, 2));
  ASSERT_TRUE(undo_cloud_placement(state, nullptr, 1, 2));
  EXPECT_EQ(state.point_clouds[0].transform, turned(0, 0));
  EXPECT_EQ(state.point_clouds[1].transform, turned(5, 1));

  const struct {
    const char* what;
    std::size_t undo_height, redo_height;
  } stale[] = {{"a model step undone since", 0, 3}, {"a model step made since", 2, 0}};
  for (const auto& c : stale)
    EXPECT_EQ(redo_cloud_placement(state, nullptr, c.undo_height, c.redo_height), std::nullopt)
        << c.what;
  EXPECT_EQ(state.placement_redo.size(), 2u);

  EXPECT_EQ(redo_cloud_placement(state, nullptr, 1, 2),
            "Посадка облака «b» повторена (Ctrl+Y): RMSE=0 мм");
  EXPECT_EQ(state.point_clouds[1].transform, turned(10, 4));
  // Brought back, it is taken back again by the next Ctrl+Z.
  ASSERT_EQ(state.placement_undo.size(), 1u);
  EXPECT_EQ(state.placement_undo.back().cloud_id, b_id);
  ASSERT_TRUE(undo_cloud_placement(state, nullptr, 1, 2));
  EXPECT_EQ(state.point_clouds[1].transform, turned(5, 1));

  // a is removed: its placement, the last taken back, is passed over for
  // b's.
  state.point_clouds.erase(state.point_clouds.begin());
  state.placement_redo.push_back(CloudPlacementRedo{{a_id, turned(0, 0), 1}, turned(30, 2), 2});
  EXPECT_EQ(redo_cloud_placement(state, nullptr, 1, 2),
            "Посадка облака «b» повторена (Ctrl+Y): RMSE=0 мм");
  EXPECT_EQ(state.point_clouds[0].transform, turned(10, 4));
}

// After Ctrl+Z of a placement and of the model step before it, a new model
// step gives the model's redo history up: the histories are as high again
// as when the placement was taken back, but the placement is not brought
// back (it would come back over a model it was never placed beside), and
// the model's redo after it is passed over too.
TEST(CloudPlacementUndo, ANewModelStepClearsWhatCouldBeBroughtBack) {
  set_current_language(Language::Russian);
  CloudPanelState state;
  state.point_clouds = {cloud_named("a")};
  const std::uint64_t a_id = state.point_clouds[0].points_id;
  state.placement_undo = {{a_id, turned(0, 0), 1}};
  state.point_clouds[0].set_transform(turned(30, 2));
  // Taken back with one model step behind, none ahead, redo generation 4.
  ASSERT_TRUE(undo_cloud_placement(state, nullptr, 1, 0, 4));
  // The model step undone (0 behind, 1 ahead) and a new one made (1, 0),
  // which moved the generation on.
  EXPECT_EQ(redo_cloud_placement(state, nullptr, 0, 1, 4), std::nullopt) << "the model's first";
  EXPECT_EQ(state.placement_redo.size(), 1u);
  EXPECT_EQ(redo_cloud_placement(state, nullptr, 1, 0, 5), std::nullopt) << "given up";
  EXPECT_TRUE(state.placement_redo.empty());
  EXPECT_EQ(state.point_clouds[0].transform, turned(0, 0));
  EXPECT_EQ(redo_cloud_placement(state, nullptr, 1, 0, 4), std::nullopt) << "gone for good";
}

}  // namespace
}  // namespace dorvek
