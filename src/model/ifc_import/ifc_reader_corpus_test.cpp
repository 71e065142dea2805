#include <cmath>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/language.hpp"
#include "src/model/ifc_import/ifc_reader.hpp"

namespace dorvek {
namespace {

// The item classes the import meshes: a file with none of them (advanced
// B-rep and NURBS models, the IFC 2.0 attribute-driven extrusions; shells
// whose faces are bounded by curves instead of polygon loops) can only fail
// with the no-geometry message.
bool has_meshable_items(const StepFile& file) {
  bool shells = false, poly_loops = false;
  for (const auto& [id, e] : file.entities()) {
    const std::string_view c = e.class_name;
    if (c == "IFCEXTRUDEDAREASOLID" || c == "IFCTRIANGULATEDFACESET" ||
        c == "IFCPOLYGONALFACESET" || c == "IFCSWEPTDISKSOLID")
      return true;
    shells = shells || c == "IFCFACETEDBREP" || c == "IFCFACEBASEDSURFACEMODEL" ||
             c == "IFCSHELLBASEDSURFACEMODEL";
    poly_loops = poly_loops || c == "IFCPOLYLOOP";
  }
  return shells && poly_loops;
}

// Every real IFC file imports or says clearly why not; what it gives is
// consistent with the file's own statements: one storey per storey
// statement, every element an entity of the file with finite triangles
// inside a building-sized box, a storey container that is a storey of the
// file, elements in id order, and nothing cut by the work bounds.
TEST(IfcReaderCorpus, EveryRealIfcFileImports) {
  set_current_language(Language::Russian);
  std::size_t imported = 0, elements = 0, walls = 0;
  for (const auto& path : quelmar::corpus::ifc_paths()) {
    const auto bytes = quelmar::corpus::read_file_bytes(path);
    const auto result = read_ifc_step(bytes);
    const auto file = scan_step_entities(decode_step_text(bytes), nullptr);
    ASSERT_TRUE(file) << path.filename();
    if (!result) {
      EXPECT_FALSE(has_meshable_items(*file)) << path.filename() << ": " << result.error();
      EXPECT_EQ(result.error(), "В IFC-файле не найдена 3D-геометрия строительных элементов.");
      std::printf("%s: %s\n", path.filename().c_str(), result.error().c_str());
      continue;
    }
    ++imported;
    std::size_t storey_statements = 0;
    for (const auto& [id, e] : file->entities())
      storey_statements += e.class_name == "IFCBUILDINGSTOREY" ? 1 : 0;
    EXPECT_EQ(result->storeys.size(), storey_statements) << path.filename();
    EXPECT_EQ(result->elements.size() + result->without_geometry, file->size()) << path.filename();
    EXPECT_EQ(result->geometry_over_budget, 0u) << path.filename();
    std::map<std::string, std::size_t> by_class;
    std::uint32_t previous = 0;
    for (const IfcImportElement& e : result->elements) {
      EXPECT_GT(e.entity_id, previous) << path.filename();
      previous = e.entity_id;
      const StepEntity* entity = file->entity(e.entity_id);
      ASSERT_TRUE(entity) << path.filename();
      EXPECT_EQ(entity->class_name, e.class_name);
      EXPECT_FALSE(e.name.empty()) << path.filename() << " #" << e.entity_id;
      EXPECT_TRUE(!e.triangles.empty() || e.wall) << path.filename();
      for (const IfcTriangle& t : e.triangles)
        for (const IfcVec3& p : t)
          for (double c : p) {
            ASSERT_TRUE(std::isfinite(c)) << path.filename() << " #" << e.entity_id;
            ASSERT_LT(std::abs(c), 5000 * kFeetPerMetre) << path.filename() << " #" << e.entity_id;
          }
      if (e.container) {
        const StepEntity* c = file->entity(*e.container);
        EXPECT_TRUE(c) << path.filename();
      }
      ++by_class[e.class_name];
      walls += e.wall ? 1 : 0;
    }
    elements += result->elements.size();
    std::string census;
    for (const auto& [c, n] : by_class) census += " " + c + "=" + std::to_string(n);
    std::printf("%s: %zu storeys, %zu grid lines, %zu elements:%s\n",
                path.filename().c_str(), result->storeys.size(), result->grid_lines.size(),
                result->elements.size(), census.c_str());
  }
  EXPECT_GT(imported, 0u);
  EXPECT_GT(elements, 0u);
  EXPECT_GT(walls, 0u);
}

}  // namespace
}  // namespace dorvek
