// The view package: each mesh written once at contiguous offsets, instances
// placed in scene-local metres, refusals for a missing mesh and an empty
// view, and the JSON keys in byte order.

#include "src/review_view/view_package.hpp"

#include <cmath>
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

// Unpacks a whole gzip stream in memory, so the tests can read the package's bytes at the offsets
// the JSON names. A stream that ends early or is damaged fails an expectation here, and the bytes
// unpacked up to that point are still returned.
std::vector<std::uint8_t> gunzip(const std::vector<std::uint8_t>& block) {
  z_stream z{};
  // 15 asks zlib for the largest window, and the added 16 makes it accept a gzip header and
  // trailer only, so a bare zlib or deflate stream would not pass.
  EXPECT_EQ(inflateInit2(&z, 16 + 15), Z_OK);
  z.next_in = const_cast<std::uint8_t*>(block.data());
  z.avail_in = static_cast<uInt>(block.size());
  std::vector<std::uint8_t> out;
  std::uint8_t chunk[4096];
  int status = Z_OK;
  // The last bytes arrive together with Z_STREAM_END, so each chunk is appended before the status
  // is tested. Input that runs out early gives Z_BUF_ERROR, which also ends the loop instead of
  // spinning.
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

// One right triangle with legs of 1 ft and its corner at x. It packs to 48 bytes: three vertices
// and one triangle of 12 bytes each. Its material run names id 5, which model_of gives a colour.
quelmar::GeometryMesh triangle_mesh(float x) {
  quelmar::GeometryMesh mesh;
  mesh.positions = {x, 0, 0, x + 1, 0, 0, x, 1, 0};
  mesh.indices = {0, 1, 2, 0, 1, 7};  // the second triangle names a vertex the mesh lacks
  mesh.material_runs = {{.first_vertex = 0, .material_id = 5}};
  return mesh;
}

// Builds a model straight from meshes and elements, with no project file. Mesh indices in the
// elements' parts count positions in `meshes`, and the single material, id 5, is the one
// triangle_mesh refers to.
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

// Covers the renumbering of meshes: of the three given, the middle one is dropped, so mesh 2 of
// the model becomes mesh 1 of the package. A part that places the dropped mesh is passed over
// without an error, unlike a part whose index is out of range.
TEST(ViewPackage, SharedMeshIsWrittenOnceAndPlacedPerInstance) {
  quelmar::GeometryMesh short_mesh;
  short_mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1};  // eight values: under three vertices
  short_mesh.indices = {0, 1, 2};
  Element a(1, {MeshPlacement{.mesh_index = 0}});
  // The last three of the twelve transform values are the translation, here 10 ft along x. The
  // first nine are the identity.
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
  // Four parts are placed, but the one on the short mesh gives no instance: one from element 1 and
  // two from element 2.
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
  // Element 12 of the matrix is the x translation. It holds the mesh's first vertex as well as the
  // instance's own move, because the vertices are stored relative to that vertex: 2 + 10 - 1 = 11
  // ft, or 3.3528 m.
  double x = 0;
  ASSERT_TRUE(matrix[12].to_double(x));
  EXPECT_DOUBLE_EQ(x, 11 * 0.3048);
  EXPECT_EQ(*instances[0].find("color"), json::JsonValue(json::JsonArray{10, 20, 30, 255}));

  // Two meshes of 48 bytes make 96. The short mesh and the broken triangle leave no bytes behind.
  const std::vector<std::uint8_t> unpacked = gunzip(package->bin);
  ASSERT_EQ(unpacked.size(), 2u * 12 * (3 + 1));
  float second_x = 0;
  // A vertex takes 12 bytes, so byte 12 is the x of vertex 1. In the model it is 3 ft and vertex 0
  // is 2 ft, which leaves 1 ft. The origin and the instance's move have no part in it.
  std::memcpy(&second_x, unpacked.data() + 12, 4);  // vertex 1 relative to vertex 0
  EXPECT_FLOAT_EQ(second_x, 0.3048f);
}

// Two refusals with different messages. Hiding the only element leaves nothing to show, while one
// part with index 9 in a model of one mesh refuses the whole package, even though the wall beside
// it could be packaged.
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

