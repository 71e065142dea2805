// The formats the menus offer as written and the formats that have a writer
// are one list: a format enabled in the menus without a writer would fail
// only when the user picked it, and a writer the menus grey out would never
// be reached. A mesh file that leaves triangles out says so, by reason.

#include "src/export/model_files/model_files.hpp"

#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/export/formats/view_formats.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

TEST(ModelFiles, EveryFormatWithAWriterWritesAndNoOtherDoes) {
  const Model empty;
  int written = 0;
  for (const ExportFormat format : kExportFormats) {
    const std::optional<std::vector<std::uint8_t>> bytes = write_model_file(empty, format);
    EXPECT_EQ(bytes.has_value(),
              export_format_has_writer(format) && !export_format_draws_view(format))
        << static_cast<int>(format);
    // Even an empty model's file has its header.
    if (bytes) {
      EXPECT_FALSE(bytes->empty()) << static_cast<int>(format);
    }
    written += bytes.has_value();
  }
  EXPECT_EQ(written, 7);
}

// One whole triangle; with `broken`, also one naming a vertex the mesh does
// not have and two with a NaN or an infinite corner.
Model one_wall(bool broken) {
  Model model;
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  quelmar::GeometryMesh mesh;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, nan, 0, 0, 0, 0, inf};
  mesh.indices = {0, 1, 2};
  if (broken) mesh.indices.insert(mesh.indices.end(), {0, 1, 9, 3, 1, 2, 0, 4, 2});
  mesh.material_runs = {{.first_vertex = 0, .material_id = 1}};
  geometry->meshes = {mesh};
  model.catalog.geometry = geometry;
  Element wall(1, {MeshPlacement{.mesh_index = 0}});
  wall.ifc = "IFCWALL";
  model.elements.emplace(wall.id, wall);
  return model;
}

TEST(ModelFiles, MeshFilesNameTheTrianglesTheyLeaveOut) {
  const Model whole = one_wall(false), broken = one_wall(true);
  for (const ExportFormat format :
       {ExportFormat::Glb, ExportFormat::Gltf, ExportFormat::Stl, ExportFormat::Obj}) {
    SCOPED_TRACE(static_cast<int>(format));
    const auto complete = write_model_file_checked(whole, format);
    ASSERT_TRUE(complete.has_value());
    EXPECT_EQ(complete->left_out_notice, "");
    const auto partial = write_model_file_checked(broken, format);
    ASSERT_TRUE(partial.has_value());
    EXPECT_EQ(partial->left_out_notice,
              "Triangles left out of the file: 1 with a vertex outside their mesh, 2 with "
              "non-finite coordinates.");
    // What is left is the whole model's file.
    EXPECT_EQ(partial->bytes, complete->bytes);
  }
}

}  // namespace
}  // namespace dorvek
