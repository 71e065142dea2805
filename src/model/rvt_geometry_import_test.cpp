// Another Revit file's triangles brought into the open model: one authored
// element per source element with triangles, with its class, name, carried
// parameters, colour, level and box, all removed by one undo; and the
// refusals, after which the open model is as it was.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"
#include "src/model/model.hpp"
#include "src/model/model_test_support.hpp"

namespace dorvek {
namespace {

constexpr std::int64_t kMark = -1001203, kComments = -1010106, kOtherText = -1001405;

// A unit square in the plane z = 0 as two triangles, in material `material`.
quelmar::GeometryMesh square(std::int64_t material) {
  quelmar::GeometryMesh mesh;
  mesh.start_material_run(material);
  mesh.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  mesh.normals.assign(12, 0);
  mesh.indices = {0, 1, 2, 0, 2, 3};
  return mesh;
}

// A square lifted to `z` and stood up (x, z), so the box has height.
MeshPlacement upright_at(double x, double z) {
  MeshPlacement p{0};
  p.transform = {1, 0, 0, 0, 0, 2, 0, -1, 0, x, 0, z};  // y to 2z, moved
  return p;
}

struct Source {
  Model model;
  std::shared_ptr<quelmar::ModelGeometry> geometry = std::make_shared<quelmar::ModelGeometry>();
  Source() {
    geometry->meshes = {square(17), square(99)};
    geometry->materials[17] = {10, 20, 30, 255};
    model.catalog.geometry = geometry;
    model.base_meshes = geometry->meshes.size();
    model.levels = {{1, "L0", 0.0}, {2, "L1", 3.0}};
  }
  Element& add(ElementId id, std::string ifc, std::string name, MeshPlacement part,
               std::optional<ElementId> level = std::nullopt) {
    Element& e = model.elements[id];
    e = Element(id, {part});
    e.ifc = std::move(ifc);
    e.name = std::move(name);
    e.level = level;
    const auto& t = part.transform;
    e.lo = {t[9], t[10], t[11]};
    e.hi = {t[9] + 1, t[10], t[11] + 2};
    return e;
  }
};

Model target_model() {
  Model m;
  m.catalog.geometry = std::make_shared<quelmar::ModelGeometry>();
  m.levels = {{10, "Этаж 1", 0.0}, {11, "Этаж 2", 3.0005}};
  return m;
}

TEST(ImportRvtGeometry, EachElementWithTrianglesBecomesOneAuthoredElementAndOneUndoRemovesAll) {
  set_current_language(Language::Russian);
  Source s;
  Element& wall = s.add(3, "IFCWALL", "Стена 1", upright_at(0, 0), 1);
  wall.params = {{kMark, ParamValue{ParamValue::Text{"M-1"}}},
                 {kOtherText, ParamValue{ParamValue::Text{"not carried"}}},
                 {kComments, ParamValue{ParamValue::Text{"note"}}},
                 {kMark, ParamValue{ParamValue::Int{5}}}};
  s.add(4, "IFCWALL", "Стена 2", upright_at(5, 3), 2);
  MeshPlacement uncoloured = upright_at(8, 0);
  uncoloured.mesh_index = 1;
  s.add(5, "IFCWALL", "Стена 3", uncoloured);
  s.add(6, "IFCDOOR", "Дверь", upright_at(10, 2.995));  // no level: the one at 3.0
  Element& empty = s.model.elements[7];
  empty.id = 7;  // no parts: passed over
  Model target = target_model();
  const ElementId first = target.next_custom;
  const std::size_t before = target.elements.size();
  const std::uint64_t revision = target.revision;

  const auto added = target.import_rvt_geometry(s.model);
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(*added, 4u);
  ASSERT_EQ(target.elements.size(), before + 4);
  struct Want {
    const char* ifc;
    const char* name;
    std::optional<ElementId> level;
    std::array<double, 3> lo, hi;
  };
  const Want want[] = {
      {"IFCWALL", "Стена 1", 10, {0, 0, 0}, {1, 0, 2}},
      {"IFCWALL", "Стена 2", 11, {5, 0, 3}, {6, 0, 5}},
      {"IFCWALL", "Стена 3", 10, {8, 0, 0}, {9, 0, 2}},  // no level: the one at its foot
      {"IFCDOOR", "Дверь", 11, {10, 0, 2.995}, {11, 0, 4.995}},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(want[i].name);
    const ElementId id = first - static_cast<ElementId>(i);
    ASSERT_TRUE(target.elements.contains(id));
    const Element& e = target.elements.at(id);
    EXPECT_EQ(e.ifc, want[i].ifc);
    EXPECT_EQ(e.name, want[i].name);
    EXPECT_EQ(e.level, want[i].level);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(e.lo[k], want[i].lo[k], 1e-6);
      EXPECT_NEAR(e.hi[k], want[i].hi[k], 1e-6);
    }
    // Placed at the middle of its box, not at its foot.
    ASSERT_TRUE(e.insert);
    EXPECT_NEAR((*e.insert)[2], (want[i].lo[2] + want[i].hi[2]) / 2, 1e-6);
  }
  // Only the text mark and comments come along.
  const Element& carried = target.elements.at(first);
  const std::vector<std::pair<std::int64_t, ParamValue>> params = {
      {kMark, ParamValue{ParamValue::Text{"M-1"}}},
      {kComments, ParamValue{ParamValue::Text{"note"}}}};
  EXPECT_EQ(carried.params, params);
  // The source's material colour, else Revit's grey.
  EXPECT_EQ(target.catalog.geometry->materials.at(first), (quelmar::Colour{10, 20, 30, 255}));
  EXPECT_EQ(target.catalog.geometry->materials.at(first - 2),
            (quelmar::Colour{185, 191, 196, 255}));
  EXPECT_GT(target.revision, revision);

