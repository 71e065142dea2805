// The binary STL as numpy-stl (a reader nobody here wrote) takes it: header,
// count, corners in millimetres, unit normals (zero for a degenerate
// triangle), mirrored instances wound back, and triangles that name a vertex
// their mesh lacks or a corner that is not finite left out.

#include "src/export/mesh_stl/stl_writer.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/element_build.hpp"

namespace dorvek {
namespace {

Model test_model() {
  Model model;
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  quelmar::GeometryMesh mesh;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Vertex 3 repeats vertex 1 (a degenerate triangle); vertex 4 is NaN.
  mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, nan, 0, 0};
  mesh.indices = {0, 1, 2, 0, 1, 3, 0, 1, 4, 0, 1, 9, 2};
  geometry->meshes = {mesh};
  model.catalog.geometry = geometry;
  Element plain(1, {MeshPlacement{.mesh_index = 0}});
  // Mirrored: X and Y swapped, and moved 2 ft up.
  Element mirrored(
      2, {MeshPlacement{.mesh_index = 0, .transform = {0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2}}});
  model.elements.emplace(plain.id, plain);
  model.elements.emplace(mirrored.id, mirrored);
  return model;
}

TEST(StlWriter, TrianglesNormalsAndLeftOutCorners) {
  const auto bytes = write_stl(test_model());
  ASSERT_TRUE(bytes) << bytes.error();
  // Two whole triangles a mesh, placed twice.
  ASSERT_EQ(bytes->size(), 84u + 4 * 50);
  EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 33), kStlHeaderText);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes->begin() + 33, bytes->begin() + 80),
            std::vector<std::uint8_t>(47, 0));
  std::uint32_t count = 0;
  std::memcpy(&count, bytes->data() + 80, 4);
  EXPECT_EQ(count, 4u);
  auto floats_at = [&](std::size_t triangle) {
    std::array<float, 12> values{};
    std::memcpy(values.data(), bytes->data() + 84 + 50 * triangle, sizeof values);
    return values;
  };
  // A vertex at X = 1 ft is at 304.8 mm; the face points up.
  EXPECT_EQ(floats_at(0), (std::array<float, 12>{0, 0, 1, 0, 0, 0, 304.8f, 0, 0, 0, 304.8f, 0}));
  // Two equal corners: kept, with a zero normal.
  EXPECT_EQ(floats_at(1), (std::array<float, 12>{0, 0, 0, 0, 0, 0, 304.8f, 0, 0, 304.8f, 0, 0}));
  // Mirrored: corners A, C, B, so the face still points up.
  EXPECT_EQ(floats_at(2),
            (std::array<float, 12>{0, 0, 1, 0, 0, 609.6f, 304.8f, 0, 609.6f, 0, 304.8f, 609.6f}));
}

TEST(StlWriter, AModelWithoutGeometryIsTheHeaderAlone) {
  const auto bytes = write_stl(Model{});
  ASSERT_TRUE(bytes);
  ASSERT_EQ(bytes->size(), 84u);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes->begin() + 80, bytes->end()),
            std::vector<std::uint8_t>(4, 0));
}

// numpy-stl reads the same triangles, normals and corners back.
TEST(StlWriter, NumpyStlReadsTheFile) {
  if (std::system("/usr/bin/python3 -c 'import stl' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-stl is not installed";
  const auto bytes = write_stl(test_model());
  ASSERT_TRUE(bytes);
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("dorvek_stl_" + std::to_string(::getpid()) + ".stl");
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()),
             static_cast<std::streamsize>(bytes->size()));
  const std::string script =
      "import sys, warnings\n"
      "warnings.simplefilter('ignore')\n"
      "from stl import mesh, Mode\n"
      "m = mesh.Mesh.from_file(sys.argv[1], mode=Mode.BINARY, calculate_normals=False)\n"
      "print(len(m.vectors))\n"
      "print(' '.join('%g' % v for v in m.vectors[2].flatten()))\n"
      "print(' '.join('%g' % v for v in m.normals[2]))\n"
      "print(' '.join('%g' % v for v in m.normals[1]))\n";
  const std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + file.string() + "' 2>&1";
  std::string printed;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) printed += buffer;
    ::pclose(pipe);
  }
  std::filesystem::remove(file);
  EXPECT_EQ(printed, "4\n0 0 609.6 304.8 0 609.6 0 304.8 609.6\n0 0 1\n0 0 0\n");
}

// Two box walls meeting at an L are written as their joined solids: the
// mitre runs to the outer corner, and the stored boxes' corners at the joint
// are gone (numpy reads the corners back).
TEST(StlWriter, WallsMeetingAtAnLAreWrittenMitred) {
  if (std::system("/usr/bin/python3 -c 'import stl' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-stl is not installed";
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
  const auto bytes = write_stl(model);
  ASSERT_TRUE(bytes);
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("dorvek_stl_l_" + std::to_string(::getpid()) + ".stl");
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()),
             static_cast<std::streamsize>(bytes->size()));
  const std::string script =
      "import sys, warnings\n"
      "warnings.simplefilter('ignore')\n"
      "import numpy as np\n"
      "from stl import mesh, Mode\n"
      "m = mesh.Mesh.from_file(sys.argv[1], mode=Mode.BINARY, calculate_normals=False)\n"
      "p = m.vectors.reshape(-1, 3)[:, :2].astype(np.float64)\n"
      "has = lambda x, y: bool(np.any(np.all(np.abs(p - [x, y]) < 0.05, axis=1)))\n"
      "print(has(3124.2, -76.2), has(2971.8, 76.2), has(3048, 76.2), has(3048, -76.2))\n";
  const std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + file.string() + "' 2>&1";
  std::string printed;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) printed += buffer;
    ::pclose(pipe);
  }
  std::filesystem::remove(file);
  // Outer and inner mitre corners present; the boxes' joint corners absent.
  EXPECT_EQ(printed, "True True False False\n");
}

}  // namespace
}  // namespace dorvek
