#include "src/app/properties/element_params.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

// A native straight wall in a model group may not be edited from the palette:
// its group would no longer match its type.
TEST(WallEditRefusal, AWallInAGroupIsRefused) {
  set_current_language(Language::Russian);
  Model model;
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  geometry->classes[5] = "Wall";
  geometry->classes[6] = "Wall";
  model.catalog.geometry = geometry;
  Element wall;
  wall.id = 5;
  wall.wall_line = WallLine{{0, 0, 0}, {10, 0, 0}, 10, 0.5};
  Element free_wall = wall;
  free_wall.id = 6;
  quelmar::ModelGroup group;
  group.id = 900;
  group.members = {5};
  model.groups.push_back(group);
  EXPECT_EQ(wall_edit_refusal(model, wall), "Для этой операции нужна стена без проёмов и группы.");
  EXPECT_EQ(wall_edit_refusal(model, free_wall), std::nullopt);
}

}  // namespace
}  // namespace dorvek
