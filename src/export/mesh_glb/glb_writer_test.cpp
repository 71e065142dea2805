// The GLB as a glTF reader takes it apart: header and chunk lengths, the
// opaque and glass primitives with their accessors over the binary chunk,
// colours from the material name, class and category, and an empty model's
// scene without nodes.

#include "src/export/mesh_glb/glb_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/json/document.hpp"
#include "src/model/edits/catalog_meshes.hpp"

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
  auto parsed = json::parse_json_text(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  Glb glb{parsed ? *parsed : json::JsonValue(), {}};
  // A file without geometry ends after its JSON chunk.
  const std::size_t bin_at = 20 + json_length;
  if (bin_at == bytes.size()) return glb;
  const std::uint32_t bin_length = u32_at(bytes, bin_at);
  EXPECT_EQ(std::string(bytes.begin() + bin_at + 4, bytes.begin() + bin_at + 8),
            std::string("BIN\0", 4));
  EXPECT_EQ(bin_at + 8 + bin_length, bytes.size());
  glb.bin.assign(bytes.begin() + bin_at + 8, bytes.end());
  return glb;
}

quelmar::GeometryMesh triangle(std::int64_t material) {
  quelmar::GeometryMesh mesh;
  mesh.positions = {0, 0, 0, 5, 0, 0, 0, 5, 0};  // feet, in the XY plane
  mesh.indices = {0, 1, 2, 0, 1, 7};             // the second triangle names no vertex
  mesh.material_runs = {{.first_vertex = 0, .material_id = material}};
  return mesh;
}

TEST(GlbWriter, AnEmptyModelHasASceneWithoutNodesAndNoBuffer) {
  const std::vector<std::uint8_t> bytes = write_glb(Model{}).value();
  const Glb glb = take_apart(bytes);
  // glTF forbids empty arrays and a buffer of no bytes: they are left out, and so is the
  // binary chunk.
  for (const char* absent : {"nodes", "meshes", "accessors", "bufferViews", "buffers"}) {
    EXPECT_EQ(glb.json.find(absent), nullptr) << absent;
  }
  const json::JsonArray& scenes = *glb.json.find("scenes")->as_array();
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_TRUE(scenes[0].as_object()->empty());
  EXPECT_EQ(bytes.size(), 20u + u32_at(bytes, 12));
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

  const std::vector<std::uint8_t> bytes = write_glb(model).value();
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
  // Y = 0 is -0 there, written with its sign as the bound of a float is). Each bound is
  // the shortest text that reads back to the same float.
  const std::string text(bytes.begin() + 20, bytes.begin() + 20 + u32_at(bytes, 12));
  EXPECT_NE(text.find("\"min\":[0,0,-1.524],\"max\":[1.524,0,-0]"), std::string::npos) << text;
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

// The bounds a validator compares against the position data bit for bit: each
// must read back as exactly the float minimum and maximum of the positions,
// also where five decimals would round them inside or outside the data.
TEST(GlbWriter, PositionBoundsReadBackAsTheExactFloats) {
  struct Case {
    const char* what;
    float x, y, z;  // feet, of the second corner
  };
  const Case cases[] = {
      {"a third of a foot", 1.0f / 3, 2.0f / 3, -1.0f / 7},
      {"below five decimals", 1e-7f, -3e-6f, 2.5e-5f},
      {"far from the origin", 123456.789f, -98765.4321f, 4321.0625f},
      {"one and a half metres", 1.5f / 0.3048f, 0, 0},
  };
  for (const Case& c : cases) {
    Model model;
    auto geometry = std::make_shared<quelmar::ModelGeometry>();
    quelmar::GeometryMesh mesh;
    mesh.positions = {0, 0, 0, c.x, c.y, c.z, c.x, 0, c.z};
    mesh.indices = {0, 1, 2};
    geometry->meshes = {mesh};
    model.catalog.geometry = geometry;
    Element wall(1, {MeshPlacement{.mesh_index = 0}});
    wall.ifc = "IFCWALL";
    model.elements.emplace(wall.id, wall);

    const Glb glb = take_apart(write_glb(model).value());
    const json::JsonValue& position = (*glb.json.find("accessors")->as_array())[0];
    float data_min[3], data_max[3];
    for (int axis = 0; axis < 3; ++axis) {
      data_min[axis] = std::numeric_limits<float>::infinity();
      data_max[axis] = -std::numeric_limits<float>::infinity();
    }
    for (int v = 0; v < 3; ++v) {
      float p[3];
      std::memcpy(p, glb.bin.data() + 12 * v, sizeof p);
      for (int axis = 0; axis < 3; ++axis) {
        data_min[axis] = std::min(data_min[axis], p[axis]);
        data_max[axis] = std::max(data_max[axis], p[axis]);
      }
    }
    for (int axis = 0; axis < 3; ++axis) {
      double written_min = 0, written_max = 0;
      ASSERT_TRUE((*position.find("min")->as_array())[axis].to_double(written_min)) << c.what;
      ASSERT_TRUE((*position.find("max")->as_array())[axis].to_double(written_max)) << c.what;
      EXPECT_EQ(static_cast<float>(written_min), data_min[axis]) << c.what << " axis " << axis;
      EXPECT_EQ(static_cast<float>(written_max), data_max[axis]) << c.what << " axis " << axis;
    }
  }
}

// glTF has no NaN or infinite position: a triangle with such a corner is left
// out, and so is one that names a vertex its mesh does not have.
TEST(GlbWriter, TrianglesWithoutFiniteCornersAreLeftOut) {
  Model model;
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  quelmar::GeometryMesh mesh;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, nan, 0, 0, 0, inf, 0};
  mesh.indices = {0, 1, 2, 0, 3, 2, 4, 1, 2, 0, 1, 9};
  geometry->meshes = {mesh};
  model.catalog.geometry = geometry;
  Element wall(1, {MeshPlacement{.mesh_index = 0}});
  model.elements.emplace(wall.id, wall);
  const Glb glb = take_apart(write_glb(model).value());
  const json::JsonArray& accessors = *glb.json.find("accessors")->as_array();
  ASSERT_EQ(accessors.size(), 4u);
  EXPECT_EQ(*accessors[0].find("count"), json::JsonValue(std::uint64_t{3}));
  double max_x = 0;
  ASSERT_TRUE((*accessors[0].find("max")->as_array())[0].to_double(max_x));
  EXPECT_EQ(static_cast<float>(max_x), 0.3048f);
}

