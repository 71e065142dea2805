// Levels and grids on an elevation looking north (+y): a datum is drawn only
// where the view sees it edge-on, inside the crop and within the depth, at
// the place the editor's edits have moved it to, with its labels and heads.

#include "src/model/datum_placement/place_datum_in_view.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

constexpr double kScale = 0.01;

DatumView north_elevation() {
  DatumView view;
  view.crop_min = {-50, -10, 0};
  view.crop_max = {50, 100, 30};
  view.scale = kScale;
  return view;
}

// A level's plan outline at `z` ft, a trapezoid whose east edge leans out:
// its part within the depth 0..30 runs from x -20 to 23.33 at depth 0 and to
// 33.33 at depth 30.
DatumSource level_at(double z) {
  DatumSource level;
  level.is_level = true;
  level.id = 311;
  level.corners = {DatumPoint{-20, -10, z}, {20, -10, z}, {40, 50, z}, {-20, 50, z}};
  level.stored_elevation_ft = z;
  level.heads = {true, false};
  return level;
}

// A grid on the plan line x = 5 from y -5 to 40, standing 0..30 ft high.
DatumSource grid_b() {
  DatumSource grid;
  grid.id = 77;
  grid.name = "B";
  grid.corners = {DatumPoint{5, -5, 0}, {5, 40, 0}, {5, 40, 30}, {5, -5, 30}};
  grid.heads = {false, true};
  return grid;
}

Model model_with_level(double elevation_ft) {
  Model model;
  model.levels = {Level{.id = 311, .name = "Этаж 2", .elevation = elevation_ft}};
  model.wall_grid.grids = {{77, GridRecord{.name = "B", .a = {5, -5}, .b = {5, 40}}}};
  return model;
}

void expect_line(const std::optional<DatumDrawing>& drawn, std::array<double, 2> from,
                 std::array<double, 2> to, const char* behaviour) {
  ASSERT_TRUE(drawn) << behaviour;
  for (int axis = 0; axis < 2; ++axis) {
    EXPECT_NEAR(drawn->line[0][axis], from[axis] * kScale, 1e-9) << behaviour;
    EXPECT_NEAR(drawn->line[1][axis], to[axis] * kScale, 1e-9) << behaviour;
  }
  EXPECT_EQ(drawn->head_points, drawn->line) << behaviour;
}

TEST(PlaceDatumInView, ALevelIsDrawnWithinTheDepthAtItsCurrentElevation) {
  const Model model = model_with_level(10);
  const auto drawn = place_datum_in_view(level_at(10), north_elevation(), model);
  expect_line(drawn, {-20, 10}, {100.0 / 3, 10}, "the depth limits cut the leaning edge");
  EXPECT_EQ(drawn->label, "Этаж 2");
  EXPECT_EQ(drawn->elevation_label, "3048");
  EXPECT_TRUE(drawn->show_elevation);
  EXPECT_EQ(drawn->heads, (std::array<bool, 2>{true, false}));

  // Raised to 12 ft in the editor since the rectangle was stored at 10.
  const auto raised = place_datum_in_view(level_at(10), north_elevation(), model_with_level(12));
  expect_line(raised, {-20, 12}, {100.0 / 3, 12}, "the level's edit moves its line");
  EXPECT_EQ(raised->elevation_label, "3658");

  // Its own extent and heads for this view replace the model's.
  DatumSource own = level_at(10);
  own.view_extent = std::array<DatumPoint, 2>{DatumPoint{-45, 3, 10}, {45, 3, 10}};
  own.view_heads = std::array<bool, 2>{false, true};
  const auto extended = place_datum_in_view(own, north_elevation(), model);
  expect_line(extended, {-45, 10}, {45, 10}, "the view's own extent");
  EXPECT_EQ(extended->heads, (std::array<bool, 2>{false, true}));
}

TEST(PlaceDatumInView, NothingIsDrawnWhereTheViewDoesNotSeeTheDatumAsALine) {
  struct Case {
    const char* behaviour;
    DatumSource datum;
    DatumView view;
    Model model;
  };
  DatumSource sloped = level_at(10);
  sloped.corners[2][2] = 10.01;
  DatumSource behind = level_at(10);
  for (DatumPoint& corner : behind.corners) corner[1] += 60;  // depth 50..110
  DatumSource aside = level_at(10);
  for (DatumPoint& corner : aside.corners) corner[0] += 100;  // x 80..140
  DatumSource unknown = level_at(10);
  unknown.id = 999;
  DatumView tilted = north_elevation();
  tilted.up = {0, std::sin(1e-3), std::cos(1e-3)};  // z 0.9999995
  const Case cases[] = {
      {"a level the model does not list", unknown, north_elevation(), model_with_level(10)},
      {"a view that does not look horizontally", level_at(10), tilted, model_with_level(10)},
      {"a level not seen edge-on", sloped, north_elevation(), model_with_level(10)},
      {"a level above the crop", level_at(150), north_elevation(), model_with_level(150)},
      {"a level wholly beyond the depth", behind, north_elevation(), model_with_level(10)},
      {"a level beside the crop", aside, north_elevation(), model_with_level(10)},
      {"a grid seen across, not edge-on", grid_b(),
       DatumView{.right = {0, 1, 0},
                 .direction = {-1, 0, 0},
                 .crop_min = {-50, -10, -50},
                 .crop_max = {50, 100, 50}},
       model_with_level(10)},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(place_datum_in_view(c.datum, c.view, c.model)) << c.behaviour;
}

TEST(PlaceDatumInView, AGridIsDrawnUprightWhereItsShiftHasMovedIt) {
  Model model = model_with_level(10);
  const auto drawn = place_datum_in_view(grid_b(), north_elevation(), model);
  expect_line(drawn, {5, 0}, {5, 30}, "the grid where it was stored");
  EXPECT_EQ(drawn->label, "B");
  EXPECT_FALSE(drawn->elevation_label);
  EXPECT_FALSE(drawn->show_elevation);
  EXPECT_EQ(drawn->heads, (std::array<bool, 2>{false, true}));

  // 304.8 mm along the grid's positive normal, (1, 0) for a north-running grid.
  model.wall_grid.shifts_mm[77] = 304.8;
  expect_line(place_datum_in_view(grid_b(), north_elevation(), model), {6, 0}, {6, 30},
              "the grid's pending shift");
}

TEST(PlaceDatumInView, TheElevationIsWrittenInTheDisplayUnitOrTheDatumsOwnFormat) {
  struct Case {
    LengthUnit unit;
    double mm;
    const char* text;
  };
  const Case cases[] = {
      {LengthUnit::Mm, 3048, "3048"},   {LengthUnit::Cm, 3048, "304.8"},
      {LengthUnit::M, 3048, "3.048"},   {LengthUnit::Ft, 3048, "10.000"},
      {LengthUnit::M, -2500, "-2.500"}, {LengthUnit::Mm, -0.2, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(datum_elevation_text(c.unit, c.mm), c.text) << c.text;

  Model model = model_with_level(10);
  model.unit = LengthUnit::Cm;
  DatumSource own = level_at(10);
  quelmar::LinearDimensionFormat metres;
  metres.mm_per_unit = 1000;
  metres.increment = 0.01;
  metres.decimals = 2;
  own.format = metres;
  own.prefix = "Отм. ";
  own.suffix = " м";
  const auto drawn = place_datum_in_view(own, north_elevation(), model);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->elevation_label, "Отм. " + own.format->format_length(3048) + " м");
  EXPECT_EQ(place_datum_in_view(level_at(10), north_elevation(), model)->elevation_label, "304.8");
}

}  // namespace
}  // namespace dorvek
