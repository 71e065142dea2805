// The OBJ text as a reader numbers it: one group per element (also without
// meshes), vertices in millimetres with two decimals, faces numbered across
// the whole file from 1, mirrored placements wound the other way, parts that
// name no mesh skipped.

#include "src/export/mesh_obj/obj_writer.hpp"

#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/edits/catalog_meshes.hpp"

namespace dorvek {
namespace {

quelmar::GeometryMesh triangle(float size) {
  quelmar::GeometryMesh mesh;
  mesh.positions = {0, 0, 0, size, 0, 0, 0, size, 0};
  mesh.indices = {0, 1, 2, 0};  // a trailing index that fills no triangle
  return mesh;
}

TEST(ObjWriter, GroupsVerticesAndFacesNumberedAcrossTheFile) {
  Model model;
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  geometry->meshes = {triangle(1.0f), triangle(2.0f)};
  model.catalog.geometry = geometry;

  Element wall(1234,
               {MeshPlacement{.mesh_index = 0},
                // Shifted by 1 ft along X; then a part that names no mesh.
                MeshPlacement{.mesh_index = 1, .transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0}},
                MeshPlacement{.mesh_index = 2}});
  wall.ifc = "IFCBUILDINGELEMENTPROXY";
  // Mirrored: X and Y swapped.
  Element door(1300,
               {MeshPlacement{.mesh_index = 0, .transform = {0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0}}});
  door.ifc = "IFCDOOR";
  Element empty(-5, {});
  empty.ifc = "IFCSLAB";
  for (Element* e : {&wall, &door, &empty}) model.elements.emplace(e->id, *e);

  const std::vector<std::uint8_t> bytes = write_obj(model);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text,
            "# DORVEK\n"
            "g Перекрытия_-5\n"
            "g Обобщённые_модели_1234\n"
            "v 0.00 0.00 0.00\nv 304.80 0.00 0.00\nv 0.00 304.80 0.00\n"
            "f 1 2 3\n"
            "v 304.80 0.00 0.00\nv 914.40 0.00 0.00\nv 304.80 609.60 0.00\n"
            "f 4 5 6\n"
            "g Двери_1300\n"
            "v 0.00 0.00 0.00\nv 0.00 304.80 0.00\nv 304.80 0.00 0.00\n"
            "f 7 9 8\n");
}

TEST(ObjWriter, AModelWithoutGeometryHasItsHeaderAndGroupLines) {
  Model model;
  Element e(7, {MeshPlacement{.mesh_index = 0}});
  model.elements.emplace(e.id, e);
  const std::vector<std::uint8_t> bytes = write_obj(model);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "# DORVEK\ng Прочее_7\n");
}

// A face naming a vertex its mesh does not have would point into the next
// mesh or past the file's end, and OBJ has no text for NaN: both faces are
// skipped, the NaN vertex left out and the next mesh numbered on from the
// vertices actually written.
TEST(ObjWriter, FacesOutsideTheirMeshAndNonFiniteVerticesAreLeftOut) {
  Model model;
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  quelmar::GeometryMesh broken;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  broken.positions = {0, 0, 0, nan, 0, 0, 1, 0, 0, 0, 1, 0};
  broken.indices = {0, 2, 3, 0, 1, 2, 0, 2, 4, 2, 3, 0};
  geometry->meshes = {broken, triangle(1.0f)};
  model.catalog.geometry = geometry;
  Element wall(1, {MeshPlacement{.mesh_index = 0}, MeshPlacement{.mesh_index = 1}});
  wall.ifc = "IFCWALL";
  model.elements.emplace(wall.id, wall);
  const std::vector<std::uint8_t> bytes = write_obj(model);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text,
            "# DORVEK\n"
            "g Стены_1\n"
            "v 0.00 0.00 0.00\nv 304.80 0.00 0.00\nv 0.00 304.80 0.00\n"
            "f 1 2 3\nf 2 3 1\n"
            "v 0.00 0.00 0.00\nv 304.80 0.00 0.00\nv 0.00 304.80 0.00\n"
            "f 4 5 6\n");
  EXPECT_EQ(text.find("NaN"), std::string::npos);
}

// Two box walls meeting at an L are written as their joined solids: the
// mitre's outer and inner corners are there, the boxes' corners at the
// joint are not.
TEST(ObjWriter, WallsMeetingAtAnLAreWrittenMitred) {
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
  const auto bytes = write_obj(model);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("v 3124.20 -76.20 0.00\n"), std::string::npos);
  EXPECT_NE(text.find("v 2971.80 76.20 0.00\n"), std::string::npos);
  EXPECT_EQ(text.find("v 3048.00 76.20 0.00\n"), std::string::npos);
  EXPECT_EQ(text.find("v 3048.00 -76.20 0.00\n"), std::string::npos);
  EXPECT_NE(text.find("g "), std::string::npos);
}

}  // namespace
}  // namespace dorvek