// A model whose triangles would take the file past its 32-bit lengths is
// refused before the file's buffers are built (they would need over 4 GiB);
// as many triangles that all name vertices their mesh lacks are only left
// out, and the small file is written.
TEST(GlbWriter, AFilePastFourGibIsRefusedBeforeItsBuffersAreBuilt) {
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole);
    Model model;
    auto geometry = std::make_shared<quelmar::ModelGeometry>();
    quelmar::GeometryMesh mesh;
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // A million triangles; 45 placements of them need 45 million, 96 bytes
    // each in the binary chunk.
    mesh.indices.assign(3'000'000, 0);
    std::vector<std::uint32_t>& indices = mesh.indices.edit();
    for (std::size_t i = 0; i < indices.size(); i += 3) {
      indices[i + 1] = whole ? 1 : 5;
      indices[i + 2] = 2;
    }
    geometry->meshes = {mesh};
    model.catalog.geometry = geometry;
    Element wall(1, std::vector<MeshPlacement>(45, MeshPlacement{.mesh_index = 0}));
    model.elements.emplace(wall.id, wall);
    MeshLeftOut left_out;
    const auto written = write_glb(model, left_out);
    if (whole) {
      ASSERT_FALSE(written.has_value());
      // At least the header, the chunk headers and the binary chunk.
      EXPECT_NE(written.error().find("4320000028"), std::string::npos) << written.error();
    } else {
      ASSERT_TRUE(written.has_value());
      EXPECT_EQ(left_out.outside_mesh, 45'000'000u);
      EXPECT_LT(written->size(), 4096u);
    }
  }
}

// Two box walls meeting at an L are written as their joined solids: the
// mitre's outer and inner corners are among the positions (metres, Y up,
// plan y turned to -Z), the boxes' corners at the joint are not.
TEST(GlbWriter, WallsMeetingAtAnLAreWrittenMitred) {
  Model model;
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  const std::array<std::array<std::array<double, 2>, 2>, 2> axes{
      {{{{0, 0}, {10, 0}}}, {{{10, 0}, {10, 10}}}}};
  for (std::uint32_t k = 0; k < 2; ++k) {
    geometry->meshes.push_back(straight_wall_box_mesh(axes[k][0], axes[k][1], 0, 10, 0.5, 7));
    Element wall(ElementId(k + 1), {MeshPlacement{.mesh_index = k}});
    wall.ifc = "IFCWALLSTANDARDCASE";
    wall.wall_line =
        WallLine{{axes[k][0][0], axes[k][0][1], 0}, {axes[k][1][0], axes[k][1][1], 0}, 10, 0.5};
    model.elements.emplace(wall.id, wall);
  }
  model.catalog.geometry = geometry;
  const Glb glb = take_apart(write_glb(model).value());
  const json::JsonArray& accessors = *glb.json.find("accessors")->as_array();
  ASSERT_FALSE(accessors.empty());
  const std::uint64_t* counted = accessors[0].find("count")->as_u64();
  ASSERT_NE(counted, nullptr);
  const std::uint64_t count = *counted;
  ASSERT_GE(glb.bin.size(), count * 12);
  const auto has = [&](float x, float minus_y) {
    for (std::uint64_t v = 0; v < count; ++v) {
      float p[3];
      std::memcpy(p, glb.bin.data() + 12 * v, 12);
      if (std::abs(p[0] - x) < 1e-4f && std::abs(p[2] - minus_y) < 1e-4f) return true;
    }
    return false;
  };
  EXPECT_TRUE(has(3.1242f, 0.0762f));   // outer corner (10.25, -0.25) ft
  EXPECT_TRUE(has(2.9718f, -0.0762f));  // inner corner (9.75, 0.25) ft
  EXPECT_FALSE(has(3.048f, -0.0762f));  // the first box's corner (10, 0.25) ft
  EXPECT_FALSE(has(3.048f, 0.0762f));   // and (10, -0.25) ft
}

}  // namespace
}  // namespace dorvek