// Checks the JSON as written text rather than as values, since key order and the digits of a
// number show only there.
TEST(ViewPackage, KeysAreInByteOrderAndSingleFloatsWidenExactly) {
  Element wall(1, {MeshPlacement{.mesh_index = 0}});
  ViewPackageView view;
  // 0.8 has no exact single-precision form. Widened to double it reads 0.800000011920929, and that
  // is the text expected below, not a rounded 0.8.
  view.model_opacity = 0.8f;
  // The last byte is below 0x10, so the expected "#12ab05" also proves that each byte is padded to
  // two hex digits.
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
  // The pivot of 1, 2 and 3 ft comes out in metres. The pattern stops before the closing bracket,
  // so further digits after 0.9144 in the product would still match.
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
for cloud in scene["clouds"]:
    assert cloud["offset"] == at, (cloud, at)
    n = cloud["count"]
    for k in range(n):
        x, y, z, r, g, b, m = struct.unpack_from("<3f4B", raw, at + 16 * k)
        assert cloud["z"][0] - 1e-6 <= z <= cloud["z"][1] + 1e-6, (z, cloud["z"])
    at += 16 * n
    if cloud["heat"]:
        struct.unpack_from("<%df" % n, raw, at)
        at += 4 * n
assert at == len(raw), (at, len(raw))
triangles = sum(scene["meshes"][i["mesh"]]["triangles"] for i in scene["instances"])
assert triangles == int(sys.argv[3]), (triangles, sys.argv[3])
assert len(scene["instances"]) == int(sys.argv[4])
)";

// Packs a larger scene, writes the JSON and the stream to disk and has a separate Python program
// walk them. The expected triangle and instance counts are worked out here from the inputs,
// independently of the package.
TEST(ViewPackage, PythonReadsTheStreamAsTheViewerDoes) {
  std::vector<quelmar::GeometryMesh> meshes;
  std::vector<Element> elements;
  for (int m = 0; m < 40; ++m) {
    quelmar::GeometryMesh mesh;
    // Gives the meshes 3 to 9 vertices, so their block sizes differ and a wrong offset shows. Mesh
    // 10, for example, has 10 % 7 + 2 = 5 as its last v: six vertices and four triangles.
    for (int v = 0; v <= m % 7 + 2; ++v) {
      mesh.positions.insert(mesh.positions.end(), {float(m), float(v), float(v * v)});
      // Each vertex from the third on closes one triangle of a fan around vertex 0. As z is v
      // squared, no three vertices lie on one line.
      if (v >= 2)
        mesh.indices.insert(mesh.indices.end(), {0u, std::uint32_t(v - 1), std::uint32_t(v)});
    }
    meshes.push_back(std::move(mesh));
  }
  std::uint64_t expected_triangles = 0;
  std::size_t expected_instances = 0;
  std::unordered_set<ElementId> hidden;
  // Ids 1 to 60 modulo 40 reach all 40 meshes, and 20 of them a second time. The second part mixes
  // the order; for id 20 both parts name mesh 20, and both count as instances.
  for (ElementId id = 1; id <= 60; ++id) {
    Element element(id, {MeshPlacement{.mesh_index = std::uint32_t(id % 40)},
                         MeshPlacement{.mesh_index = std::uint32_t((id * 7) % 40)}});
    // Hides six elements: 9, 18, 27, 36, 45 and 54. The other 54 give two instances each, 108 in
    // all.
    if (id % 9 == 0) {
      hidden.insert(id);
    } else {
      // The counting has to come before the element is moved into the list below.
      for (const MeshPlacement& part : element.parts) {
        expected_triangles += meshes[part.mesh_index].indices.size() / 3;
        ++expected_instances;
      }
    }
    elements.push_back(std::move(element));
  }
  // Two clouds after the meshes: one with its deviations, one without.
  std::vector<ViewPackageCloud> clouds(2);
  for (int k = 0; k < 300; ++k) {
    clouds[0].points_ft.push_back({k * 0.1, 1, k * 0.01});
    clouds[0].colours.push_back({1, 2, 3, 255});
  }
  // One deviation per point. The call below passes no measure function, so the second cloud, which
  // has none of its own, gets none.
  clouds[0].deviations_mm = std::vector<float>(300, 12.5f);
  clouds[1].points_ft = {{0, 0, 0}, {1, 1, 1}};
  clouds[1].colours = {{9, 9, 9, 0}, {9, 9, 9, 1}};
  const auto package = review_view_package(model_of(meshes, elements), {}, hidden, clouds);
  ASSERT_TRUE(package) << package.error();

  // The process id keeps test processes that run at the same time out of each other's files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("dorvek_view_package_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string text;
  json::JsonWriter writer(text, json::JsonLayout::Compact);
  writer.value(package->json);
  ASSERT_TRUE(writer.finish());
  // Each ofstream is a temporary that closes at the end of its statement, so all three files are
  // complete on disk before python3 opens them.
  std::ofstream(dir / "scene.json", std::ios::binary) << text;
  std::ofstream(dir / "scene.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(package->bin.data()),
             static_cast<std::streamsize>(package->bin.size()));
  std::ofstream(dir / "check.py") << kPackageCheck;
  const std::string command = "python3 '" + (dir / "check.py").string() + "' '" +
                              (dir / "scene.json").string() + "' '" + (dir / "scene.bin").string() +
                              "' " + std::to_string(expected_triangles) + " " +
                              std::to_string(expected_instances);
  // A failed Python assert ends the interpreter with a nonzero status and its message goes to
  // stderr. The test therefore needs python3 on the PATH.
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::filesystem::remove_all(dir);
}

