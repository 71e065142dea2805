// The compass elevations of a new model: where they stand, what they face,
// and that a broken building box never puts them at not-a-number.

#include "src/plan_view/default_elevations.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

ModelBox box(double x0, double y0, double x1, double y1) { return {{x0, y0, 0}, {x1, y1, 10}}; }

TEST(DefaultElevations, MarginsLinesAndNames) {
  set_current_language(Language::Russian);
  const SceneModel model;
  const View3dState state;
  struct Case {
    ModelBox building;
    double margin;
  };
  for (const Case& c : {Case{box(0, 0, 20, 50), 10.0}, Case{box(0, 0, 200, 30), 24.0}}) {
    const auto v = default_elevation_views(state, model, c.building, 7);
    ASSERT_EQ(v.size(), 4u);
    const double x1 = c.building.max[0], y1 = c.building.max[1];
    const double cx = x1 / 2, cy = y1 / 2;
    EXPECT_EQ(v[0].name, "Север");
    EXPECT_EQ(v[3].name, "Запад");
    EXPECT_EQ(v[0].number, 7u);
    EXPECT_EQ(v[3].number, 10u);
    EXPECT_EQ(v[0].elevation.line.line_start, (std::array<double, 2>{cx, y1 + c.margin}));
    EXPECT_EQ(v[0].elevation.line.line_end, (std::array<double, 2>{cx, y1}));
    EXPECT_EQ(v[1].elevation.line.line_start, (std::array<double, 2>{cx, -c.margin}));
    // The east marker stands east of the building and looks west at its east face.
    EXPECT_EQ(v[2].elevation.line.line_start, (std::array<double, 2>{x1 + c.margin, cy}));
    EXPECT_EQ(v[2].elevation.line.line_end, (std::array<double, 2>{x1, cy}));
    for (const auto& e : v) EXPECT_FALSE(e.elevation.line.is_section);
  }
}

// Named at opening in one language, the views take the next one's names
// when the user switches, except one the user renamed.
TEST(DefaultElevations, NamesFollowTheInterfaceLanguage) {
  set_current_language(Language::Russian);
  const SceneModel model;
  const View3dState state;
  auto v = default_elevation_views(state, model, box(0, 0, 20, 50), 1);
  ASSERT_EQ(v.size(), 4u);
  v[1].name = "Главный фасад";
  set_current_language(Language::English);
  default_elevations_follow_language(v);
  EXPECT_EQ(v[0].name, "North");
  EXPECT_EQ(v[1].name, "Главный фасад");
  EXPECT_EQ(v[3].name, "West");
  set_current_language(Language::German);
  default_elevations_follow_language(v);
  EXPECT_EQ(v[0].name, "Nord");
  set_current_language(Language::Russian);
  default_elevations_follow_language(v);
  EXPECT_EQ(v[0].name, "Север");
  EXPECT_EQ(v[1].name, "Главный фасад");
}

TEST(DefaultElevations, BrokenBoxGivesFiniteViews) {
  const SceneModel model;
  const View3dState state;
  for (const ModelBox& b : {box(NAN, 0, 10, 10), box(0, 0, INFINITY, 10), box(5, 5, 1, 1)}) {
    const auto v = default_elevation_views(state, model, b, 1);
    ASSERT_EQ(v.size(), 4u);
    for (const auto& e : v) {
      for (const double c : {e.elevation.line.line_start[0], e.elevation.line.line_start[1],
                             e.elevation.line.line_end[0], e.elevation.line.line_end[1]})
        EXPECT_TRUE(std::isfinite(c));
      const glm::vec3 eye = e.elevation.view.eye();
      EXPECT_TRUE(std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z));
    }
    EXPECT_EQ(v[0].elevation.line.line_start, (std::array<double, 2>{0.5, 11.0}));
  }
}

}  // namespace
}  // namespace dorvek
