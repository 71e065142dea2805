// The GLB as a glTF reader takes it apart: header and chunk lengths, the
// opaque and glass primitives with their accessors over the binary chunk,
// colours from the material name, class and category, and an empty model's
// scene without nodes.

#include "src/export/mesh_glb/glb_writer.hpp"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/json/document.hpp"

namespace dorvek {
namespace {

std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

struct Glb {
  json::JsonValue json;
  std::vector<std::uint8_t> bin;
};

Glb take_apart(const std::vector<std::uint8_t>& bytes) {
  EXPECT_GE(bytes.size(), 28u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "glTF");
  EXPECT_EQ(u32_at(bytes, 4), 2u);
  EXPECT_EQ(u32_at(bytes, 8), bytes.size());
  const std::uint32_t json_length = u32_at(bytes, 12);
  EXPECT_EQ(json_length % 4, 0u);
  EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 20), "JSON");
  const std::string text(bytes.begin() + 20, bytes.begin() + 20 + json_length);
  const std::size_t bin_at = 20 + json_length;
  const std::uint32_t bin_length = u32_at(bytes, bin_at);
  EXPECT_EQ(std::string(bytes.begin() + bin_at + 4, bytes.begin() + bin_at + 8),
            std::string("BIN\0", 4));
  EXPECT_EQ(bin_at + 8 + bin_length, bytes.size());
  auto parsed = json::parse_json_text(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return {parsed ? *parsed : json::JsonValue(),
          std::vector<std::uint8_t>(bytes.begin() + bin_at + 8, bytes.end())};
}

quelmar::GeometryMesh triangle(std::int64_t material) {
  quelmar::GeometryMesh mesh;
  mesh.positions = {0, 0, 0, 5, 0, 0, 0, 5, 0};  // feet, in the XY plane
  mesh.indices = {0, 1, 2, 0, 1, 7};             // the second triangle names no vertex
  mesh.material_runs = {{.first_vertex = 0, .material_id = material}};
  return mesh;
}

TEST(GlbWriter, AnEmptyModelHasASceneWithoutNodes) {
  const Glb glb = take_apart(write_glb(Model{}));
  EXPECT_TRUE(glb.json.find("nodes")->as_array()->empty());
  EXPECT_TRUE(glb.json.find("accessors")->as_array()->empty());
  EXPECT_EQ(*(*glb.json.find("buffers")->as_array())[0].find("byteLength"),
            json::JsonValue(std::uint64_t{0}));
  EXPECT_TRUE(glb.bin.empty());
  EXPECT_EQ(glb.json.find("materials")->as_array()->size(), 2u);
}

TEST(GlbWriter, OpaqueAndGlassPrimitivesOverTheBinaryChunk) {
  Model model;
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  geometry->meshes = {triangle(11), triangle(12)};
  geometry->names = {{11, "Бетон"}, {12, "Clear GLASS"}};
  model.catalog.geometry = geometry;
  Element wall(1, {MeshPlacement{.mesh_index = 0}});
  wall.ifc = "IFCWALL";
  Element window(2, {MeshPlacement{.mesh_index = 1}});
  window.ifc = "IFCWINDOW";
  model.elements.emplace(wall.id, wall);
  model.elements.emplace(window.id, window);

  const std::vector<std::uint8_t> bytes = write_glb(model);
  const Glb glb = take_apart(bytes);
  const json::JsonArray& primitives =
      *(*glb.json.find("meshes")->as_array())[0].find("primitives")->as_array();
  ASSERT_EQ(primitives.size(), 2u);
  EXPECT_EQ(*primitives[0].find("material"), json::JsonValue(std::uint64_t{0}));
  EXPECT_EQ(*primitives[1].find("material"), json::JsonValue(std::uint64_t{1}));
  const json::JsonArray& accessors = *glb.json.find("accessors")->as_array();
  ASSERT_EQ(accessors.size(), 8u);
  EXPECT_EQ(*accessors[0].find("count"), json::JsonValue(std::uint64_t{3}));
  // 5 ft along X is 1.524 m along glTF's X; 5 ft along Y is -1.524 m along its Z (and
  // Y = 0 is -0 there, written with its sign as the bound of a float is).
  const std::string text(bytes.begin() + 20, bytes.begin() + 20 + u32_at(bytes, 12));
  EXPECT_NE(text.find("\"min\":[0.00000,0.00000,-1.52400],\"max\":[1.52400,0.00000,-0.00000]"),
            std::string::npos)
      << text;
  // Per group: 3 positions and 3 normals (36 bytes each), 3 colours (12), 3 indices (12).
  EXPECT_EQ(glb.bin.size(), 2u * (36 + 36 + 12 + 12));
  const std::size_t colours = 72;
  EXPECT_EQ(std::vector<std::uint8_t>(glb.bin.begin() + colours, glb.bin.begin() + colours + 4),
            (std::vector<std::uint8_t>{222, 165, 130, 255}));  // a wall without a material colour
  const std::size_t glass = 96 + colours;
  EXPECT_EQ(std::vector<std::uint8_t>(glb.bin.begin() + glass, glb.bin.begin() + glass + 4),
            (std::vector<std::uint8_t>{170, 192, 204, 90}));  // "glass" in the material's name
  // The face normal of a triangle in the plan points up, glTF's +Y.
  float normal[3];
  std::memcpy(normal, glb.bin.data() + 36, sizeof normal);
  EXPECT_FLOAT_EQ(normal[1], 1.0f);
}

}  // namespace
}  // namespace dorvek