// A 3 × 3 × 1 ft box of two triangles, to give the clouds an instance.
Model one_wall() {
  Element wall(1, {MeshPlacement{.mesh_index = 0}});
  return model_of({triangle_mesh(0)}, {wall});
}

// Makes n points 1 ft apart in x and 0.1 ft in z, starting at z = 1. The mask byte alternates 0,
// 1, 0 and so on, and `total` is three times n so that a test can tell it from the number of
// points written.
ViewPackageCloud cloud_of(std::size_t n) {
  ViewPackageCloud cloud;
  cloud.name = "Скан";
  for (std::size_t i = 0; i < n; ++i) {
    cloud.points_ft.push_back({double(i), 2.0, 1.0 + double(i) / 10});
    cloud.colours.push_back({10, 20, 30, std::uint8_t(i % 2)});
  }
  cloud.total = n * 3;
  cloud.masked = true;
  cloud.paint = ViewPackageCloud::Paint::Deviations;
  return cloud;
}

// Checks the byte layout after the mesh: for each cloud all its 16-byte records, then all its
// 4-byte deviations. One cloud brings its own deviations and the other has to be measured.
TEST(ViewPackage, CloudRecordsFollowTheMeshesWithTheirDeviations) {
  ViewPackageView view;
  view.scene_origin = {0, 0, 1};
  std::vector<ViewPackageCloud> clouds{cloud_of(3), cloud_of(20000)};
  clouds[0].deviations_mm = std::vector<float>{1.5f, std::nanf(""), 3};
  // The second cloud's deviations are not current: measured in chunks.
  std::vector<std::size_t> chunks;
  // Returns each point's x in feet as its distance and notes the size of each call.
  const ViewPackageMeasure measure = [&chunks](std::span<const std::array<double, 3>> points) {
    chunks.push_back(points.size());
    std::vector<float> out;
    for (const auto& p : points) out.push_back(static_cast<float>(p[0]));
    return out;
  };
  const auto package = review_view_package(one_wall(), view, {}, clouds, measure);
  ASSERT_TRUE(package) << package.error();
  // These add up to 20000, the second cloud alone, so the first cloud's own deviations were used
  // without measuring.
  EXPECT_EQ(chunks, (std::vector<std::size_t>{8192, 8192, 3616})) << "at most 8192 at a time";
  const json::JsonArray& entries = *package->json.find("clouds")->as_array();
  ASSERT_EQ(entries.size(), 2u);
  const std::uint64_t mesh_bytes = 12 * (3 + 1);
  EXPECT_EQ(*entries[0].find("offset")->as_u64(), mesh_bytes) << "the first cloud after the mesh";
  // Three points take 16 + 4 bytes each, so the second cloud starts at 48 + 60 = 108.
  EXPECT_EQ(*entries[1].find("offset")->as_u64(), mesh_bytes + 3 * 20);
  EXPECT_EQ(*entries[0].find("heat"), json::JsonValue(true));
  // 2 is the position of Deviations in the Paint enum.
  EXPECT_EQ(*entries[0].find("paint")->as_u64(), 2u);
  EXPECT_EQ(*entries[0].find("total")->as_u64(), 9u);
  EXPECT_EQ(*entries[0].find("masked"), json::JsonValue(true));
  const std::vector<std::uint8_t> raw = gunzip(package->bin);
  ASSERT_EQ(raw.size(), mesh_bytes + 3 * 20 + 20000 * 20);
  // The second point: x 1 ft, y 2 ft, z (1.1 − 1) ft, scene-local metres;
  // its colour and mask byte; then the three deviations after the records.
  float xyz[3];
  // The first record is skipped, which puts the second at byte 48 + 16 = 64 and its mask byte at
  // 79.
  std::memcpy(xyz, raw.data() + mesh_bytes + 16, 12);
  EXPECT_FLOAT_EQ(xyz[0], 0.3048f);
  EXPECT_FLOAT_EQ(xyz[1], 0.6096f);
  // 1.1 - 1 is not exactly 0.1 in binary and the result is stored in single precision, hence a
  // tolerance.
  EXPECT_NEAR(xyz[2], 0.1 * 0.3048, 1e-6);
  EXPECT_EQ(raw[mesh_bytes + 16 + 12 + 3], 1u) << "the mask byte";
  float deviations[3];
  std::memcpy(deviations, raw.data() + mesh_bytes + 3 * 16, 12);
  EXPECT_FLOAT_EQ(deviations[0], 1.5f);
  // A point without a surface stays NaN in the stream, so the deviations keep their one-to-one
  // order with the records.
  EXPECT_TRUE(std::isnan(deviations[1]));
  const json::JsonArray& z = *entries[0].find("z")->as_array();
  double low = 0, high = 0;
  ASSERT_TRUE(z[0].to_double(low) && z[1].to_double(high));
  // The lowest point is the first, whose mask byte is 0: points that the mask leaves out are still
  // written and still count towards the height range.
  EXPECT_DOUBLE_EQ(low, 0.0);
  EXPECT_NEAR(high, 0.2 * 0.3048, 1e-12);
}

