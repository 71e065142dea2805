// The view package: each mesh written once at contiguous offsets, instances
// placed in scene-local metres, refusals for a missing mesh and an empty
// view, and the JSON keys in byte order.

#include "src/review_view/view_package.hpp"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/json/writer.hpp"

namespace dorvek {
namespace {

std::vector<std::uint8_t> gunzip(const std::vector<std::uint8_t>& block) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 16 + 15), Z_OK);
  z.next_in = const_cast<std::uint8_t*>(block.data());
  z.avail_in = static_cast<uInt>(block.size());
  std::vector<std::uint8_t> out;
  std::uint8_t chunk[4096];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    status = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
  }
  EXPECT_EQ(status, Z_STREAM_END);
  inflateEnd(&z);
  return out;
}

quelmar::GeometryMesh triangle_mesh(float x) {
  quelmar::GeometryMesh mesh;
  mesh.positions = {x, 0, 0, x + 1, 0, 0, x, 1, 0};
  mesh.indices = {0, 1, 2, 0, 1, 7};  // the second triangle names a vertex the mesh lacks
  mesh.material_runs = {{.first_vertex = 0, .material_id = 5}};
  return mesh;
}

Model model_of(std::vector<quelmar::GeometryMesh> meshes, std::vector<Element> elements) {
  Model model;
  model.name = "Проект";
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  geometry->meshes = std::move(meshes);
  geometry->materials = {{5, {10, 20, 30, 255}}};
  model.catalog.geometry = geometry;
  for (Element& element : elements) model.elements.emplace(element.id, std::move(element));
  return model;
}

TEST(ViewPackage, SharedMeshIsWrittenOnceAndPlacedPerInstance) {
  quelmar::GeometryMesh short_mesh;
  short_mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1};  // eight values: under three vertices
  short_mesh.indices = {0, 1, 2};
  Element a(1, {MeshPlacement{.mesh_index = 0}});
  Element b(2, {MeshPlacement{.mesh_index = 0, .transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0}},
                MeshPlacement{.mesh_index = 1}, MeshPlacement{.mesh_index = 2}});
  const Model model = model_of({triangle_mesh(2), short_mesh, triangle_mesh(4)}, {a, b});
  ViewPackageView view;
  view.scene_origin = {1, 0, 0};
  const auto package = review_view_package(model, view, {});
  ASSERT_TRUE(package) << package.error();
  const json::JsonArray& meshes = *package->json.find("meshes")->as_array();
  const json::JsonArray& instances = *package->json.find("instances")->as_array();
  ASSERT_EQ(meshes.size(), 2u);
  ASSERT_EQ(instances.size(), 3u);
  EXPECT_EQ(*meshes[0].find("offset")->as_u64(), 0u);
  EXPECT_EQ(*meshes[0].find("triangles")->as_u64(), 1u);  // the broken triangle is left out
  EXPECT_EQ(*meshes[1].find("offset")->as_u64(), 12u * (3 + 1));
  EXPECT_EQ(*instances[0].find("mesh")->as_u64(), 0u);
  EXPECT_EQ(*instances[1].find("mesh")->as_u64(), 0u);
  EXPECT_EQ(*instances[2].find("mesh")->as_u64(), 1u);
  EXPECT_EQ(*instances[1].find("id")->as_string(), "2");
  // The first vertex (2, 0, 0) moved by 10 feet, less the origin: 11 feet.
  const json::JsonArray& matrix = *instances[1].find("matrix")->as_array();
  double x = 0;
  ASSERT_TRUE(matrix[12].to_double(x));
  EXPECT_DOUBLE_EQ(x, 11 * 0.3048);
  EXPECT_EQ(*instances[0].find("color"), json::JsonValue(json::JsonArray{10, 20, 30, 255}));

  const std::vector<std::uint8_t> unpacked = gunzip(package->bin);
  ASSERT_EQ(unpacked.size(), 2u * 12 * (3 + 1));
  float second_x = 0;
  std::memcpy(&second_x, unpacked.data() + 12, 4);  // vertex 1 relative to vertex 0
  EXPECT_FLOAT_EQ(second_x, 0.3048f);
}

TEST(ViewPackage, MissingMeshAndEmptyViewAreRefused) {
  Element wall(1, {MeshPlacement{.mesh_index = 0}});
  const Model model = model_of({triangle_mesh(0)}, {wall});
  const auto hidden = review_view_package(model, {}, {1});
  ASSERT_FALSE(hidden);
  EXPECT_EQ(hidden.error(), tr("В выбранном виде нет геометрии или точек для передачи."));
  Element broken(2, {MeshPlacement{.mesh_index = 9}});
  const auto missing = review_view_package(model_of({triangle_mesh(0)}, {wall, broken}), {}, {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), tr("Отсутствует сетка элемента"));
}

