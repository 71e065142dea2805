// The 3D view's scene follows the element records, not only the geometry
// the document was read with: an edit and its undo show at once.

#include "src/app/application/model_scene.hpp"

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/app/application/open_model.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

// A unit cube `dx` feet along x.
quelmar::GeometryMesh cube(double dx, double height = 1) {
  quelmar::GeometryMesh mesh;
  for (int i = 0; i < 8; ++i)
    mesh.push_vertex({dx + (i & 1), static_cast<double>((i >> 1) & 1), (i >> 2) * height},
                     {0, 0, 0});
  mesh.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                  2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  return mesh;
}

// Two elements of the document, each placing its own cube; the third mesh
// is what an edit made, not yet placed by anyone.
Model two_cubes() {
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  geometry->meshes = {cube(0), cube(3), cube(0, 4)};
  geometry->instances[1] = {quelmar::MeshInstance{0, {}}};
  geometry->instances[2] = {quelmar::MeshInstance{1, {}}};
  Model model;
  model.catalog.geometry = geometry;
  model.elements.emplace(1, Element(1, {MeshPlacement{0}}));
  model.elements.emplace(2, Element(2, {MeshPlacement{1}}));
  model.base = std::make_shared<const std::map<ElementId, Element>>(model.elements);
  return model;
}

TEST(ModelSceneTest, TheSceneShowsEditedDeletedAndAddedElementsAsTheRecordsHaveThem) {
  Model model = two_cubes();
  const auto read = scene_for_model(model);
  ASSERT_EQ(read->elements.size(), 2u);
  EXPECT_DOUBLE_EQ(read->elements.at(1).box.max[2], 1);

  // Element 1 stands on the taller mesh, element 2 is deleted, an authored
  // element places the first cube again.
  model.elements.at(1).parts = {MeshPlacement{2}};
  model.elements.erase(2);
  model.elements.emplace(-5, Element(-5, {MeshPlacement{0}}));
  const auto edited = scene_for_model(model);
  ASSERT_TRUE(edited->elements.contains(1));
  ASSERT_EQ(edited->elements.at(1).parts.size(), 1u);
  EXPECT_EQ(edited->elements.at(1).parts.front().mesh_index, 2u);
  EXPECT_DOUBLE_EQ(edited->elements.at(1).box.max[2], 4);
  EXPECT_FALSE(edited->elements.contains(2));
  ASSERT_TRUE(edited->elements.contains(-5));
  EXPECT_DOUBLE_EQ(edited->elements.at(-5).box.max[0], 1);

  // Back as read: the scene is the first one again.
  model.elements = *model.base;
  const auto undone = scene_for_model(model);
  ASSERT_EQ(undone->elements.size(), 2u);
  for (const auto& [id, element] : read->elements) {
    EXPECT_EQ(undone->elements.at(id).parts, element.parts) << id;
    EXPECT_EQ(undone->elements.at(id).box.max, element.box.max) << id;
  }
}

// A finished load makes the scene on the load's thread, and the window takes
// that one: the same scene the window would make, once.
TEST(ModelSceneTest, AFinishedLoadCarriesTheSceneOfItsModel) {
  LoadedModel loaded{two_cubes(), {}, {}, nullptr};
  loaded.model.revision = 7;
  finish_loaded_model(loaded);
  ASSERT_TRUE(loaded.scene);
  const auto made_here = scene_for_model(loaded.model);
  EXPECT_EQ(loaded.scene->revision, 7u);
  ASSERT_EQ(loaded.scene->elements.size(), made_here->elements.size());
  for (const auto& [id, element] : made_here->elements) {
    ASSERT_TRUE(loaded.scene->elements.contains(id)) << id;
    EXPECT_EQ(loaded.scene->elements.at(id).parts, element.parts) << id;
    EXPECT_EQ(loaded.scene->elements.at(id).box.max, element.box.max) << id;
  }
  const auto taken = take_loaded_scene(loaded);
  EXPECT_TRUE(taken);
  EXPECT_FALSE(take_loaded_scene(loaded)) << "taken once";
}

// Geometry placed for an id the records do not know (nothing deleted it)
// stays in the view.
TEST(ModelSceneTest, PlacementsWithoutARecordStay) {
  Model model = two_cubes();
  model.base.reset();
  model.elements.erase(2);
  EXPECT_TRUE(scene_for_model(model)->elements.contains(2));
}

}  // namespace
}  // namespace dorvek