// With no instance in the package, a cloud's own deviations are dropped and the measure function
// is not called.
TEST(ViewPackage, ACloudAloneHasNoHeatAndAnEmptyCloudHasNoHeight) {
  Model hidden_only = one_wall();
  std::vector<ViewPackageCloud> clouds{cloud_of(4), cloud_of(0)};
  clouds[0].deviations_mm = std::vector<float>(4, 1.0f);
  bool measured = false;
  const ViewPackageMeasure measure = [&measured](std::span<const std::array<double, 3>> points) {
    measured = true;
    return std::vector<float>(points.size(), 0.0f);
  };
  // The wall hidden: no instance, so no deviations even in deviation paint.
  const auto package = review_view_package(hidden_only, {}, {1}, clouds, measure);
  ASSERT_TRUE(package) << package.error();
  EXPECT_FALSE(measured);
  const json::JsonArray& entries = *package->json.find("clouds")->as_array();
  EXPECT_EQ(*entries[0].find("heat"), json::JsonValue(false));
  // The cloud asks for deviation paint, but without deviations its entry falls back to 0,
  // Original.
  EXPECT_EQ(*entries[0].find("paint")->as_u64(), 0u);
  EXPECT_EQ(gunzip(package->bin).size(), 4u * 16) << "16-byte records only";
  // An empty cloud keeps its entry next to the others, with no bytes in the stream and no values
  // for its height range.
  EXPECT_EQ(*entries[1].find("z"),
            json::JsonValue(json::JsonArray{json::JsonValue(), json::JsonValue()}));
  // Only empty clouds and a hidden wall: nothing to show.
  const std::vector<ViewPackageCloud> empty{cloud_of(0)};
  const auto nothing = review_view_package(hidden_only, {}, {1}, empty);
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error(), tr("В выбранном виде нет геометрии или точек для передачи."));
}

// Three bad inputs at once: NaN takes the default of its place, 50, while 1e9 is cut to 10,000,000
// and 0.01 raised to 0.1. The result is then put in ascending order, so the positions change.
TEST(ViewPackage, HeatThresholdsAreNormalised) {
  ViewPackageView view;
  view.thresholds = {std::nan(""), 1e9, 0.01};
  const auto package = review_view_package(one_wall(), view, {});
  ASSERT_TRUE(package) << package.error();
  const json::JsonValue& thresholds = *package->json.find("heat")->find("thresholds");
  EXPECT_EQ(thresholds, json::JsonValue(json::JsonArray{json::JsonValue(0.1), json::JsonValue(50.0),
                                                        json::JsonValue(10'000'000.0)}));
}

}  // namespace
}  // namespace dorvek
