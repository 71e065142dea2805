#include <memory>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/element_build.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

// A model whose catalogue holds one 1 × 1 × 1 ft cube at the origin; each
// element places it at (x, y, 0).
struct AuditModel {
  Model m;
  AuditModel() {
    auto geometry = std::make_shared<quelmar::ModelGeometry>();
    geometry->meshes.push_back(straight_wall_box_mesh({0, 0.5}, {1, 0.5}, 0, 1, 1, 0));
    m.mesh_boxes = std::make_shared<std::vector<MeshBox>>(compute_mesh_boxes(geometry->meshes));
    m.catalog.geometry = geometry;
  }
  void place(ElementId id, double x, double y, std::optional<ElementId> type = 100,
             const char* ifc = "IFCFURNISHINGELEMENT") {
    Element e(id, {MeshPlacement{0, {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, 0}}});
    e.ifc = ifc;
    e.type_id = type;
    std::tie(e.lo, e.hi) = element_bounds_from_parts(e.parts, *m.mesh_boxes);
    m.elements.insert_or_assign(id, e);
  }
};

constexpr double kMm = 1 / 304.8;

TEST(ModelAudit, DuplicatesAreTheLaterCopiesAtOnePlace) {
  AuditModel a;
  a.place(1, 0, 0);
  a.place(2, 0, 0);
  a.place(3, 0, 0);
  a.place(4, 10, 0);                        // elsewhere
  a.place(5, 10 + 6 * kMm, 0);              // 6 mm from 4: not the same
  a.place(6, 10 - 4 * kMm, 0);              // 4 mm from 4, maybe in the next cell
  a.place(7, 0, 0, 101);                    // another type
  a.place(8, 0, 0, 100, "IFCWALL");         // another category
  a.place(9, 0, 0, std::nullopt);           // no type: only like others without
  a.place(10, 0, 0, std::nullopt);
  EXPECT_EQ(a.m.find_duplicate_elements(), (std::vector<ElementId>{2, 3, 6, 10}));
  // A box that is not finite is neither reported nor matched.
  a.m.elements.at(1).lo[0] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(a.m.find_duplicate_elements(), (std::vector<ElementId>{3, 6, 10}));
  EXPECT_TRUE(Model{}.find_duplicate_elements().empty());
}

Element box(ElementId id, const char* ifc, Point3d lo, Point3d hi) {
  Element e(id, {});
  e.ifc = ifc;
  e.lo = lo;
  e.hi = hi;
  return e;
}

TEST(ModelAudit, EnergyPassport) {
  set_current_language(Language::Russian);
  Model empty;
  empty.name = "E";
  EXPECT_EQ(empty.energy_passport(),
            "Энергетический паспорт модели «E»\n\n\\\n             • Площадь наружных стен: 0.0 м²\n"
            "\\\n             • Площадь остекления (окна): 0.0 м² (WWR = 0.0 %)\n\\\n"
            "             • Площадь кровли (проекция): 0.0 м²\n\\\n"
            "             • Площадь перекрытий: 0.0 м²\n\\\n"
            "             • Ориентировочный строительный объём: 0 м³\n\\\n"
            "             • Расчётные теплопотери ограждений (ΔT = 40 °C): 0.0 кВт");
  Model m;
  m.name = "M";
  // A wall and a curtain wall 10 ft long, 10 ft high: 2 × 100 ft² of wall;
  // a window larger than both: the ratio stops at 95 %.
  m.elements.emplace(1, box(1, "IFCWALL", {0, 0, 0}, {10, 0, 10}));
  m.elements.emplace(2, box(2, "IFCCURTAINWALL", {0, 5, 0}, {10, 5, 10}));
  m.elements.emplace(3, box(3, "IFCWINDOW", {0, 9, 0}, {30, 9, 10}));
  const std::string text = m.energy_passport();
  EXPECT_NE(text.find("стен: 18.6 м²"), std::string::npos) << text;
  EXPECT_NE(text.find("WWR = 95.0 %"), std::string::npos) << text;
  Model small;
  small.elements.emplace(1, box(1, "IFCWALL", {0, 0, 0}, {0.5, 0, 1}));  // 0.05 m²
  small.elements.emplace(2, box(2, "IFCWINDOW", {0, 0, 0}, {0.5, 0, 1}));
  EXPECT_NE(small.energy_passport().find("WWR = 0.0 %"), std::string::npos);
}

}  // namespace
}  // namespace dorvek
