// The canonical shape of an element's triangles: independent of where the
// element stands and of the order its mesh lists them, and none for a mesh
// that cannot be read as triangles.

#include "src/model/element_shape_signature.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"

namespace dorvek {
namespace {

Model model_with(std::vector<std::uint32_t> indices) {
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  quelmar::GeometryMesh mesh;
  mesh.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  mesh.indices = std::move(indices);
  geometry->meshes.push_back(mesh);
  Model m;
  m.catalog.geometry = geometry;
  m.base_meshes = 1;
  return m;
}

TEST(ElementShapeSignature, SameShapeSameSignatureWhereverAndHoweverListed) {
  const Model m = model_with({0, 1, 2, 0, 2, 3});
  Element e(1, {MeshPlacement{0}});
  e.lo = {0, 0, 0};
  const auto here = element_shape_signature(m, e);
  ASSERT_TRUE(here);
  ASSERT_EQ(here->size(), 2u);
  // 1 ft is 3048 tenths of a millimetre.
  EXPECT_EQ((*here)[0], (ShapeTriangle{0, 0, 0, 0, 3048, 0, 3048, 3048, 0}));

  Element moved = e;
  moved.parts.edit()[0].transform[9] = 100;
  moved.lo = {100, 0, 0};
  EXPECT_EQ(element_shape_signature(m, moved), here);
  const Model reordered = model_with({2, 3, 0, 1, 2, 0});
  EXPECT_EQ(element_shape_signature(reordered, e), here);

  EXPECT_FALSE(element_shape_signature(model_with({0, 1, 2, 3}), e));
  EXPECT_FALSE(element_shape_signature(model_with({0, 1, 4}), e));
  Element missing(2, {MeshPlacement{1}});
  EXPECT_FALSE(element_shape_signature(m, missing));
  Element far = e;
  far.lo = {-1e30, 0, 0};
  EXPECT_FALSE(element_shape_signature(m, far));
}

}  // namespace
}  // namespace dorvek
