// Gathering an element's meshes for a native DirectShape: world positions,
// offset and mirrored indices, the level it stands on, its one material,
// and the refusals of meshes that cannot be written.

#include "src/model/native_mesh.hpp"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

// A quad of 4 vertices and 2 triangles in material `material`.
quelmar::GeometryMesh quad(std::int64_t material) {
  quelmar::GeometryMesh mesh;
  mesh.start_material_run(material);
  mesh.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  mesh.normals.assign(12, 0);
  mesh.indices = {0, 1, 2, 0, 2, 3};
  return mesh;
}

Model model_of(std::vector<quelmar::GeometryMesh> meshes) {
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  geometry->meshes = std::move(meshes);
  geometry->materials[17] = {1, 2, 3, 255};
  Model m;
  m.catalog.geometry = geometry;
  m.base_meshes = geometry->meshes.size();
  m.levels = {{0, "0", 0.0}, {5, "5", 3.04}, {-5, "Working", 3.0}};
  return m;
}

TEST(NativeMesh, PartsArePlacedAndTheirIndicesOffset) {
  const Model m = model_of({quad(17), quad(17), quad(18)});
  Element e(-1'000'000'000'000, {MeshPlacement{0}, MeshPlacement{0}});
  e.parts.edit()[1].transform[9] = 10;
  e.ifc = "IFCWALL";
  e.level = -5;
  const auto mesh = native_mesh_for_element(m, e);
  ASSERT_TRUE(mesh) << mesh.error();
  ASSERT_EQ(mesh->positions.size(), 8u);
  EXPECT_EQ(mesh->positions[5], (std::array<float, 3>{11, 0, 0}));
  EXPECT_EQ(mesh->triangles, (std::vector<std::array<std::uint32_t, 3>>{
                                 {0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}}));
  EXPECT_EQ(mesh->level, std::optional<ElementId>(5));  // the working level at 3.0 stands on 3.04
  EXPECT_EQ(mesh->material, std::optional<std::int64_t>(17));
  EXPECT_EQ(mesh->category, ifc_class_to_category("IFCWALL"));

  // A mirrored part keeps its winding; a third material gives none.
  e.parts.edit()[1].transform[0] = -1;
  e.parts.push_back(MeshPlacement{2});
  const auto mirrored = native_mesh_for_element(m, e);
  ASSERT_TRUE(mirrored);
  EXPECT_EQ(mirrored->triangles[2], (std::array<std::uint32_t, 3>{4, 6, 5}));
  EXPECT_FALSE(mirrored->material);
  EXPECT_FALSE(element_single_material(model_of({quad(19)}), std::vector{MeshPlacement{0}}));
}

TEST(NativeMesh, MeshesThatCannotBeWrittenAreRefused) {
  set_current_language(Language::Russian);
  quelmar::GeometryMesh broken = quad(17);
  broken.indices.edit()[5] = 4;  // past its own 4 vertices, into the next part's
  const Model m = model_of({broken, quad(17)});
  Element e(-1'000'000'000'000, {MeshPlacement{0}, MeshPlacement{1}});
  EXPECT_EQ(native_mesh_for_element(m, e).error(), "Повреждена сетка элемента -1000000000000.");
  e.parts = {MeshPlacement{2}};
  EXPECT_EQ(native_mesh_for_element(m, e).error(), "Отсутствует геометрия элемента");
  e.parts = {MeshPlacement{1}};
  e.level = -6;
  EXPECT_EQ(native_mesh_for_element(m, e).error(),
            "У элемента отсутствует рабочий уровень DOR.VEK.");
  Model working_only = model_of({quad(17)});
  working_only.levels = {{-5, "Working", 3.0}};
  e.parts = {MeshPlacement{0}};
  e.level = -5;
  EXPECT_EQ(native_mesh_for_element(working_only, e).error(),
            "Для нативной геометрии требуется опорный уровень Revit.");
  // 2^16 vertices placed 2^16 + 1 times: the last part would start at
  // vertex 2^32. Refused before anything is gathered (48 GB of positions).
  quelmar::GeometryMesh large = quad(17);
  large.positions.resize(3 << 16, 0.0f);
  large.normals.resize(3 << 16, 0.0f);
  const Model many = model_of({large});
  Element repeated(-1'000'000'000'000, std::vector<MeshPlacement>((1 << 16) + 1, MeshPlacement{0}));
  repeated.level = 0;
  EXPECT_EQ(native_mesh_for_element(many, repeated).error(), "Слишком много вершин");
  // Refusals come in the order of the parts: a broken part before wins.
  repeated.parts.edit().front() = MeshPlacement{1};
  EXPECT_EQ(native_mesh_for_element(many, repeated).error(), "Отсутствует геометрия элемента");
  // Translated like every other refusal of the import and save.
  set_current_language(Language::English);
  EXPECT_EQ(native_mesh_for_element(working_only, e).error(),
            "Native geometry needs a Revit reference level.");
  set_current_language(Language::Russian);
}

}  // namespace
}  // namespace dorvek
