// The plan tab as the user sees it, drawn offscreen through Mesa on a
// virtual display of its own by the same code the window runs
// (show_plan_view: the GPU linework and the overlay painted over it) and
// compared with small reference pictures: walls with a room, grid lines,
// detail lines, a text note, tags and the other annotation symbols, section
// and elevation markers, and the doors of a real project with the swings
// their families draw. Each picture is saved as an artefact.
// DORVEK_UPDATE_REFERENCES=1 rewrites the references instead.

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/language.hpp"
#include "src/model/load_job.hpp"
#include "src/plan_view/plan_test_models.hpp"
#include "src/plan_view/plan_view_fit.hpp"
#include "src/plan_view/plan_views.hpp"
#include "src/ui/screen_test_support.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

OffscreenFrame* renderer() { return screen_test::offscreen_frame(); }

#define REQUIRE_RENDERER()                                                   \
  if (!renderer()) GTEST_SKIP() << "no display to draw on (run under Xvfb)"; \
  static_assert(true)

void expect_matches_reference(const RgbaImage& image, const std::string& name) {
  screen_test::expect_matches_reference(
      image, name, test_paths::source_dir() / "src/plan_view/screen_tests/reference",
      test_paths::binary_dir() / "screenshots/plan");
}

// Four walls round a 6 by 4 m room, with something of every overlay layer.
Model annotated_model() {
  constexpr double t = 0.5, w = 6000 / 304.8, d = 4000 / 304.8, h = 9;
  Model m = plan_test::boxes_model({{1, {0, 0, 0}, {w, t, h}},
                                    {2, {0, d - t, 0}, {w, d, h}},
                                    {3, {0, 0, 0}, {t, d, h}},
                                    {4, {w - t, 0, 0}, {w, d, h}},
                                    {5, {t, t, 0}, {w - t, d - t, 8}, "IFCSPACE", false}});
  m.elements[5].name = "Кухня";
  m.grids.push_back({0, {-800, -800}, {-800, 4800}, "1"});
  m.grids.push_back({0, {-800, -800}, {6800, -800}, "А"});
  m.detail_lines.push_back({0, {500, 3000}, {2500, 3000}});
  m.text_notes.push_back({0, {3200, 2600}, "Примечание"});
  m.gost.live_tags.push_back({0, 5, {3000, 2000}, {3800, 1400}, TagFrame::Circle});
  m.gost.live_tags.push_back({0, 1, {1000, 100}, {1000, 900}, TagFrame::Box});
  m.gost.filled_regions.push_back(
      {0, {4200, 400}, {5600, 1400}, FillPattern::CrossHatch, {40, 90, 160, 255}});
  m.gost.revision_clouds.push_back({0, {600, 600}, {2000, 1600}, "1"});
  m.gost.spot_elevations.push_back({0, {2600, 1200}, 0.0, ""});
  m.gost.north_arrows.push_back({0, {6600, 3800}, 30.0});
  m.gost.insulations.push_back({0, {500, 3400}, {2500, 3400}, 150});
  return m;
}

struct PlanTab {
  Model model;
  PlanViews views;
  std::set<std::int64_t> selection;
  std::vector<PlanViewMarker> markers;
  bool rooms = true;

  RgbaImage draw(int width, int height) {
    const auto ui = [&] {
      PlanViewState& state = views.state_for(model, 0, false);
      state.annotation_vis.room_color_scheme = rooms;
      // Framed as the fit command frames a level: grids and notes included.
      if (state.built_key.never_built()) state.fit_requested = true;
      views.show(model, 0, false, selection, {}, {markers, false});
    };
    RgbaImage image = renderer()->render(width, height, ui, {{}, {}, {}});
    return image;
  }
};

class PlanScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { set_current_language(Language::Russian); }
};

TEST_F(PlanScreenTest, WallsRoomAndAnnotations) {
  REQUIRE_RENDERER();
  PlanTab tab;
  tab.model = annotated_model();
  expect_matches_reference(tab.draw(420, 300), "plan_annotated");
  tab.views.release_gpu();
}

TEST_F(PlanScreenTest, SelectedWallAndViewMarkers) {
  REQUIRE_RENDERER();
  PlanTab tab;
  tab.model = annotated_model();
  tab.rooms = false;
  tab.selection = {2};
  constexpr double w = 6000 / 304.8, d = 4000 / 304.8;
  tab.markers = {{{{-3, d / 2}, {w + 3, d / 2}, true}, "Разрез 1", 1},
                 {{{w / 2, -2}, {w / 2, 0}, false}, "Юг", 2}};
  expect_matches_reference(tab.draw(420, 300), "plan_markers");
  tab.views.release_gpu();
}

// The first door of a real project, framed with its wall around it: the
// leaf and swing arc come from the door's family, the wall cut and the
// frame from the meshes.
TEST_F(PlanScreenTest, ADoorOfARealProjectWithItsSwing) {
  REQUIRE_RENDERER();
  const char* name = "2022_RoomsAndExits.rvt";
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  LoadProgress progress;
  auto loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
  ASSERT_TRUE(loaded) << loaded.error();
  PlanTab tab;
  tab.model = std::move(loaded->model);
  tab.rooms = false;
  const auto door = std::ranges::find_if(tab.model.elements, [](const auto& entry) {
    return entry.second.ifc.starts_with("IFCDOOR");
  });
  ASSERT_NE(door, tab.model.elements.end());
  const Element& e = door->second;
  std::uint64_t level = 0;
  for (std::uint64_t i = 0; i < tab.model.levels.size(); ++i)
    if (std::abs(plan_level_elevation_ft(tab.model, i) - e.lo[2]) <
        std::abs(plan_level_elevation_ft(tab.model, level) - e.lo[2]))
      level = i;
  constexpr double kAround = 4;  // feet of wall on each side
  PlanViewState& state = tab.views.state_for(tab.model, level, false);
  state.zoom_to_box = PlanFeetBox{{e.lo[0] - kAround, e.lo[1] - kAround, e.lo[2]},
                                  {e.hi[0] + kAround, e.hi[1] + kAround, e.hi[2]}};
  const RgbaImage image = renderer()->render(
      300, 300, [&] { tab.views.show(tab.model, level, false, {}, {}); }, {{}, {}, {}});
  EXPECT_EQ(tab.views.symbol_lines_error(), "");
  expect_matches_reference(image, "plan_door_swing");
  tab.views.release_gpu();
}

}  // namespace
}  // namespace dorvek
