#include "quelmar/grep_mesh/alike_mesh_lists.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

// One triangle at `x`, its normals given.
GeometryMesh triangle(float x, std::vector<float> normals) {
  GeometryMesh mesh;
  mesh.positions = {x, 0, 0, x + 1, 0, 0, x, 1, 0};
  mesh.normals = std::move(normals);
  mesh.indices = std::vector<std::uint32_t>{0, 1, 2};
  return mesh;
}

const std::vector<float> kUp = {0, 0, 1, 0, 0, 1, 0, 0, 1};

// Meshes share a list only where it would draw and write out as their own:
// bit for bit, so a normal of -0.0 keeps its own list beside one of 0.0.
struct AlikeCase {
  const char* name;
  std::vector<float> later_normals;
  bool normals_shared;
};

TEST(AlikeMeshLists, MeshesShareOnlyListsThatAreTheSameBitForBit) {
  const AlikeCase cases[] = {
      {"the same normals", kUp, true},
      {"another normal", {0, 0, 1, 0, 0, 1, 0, 1, 0}, false},
      {"minus zero", {-0.0f, 0, 1, 0, 0, 1, 0, 0, 1}, false},
      {"fewer normals", {0, 0, 1, 0, 0, 1}, false},
  };
  for (const AlikeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<GeometryMesh> meshes = {triangle(0, kUp), triangle(1, c.later_normals)};
    const std::vector<GeometryMesh> before = meshes;
    share_alike_mesh_lists(meshes);
    EXPECT_EQ(meshes, before);
    EXPECT_EQ(meshes[1].normals.shares_with(meshes[0].normals), c.normals_shared);
    EXPECT_TRUE(meshes[1].indices.shares_with(meshes[0].indices));
  }
}

TEST(AlikeMeshLists, AMeshGrownAfterSharingLeavesTheOthersAsTheyWere) {
  std::vector<GeometryMesh> meshes = {triangle(0, kUp), triangle(5, kUp)};
  share_alike_mesh_lists(meshes);
  ASSERT_TRUE(meshes[1].normals.shares_with(meshes[0].normals));
  const GeometryMesh first = meshes[0];
  meshes[1].append(triangle(9, kUp));
  meshes[1].push_vertex({0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(meshes[0], first);
  EXPECT_EQ(meshes[1].normals.size(), 21u);
  EXPECT_EQ(meshes[1].indices.items(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace quelmar
