#include <array>
#include <cmath>
#include <optional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/language.hpp"
#include "src/model/ifc_import/ifc_attributes.hpp"
#include "src/model/ifc_import/ifc_placement.hpp"
#include "src/model/ifc_import/ifc_reader.hpp"
#include "src/model/ifc_import/ifc_tables.hpp"

namespace dorvek {
namespace {

// The item classes the import meshes: a file with none of them (advanced
// B-rep and NURBS models; shells whose faces are bounded by curves instead
// of polygon loops) can only fail with the no-geometry message.
bool has_meshable_items(const StepFile& file) {
  bool shells = false, poly_loops = false;
  for (const auto& [id, e] : file.entities()) {
    const std::string_view c = e.class_name;
    if (c == "IFCEXTRUDEDAREASOLID" || c == "IFCTRIANGULATEDFACESET" ||
        c == "IFCPOLYGONALFACESET" || c == "IFCSWEPTDISKSOLID" || c == "IFCATTDRIVENEXTRUDEDSOLID")
      return true;
    shells = shells || c == "IFCFACETEDBREP" || c == "IFCFACEBASEDSURFACEMODEL" ||
             c == "IFCSHELLBASEDSURFACEMODEL";
    poly_loops = poly_loops || c == "IFCPOLYLOOP";
  }
  return shells && poly_loops;
}

bool has_class(const StepFile& file, std::string_view name) {
  for (const auto& [id, e] : file.entities())
    if (e.class_name == name) return true;
  return false;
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
      // The message names what could not be read: every real file that
      // holds no geometry the import reads holds solids of a kind it has
      // no reader for.
      EXPECT_TRUE(result.error().starts_with(
          "В IFC-файле не найдена 3D-геометрия строительных элементов. Не прочитаны виды "
          "геометрии (число элементов): "))
          << result.error();
      if (has_class(*file, "IFCADVANCEDBREP")) {
        EXPECT_NE(result.error().find("IFCADVANCEDBREP"), std::string::npos) << result.error();
      }
      std::printf("%s: %s\n", path.filename().c_str(), result.error().c_str());
      continue;
    }
    ++imported;
    std::size_t storey_statements = 0;
    for (const auto& [id, e] : file->entities())
      storey_statements += e.class_name == "IFCBUILDINGSTOREY" ? 1 : 0;
    EXPECT_EQ(result->storeys.size(), storey_statements) << path.filename();
    // Every entity is an element, gave nothing, or is an opening cut out
    // of its host.
    EXPECT_EQ(result->elements.size() + result->without_geometry + result->openings_cut,
              file->size())
        << path.filename();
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

// The box a product's own 'BoundingBox' representation declares: its
// corner and extents in the product's coordinates, with the product's
// placement; none when it has none. The IFC 2.0 long form lists the shapes
// and puts their representations fifth.
struct DeclaredBox {
  IfcVec3 lo{}, hi{};
  IfcTransform placement;
};
std::optional<DeclaredBox> declared_box(const StepFile& file, const StepEntity& product) {
  std::vector<std::uint32_t> shapes;
  if (const auto one = ifc::ref_at(product, 6)) shapes.push_back(*one);
  if (const auto* many = ifc::list_at(product, 6))
    for (const StepValue& v : *many)
      if (v.as_ref()) shapes.push_back(*v.as_ref());
  for (const std::uint32_t shape_id : shapes) {
    const StepEntity* shape = file.entity(shape_id);
    if (!shape) continue;
    const auto* reps = ifc::list_at(*shape, 2) ? ifc::list_at(*shape, 2) : ifc::list_at(*shape, 4);
    if (!reps) continue;
    for (const StepValue& r : *reps) {
      const StepEntity* rep = r.as_ref() ? file.entity(*r.as_ref()) : nullptr;
      const auto type = rep ? ifc::text_at(*rep, 2) : std::nullopt;
      const auto* items = rep ? ifc::list_at(*rep, 3) : nullptr;
      if (!type || *type != "BoundingBox" || !items || items->size() != 1) continue;
      const StepEntity* box = (*items)[0].as_ref() ? file.entity(*(*items)[0].as_ref()) : nullptr;
      if (!box || box->class_name != "IFCBOUNDINGBOX") continue;
      const auto corner_id = ifc::ref_at(*box, 0);
      const auto x = ifc::number_at(*box, 1), y = ifc::number_at(*box, 2),
                 z = ifc::number_at(*box, 3);
      if (!corner_id || !x || !y || !z) continue;
      const IfcVec3 corner = ifc_read_coordinates(file, *corner_id).value_or(IfcVec3{0, 0, 0});
      const auto placement = ifc::ref_at(product, 5);
      return DeclaredBox{corner,
                         {corner[0] + *x, corner[1] + *y, corner[2] + *z},
                         placement ? ifc_resolve_object_placement(file, *placement)
                                   : IfcTransform{}};
    }
  }
  return std::nullopt;
}

// The bounding boxes an IFC 2.0 file writes for its elements are a measure
// that owes nothing to any reader: every element's triangles, taken back
// into the element's own coordinates, fill the box its file declares for it.
// So the IFC 2.0 long form (the BLIS test file: placements relative to
// products, lists of shapes, attribute-driven extrusions of corner-placed
// rectangles, 2.0 containment and properties) must read whole, whatever its
// FILE_SCHEMA says. (Later tools' boxes are often loose or stale, so they
// are no such measure.)
TEST(IfcReaderCorpus, Ifc20ElementsFillTheBoundingBoxesTheirFileDeclares) {
  set_current_language(Language::Russian);
  std::size_t compared = 0, long_form_files = 0;
  double worst = 0;
  for (const auto& path : quelmar::corpus::ifc_paths()) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = quelmar::corpus::read_file_bytes(path);
    const auto result = read_ifc_step(bytes);
    const auto file = scan_step_entities(decode_step_text(bytes), nullptr);
    ASSERT_TRUE(file);
    const std::string text = decode_step_text(bytes);
    const std::size_t schema = text.find("FILE_SCHEMA");
    if (schema == std::string::npos || text.find("'IFC20", schema) > schema + 32) continue;
    ++long_form_files;
    ASSERT_TRUE(result) << result.error();
    const double factor = ifc_length_factor(*file);
    const IfcVec3 shift{result->shift_xy_m[0] * kFeetPerMetre, result->shift_xy_m[1] * kFeetPerMetre,
                        result->shift_z_m * kFeetPerMetre};
    for (const IfcImportElement& e : result->elements) {
      const auto declared = declared_box(*file, *file->entity(e.entity_id));
      ASSERT_TRUE(declared) << e.class_name << " #" << e.entity_id;
      IfcVec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
      const IfcTransform& t = declared->placement;
      for (const IfcTriangle& tri : e.triangles)
        for (const IfcVec3& p : tri) {
          IfcVec3 d;
          for (int k = 0; k < 3; ++k) d[k] = (p[k] + shift[k]) / factor - t.origin[k];
          const IfcVec3 local{d[0] * t.x[0] + d[1] * t.x[1] + d[2] * t.x[2],
                              d[0] * t.y[0] + d[1] * t.y[1] + d[2] * t.y[2],
                              d[0] * t.z[0] + d[1] * t.z[1] + d[2] * t.z[2]};
          for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], local[k]);
            hi[k] = std::max(hi[k], local[k]);
          }
        }
      double off = 0;  // in the file's units
      for (int k = 0; k < 3; ++k)
        off = std::max({off, std::abs(lo[k] - declared->lo[k]), std::abs(hi[k] - declared->hi[k])});
      worst = std::max(worst, off * factor * 304.8);
      ++compared;
      EXPECT_LE(off * factor * 304.8, 1.0) << e.class_name << " #" << e.entity_id;
    }
    {
      // 16 columns and 8 walls on the one storey, which contains them all.
      std::map<std::string, std::size_t> by_class;
      for (const IfcImportElement& e : result->elements) {
        ++by_class[e.class_name];
        EXPECT_EQ(e.container, std::optional<std::uint32_t>(result->storeys.at(0).id));
      }
      EXPECT_EQ(by_class, (std::map<std::string, std::size_t>{{"IFCCOLUMN", 16}, {"IFCWALL", 8}}));
      ASSERT_EQ(result->storeys.size(), 1u);
      EXPECT_EQ(result->storeys[0].elevation_feet, 0);
      EXPECT_TRUE(result->unread_items.empty());
      std::uint64_t properties = 0;
      for (const IfcImportElement& e : result->elements) properties += e.property_count;
      EXPECT_EQ(properties, 32u);  // Length and Width of every column
    }
  }
  std::printf("%zu element boxes compared with their file's own, largest difference %.2f mm\n",
              compared, worst);
  EXPECT_EQ(long_form_files, 1u);
  EXPECT_EQ(compared, 24u);
}

}  // namespace
}  // namespace dorvek