  target.undo();
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_FALSE(target.elements.contains(first - static_cast<ElementId>(i)));
  EXPECT_EQ(target.elements.size(), before);
}

TEST(ImportRvtGeometry, ASourceLevelWithoutTheSameElevationGivesNoLevel) {
  Source s;
  s.add(3, "IFCWALL", "Стена", upright_at(0, 3), 2);
  Model target = target_model();
  target.levels[1].elevation = 3.002;
  const auto added = target.import_rvt_geometry(s.model);
  ASSERT_TRUE(added) << added.error();
  EXPECT_FALSE(target.elements.at(target.next_custom + 1).level);
}

TEST(ImportRvtGeometry, RefusalsLeaveTheOpenModelAsItWas) {
  set_current_language(Language::Russian);
  struct Case {
    const char* what;
    std::function<void(Source&)> make;
    std::string refusal;
  };
  const Case cases[] = {
      {"an index past the vertices",
       [](Source& s) {
         s.add(3, "IFCWALL", "Стена", upright_at(0, 0));
         quelmar::GeometryMesh broken = square(17);
         broken.indices.edit()[4] = 9;
         s.geometry->meshes.push_back(broken);
         s.model.base_meshes = s.geometry->meshes.size();
         MeshPlacement part = upright_at(2, 0);
         part.mesh_index = 2;
         s.add(8, "IFCDOOR", "Дверь", part);
       },
       "Повреждена сетка элемента 8."},
      {"coordinates past a float",
       [](Source& s) {
         MeshPlacement part = upright_at(0, 0);
         part.transform[0] = 1e38;  // a face's cross product past a float
         part.transform[5] = 1e38;
         s.add(3, "IFCWALL", "Стена", part);
       },
       "Некорректные координаты элемента 3."},
      {"no triangles",
       [](Source& s) {
         quelmar::GeometryMesh flat;
         flat.positions = {0, 0, 0};
         s.geometry->meshes.push_back(flat);
         s.model.base_meshes = s.geometry->meshes.size();
         MeshPlacement part{2};
         s.add(3, "IFCWALL", "Стена", part);
       },
       "В выбранном RVT нет треугольной геометрии."},
      {"no elements", [](Source&) {}, "В выбранном RVT нет треугольной геометрии."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Source s;
    c.make(s);
    Model target = target_model();
    const std::string digest = test::model_digest(target);
    const ElementId next = target.next_custom;
    const auto added = target.import_rvt_geometry(s.model);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error(), c.refusal);
    EXPECT_EQ(test::model_digest(target), digest);
    EXPECT_EQ(target.next_custom, next);
    EXPECT_TRUE(target.custom_elements.empty());
  }
}

// The open file itself as the source: its elements come in as copies, the
// originals untouched.
TEST(ImportRvtGeometry, TheOpenModelItselfComesInAsCopies) {
  Source s;
  s.add(3, "IFCWALL", "Стена", upright_at(0, 0), 1);
  const Model copy_of_source = s.model;
  const auto added = s.model.import_rvt_geometry(copy_of_source);
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(*added, 1u);
  EXPECT_TRUE(s.model.elements.contains(3));
  EXPECT_EQ(s.model.elements.at(s.model.next_custom + 1).name, "Стена");
}

}  // namespace
}  // namespace dorvek
