// Sections and elevations drawn on the plan beside the compass views: the
// view number after every view of the list, the name after the views of
// its own sort, the report, and a camera bound to the drawn line.

#include "src/plan_view/drawn_plan_views.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

TEST(DrawnPlanViews, NumberedAfterEveryViewAndNamedAfterTheirOwnSort) {
  set_current_language(Language::Russian);
  const SceneModel model;
  const View3dState state;
  std::vector<CompassElevation> views =
      default_elevation_views(state, model, {{0, 0, 0}, {20, 30, 10}}, 1);
  const SectionLine section{{0, 0}, {10, 0}, true};
  const SectionLine elevation{{10, -40}, {10, 15}, false};
  const struct {
    SectionLine line;
    std::string name;
    std::uint32_t number;
  } steps[] = {
      {section, "Разрез 1", 5},
      {elevation, "Фасад 1", 6},
      {section, "Разрез 2", 7},
      {elevation, "Фасад 2", 8},
  };
  for (const auto& s : steps) {
    const std::string message = add_drawn_plan_view(views, state, model, s.line);
    const CompassElevation& made = views.back();
    EXPECT_EQ(made.name, s.name);
    EXPECT_EQ(made.number, s.number);
    EXPECT_TRUE(made.name_key.empty()) << "a drawn view keeps the name it was given";
    EXPECT_EQ(made.elevation.line.line_start, s.line.line_start);
    EXPECT_EQ(made.elevation.line.line_end, s.line.line_end);
    EXPECT_EQ(made.elevation.line.is_section, s.line.is_section);
    EXPECT_TRUE(made.elevation.view.orthographic);
    EXPECT_TRUE(made.elevation.view.locked);
    EXPECT_TRUE(made.elevation.view.clip_override.has_value());
    EXPECT_EQ(message, s.line.is_section
                           ? "Создан «" + s.name +
                                 "»: двойной щелчок по линии разреза или по виду в диспетчере "
                                 "открывает его. Виды пока живут в сеансе и в .rvt не записываются."
                           : "Создан «" + s.name + "»: двойной щелчок по марке открывает его.");
  }
  ASSERT_EQ(views.size(), 8u);
  // The compass views are as they were.
  EXPECT_EQ(views[0].name, "Север");
  EXPECT_EQ(views[3].number, 4u);
}

// A section keeps the 10 m behind its line, an elevation all in front of
// its marker: a point 5 m and 11 m behind each, as the clip maps them.
TEST(DrawnPlanViews, SectionKeepsTenMetresBehindItsLineAndElevationAllInFront) {
  const SceneModel model;
  const View3dState state;
  std::vector<CompassElevation> views;
  add_drawn_plan_view(views, state, model, {{0, 0}, {10, 0}, true});
  add_drawn_plan_view(views, state, model, {{5, -100}, {5, 0}, false});
  const auto depth_of = [&](const CompassElevation& v, double x, double y) {
    const auto& o = state.scene_origin;
    const glm::vec4 at = *v.elevation.view.clip_override *
                         glm::vec4(float(x - o[0]), float(y - o[1]), float(0.5 - o[2]), 1);
    return at.y;
  };
  constexpr double kFtPerM = 1 / 0.3048;
  // The section looks to the left of (0,0)→(10,0): towards +y.
  EXPECT_NEAR(depth_of(views[0], 5, 5 * kFtPerM), 0.5, 1e-4);
  EXPECT_GT(depth_of(views[0], 5, 11 * kFtPerM), 1.0);
  EXPECT_LT(depth_of(views[0], 5, -1), 0.0) << "nothing behind the viewer";
  EXPECT_LT(depth_of(views[1], 5, 1000), 1.0) << "an elevation keeps what lies far in front";
}

}  // namespace
}  // namespace dorvek