TEST(ViewPackage, KeysAreInByteOrderAndSingleFloatsWidenExactly) {
  Element wall(1, {MeshPlacement{.mesh_index = 0}});
  ViewPackageView view;
  view.model_opacity = 0.8f;
  view.model_color = std::array<std::uint8_t, 3>{0x12, 0xab, 0x05};
  view.section = ViewPackageView::Section{
      .pivot = {1, 2, 3}, .angle = 0.5f, .lo = {-1, -1, -1}, .hi = {1, 1, 1}};
  const auto package = review_view_package(model_of({triangle_mesh(0)}, {wall}), view, {});
  ASSERT_TRUE(package);
  std::string text;
  json::JsonWriter writer(text, json::JsonLayout::Compact);
  writer.value(package->json);
  ASSERT_TRUE(writer.finish());
  EXPECT_LT(text.find("\"camera\""), text.find("\"title\""));
  EXPECT_LT(text.find("\"halfHeight\""), text.find("\"ortho\""));
  EXPECT_NE(text.find("\"model_opacity\":0.800000011920929"), std::string::npos) << text;
  EXPECT_NE(text.find("\"model_color\":\"#12ab05\""), std::string::npos);
  EXPECT_NE(text.find("\"pivot\":[0.3048,0.6096,0.9144"), std::string::npos) << text;
}

// Python's gzip and struct read the stream as the viewer page does: the
// offsets follow each other without gaps, every index names a vertex of
// its mesh, the triangles add up, and the JSON keys stand in byte order.
constexpr std::string_view kPackageCheck = R"(
import gzip, json, struct, sys
def sorted_pairs(pairs):
    keys = [k for k, _ in pairs]
    assert keys == sorted(keys, key=lambda k: k.encode()), keys
    return dict(pairs)
scene = json.load(open(sys.argv[1], encoding="utf-8"), object_pairs_hook=sorted_pairs)
raw = gzip.decompress(open(sys.argv[2], "rb").read())
at = 0
for mesh in scene["meshes"]:
    assert mesh["offset"] == at, (mesh, at)
    v, t = mesh["vertices"], mesh["triangles"]
    struct.unpack_from("<%df" % (3 * v), raw, at)
    indices = struct.unpack_from("<%dI" % (3 * t), raw, at + 12 * v)
    assert all(i < v for i in indices), mesh
    at += 12 * (v + t)
assert at == len(raw), (at, len(raw))
triangles = sum(scene["meshes"][i["mesh"]]["triangles"] for i in scene["instances"])
assert triangles == int(sys.argv[3]), (triangles, sys.argv[3])
assert len(scene["instances"]) == int(sys.argv[4])
)";

TEST(ViewPackage, PythonReadsTheStreamAsTheViewerDoes) {
  std::vector<quelmar::GeometryMesh> meshes;
  std::vector<Element> elements;
  for (int m = 0; m < 40; ++m) {
    quelmar::GeometryMesh mesh;
    for (int v = 0; v <= m % 7 + 2; ++v) {
      mesh.positions.insert(mesh.positions.end(), {float(m), float(v), float(v * v)});
      if (v >= 2)
        mesh.indices.insert(mesh.indices.end(), {0u, std::uint32_t(v - 1), std::uint32_t(v)});
    }
    meshes.push_back(std::move(mesh));
  }
  std::uint64_t expected_triangles = 0;
  std::size_t expected_instances = 0;
  std::unordered_set<ElementId> hidden;
  for (ElementId id = 1; id <= 60; ++id) {
    Element element(id, {MeshPlacement{.mesh_index = std::uint32_t(id % 40)},
                         MeshPlacement{.mesh_index = std::uint32_t((id * 7) % 40)}});
    if (id % 9 == 0) {
      hidden.insert(id);
    } else {
      for (const MeshPlacement& part : element.parts) {
        expected_triangles += meshes[part.mesh_index].indices.size() / 3;
        ++expected_instances;
      }
    }
    elements.push_back(std::move(element));
  }
  const auto package = review_view_package(model_of(meshes, elements), {}, hidden);
  ASSERT_TRUE(package) << package.error();

  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("dorvek_view_package_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string text;
  json::JsonWriter writer(text, json::JsonLayout::Compact);
  writer.value(package->json);
  ASSERT_TRUE(writer.finish());
  std::ofstream(dir / "scene.json", std::ios::binary) << text;
  std::ofstream(dir / "scene.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(package->bin.data()),
             static_cast<std::streamsize>(package->bin.size()));
  std::ofstream(dir / "check.py") << kPackageCheck;
  const std::string command = "python3 '" + (dir / "check.py").string() + "' '" +
                              (dir / "scene.json").string() + "' '" + (dir / "scene.bin").string() +
                              "' " + std::to_string(expected_triangles) + " " +
                              std::to_string(expected_instances);
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace dorvek
