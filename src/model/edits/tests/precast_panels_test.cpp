#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/rebar_mesh_bars.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"

namespace dorvek {
namespace {

constexpr double kMm = 304.8;
constexpr std::array<std::uint8_t, 4> kGrey{128, 128, 128, 255};
constexpr std::size_t kBarTriangles = 2 * 6 + 8 * 2;  // two octagon caps, eight sides

// A box element of class `ifc` on level 1 (elevation 0): `length` mm along
// x from the origin, `width` across, `height` up.
ElementId box(Model& m, std::string_view ifc, double length, double width, double height) {
  return *m.add_box_element(ifc, "E", 0, {0, -width / 2}, {length, width / 2}, 0, height, kGrey);
}

// The plan x range of an element's box, mm.
std::array<double, 2> x_range(const Model& m, ElementId id) {
  const Element& e = m.elements.at(id);
  return {e.lo[0] * kMm, e.hi[0] * kMm};
}

std::size_t triangles(const Model& m, ElementId id) {
  const auto& part = m.elements.at(id).parts.at(0);
  return m.catalog.geometry->meshes.at(part.mesh_index).triangle_count();
}

// A wall 4000 mm long cut into 1000 mm panels: four panels numbered 1 to 4
// of 4, the outer ends flush and 10 mm joints between, one undo step that
// hides the wall and shows the panels; undo brings the wall back whole.
TEST(PrecastPanels, WallCutIntoNumberedPanelsWithJointsInOneUndoStep) {
  set_current_language(Language::Russian);
  Model m = test::small_model();
  const ElementId wall = box(m, "IFCWALLSTANDARDCASE", 4000, 200, 3000);
  const std::string before = test::edit_digest(m);
  const std::size_t steps = m.history->undo.size();
  const auto panels = m.segment_into_panels(wall, 1000);
  ASSERT_TRUE(panels) << panels.error();
  ASSERT_EQ(panels->size(), 4u);
  const std::array<std::array<double, 2>, 4> expected{
      {{0, 995}, {1005, 1995}, {2005, 2995}, {3005, 4000}}};
  for (std::size_t j = 0; j < 4; ++j) {
    const Element& p = m.elements.at((*panels)[j]);
    EXPECT_EQ(p.ifc, "IFCBUILDINGELEMENTPART");
    EXPECT_EQ(p.name, "Стеновая панель " + std::to_string(j + 1) + " из 4");
    EXPECT_NEAR(x_range(m, p.id)[0], expected[j][0], 0.01) << j;
    EXPECT_NEAR(x_range(m, p.id)[1], expected[j][1], 0.01) << j;
    EXPECT_NEAR((p.hi[1] - p.lo[1]) * kMm, 200, 0.01);
    EXPECT_NEAR((p.hi[2] - p.lo[2]) * kMm, 3000, 0.01);
    EXPECT_EQ(p.level, std::optional<ElementId>(1));
  }
  EXPECT_FALSE(m.elements.contains(wall));
  EXPECT_EQ(m.history->undo.size(), steps + 1);
  m.undo();
  EXPECT_EQ(test::edit_digest(m), before);
  m.redo();
  EXPECT_FALSE(m.elements.contains(wall));
  for (ElementId p : *panels) EXPECT_TRUE(m.elements.contains(p));
}

// Every refusal in its order, with the model unchanged.
TEST(PrecastPanels, RefusalsLeaveTheModelUnchanged) {
  set_current_language(Language::Russian);
  Model m = test::small_model();
  const ElementId wall = box(m, "IFCWALL", 4000, 200, 3000);
  const ElementId short_wall = box(m, "IFCWALL", 1000, 200, 3000);
  const ElementId slab = box(m, "IFCSLAB", 30000, 6000, 200);
  const ElementId roof = box(m, "IFCROOF", 4000, 4000, 200);
  // Two chords and diagonals: no box.
  const ElementId truss =
      *m.add_linear_element("IFCWALL", "T", 0, {0, 0}, {6000, 0}, 0, 300, 500, true, kGrey);
  const ElementId pinned =
      *m.add_linear_element("IFCWALL", "P", 0, {0, 0}, {6000, 0}, 0, 300, 500, true, kGrey);
  m.pinned.insert(pinned);
  const std::string joint = "Размер панели должен превышать ширину монтажного шва.";
  const std::string count =
      "Проверьте длину и шаг. В одном направлении допускается до 1024 интервалов.";
  const struct {
    const char* what;
    ElementId id;
    double length;
    std::string reason;
  } cases[] = {
      {"no such element", 424242, 1000, "Элемент не найден."},
      {"a roof", roof, 1000, "Выберите прямую стену или прямоугольную плиту."},
      {"pinned before its shape is looked at", pinned, 1000,
       "Перед сегментированием открепите элемент."},
      {"no box", truss, 1000,
       "Для сегментирования требуется прямоугольный элемент без вырезов и перепадов высоты."},
      {"19.9 mm", wall, 19.9, joint},
      {"negative", wall, -1000, joint},
      {"NaN passes the joint check and fails the count", wall, std::nan(""), count},
      {"infinite", wall, INFINITY, "Длина элемента уже укладывается в заданный размер панели."},
      {"1500 intervals", slab, 20, count},
      {"already one panel", short_wall, 1000,
       "Длина элемента уже укладывается в заданный размер панели."},
      {"longer than the element", short_wall, 5000,
       "Длина элемента уже укладывается в заданный размер панели."},
  };
  const std::string before = test::edit_digest(m);
  for (const auto& c : cases) {
    const auto result = m.segment_into_panels(c.id, c.length);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), c.reason) << c.what;
  }
  EXPECT_EQ(test::edit_digest(m), before);
  const auto at_limit = m.segment_into_panels(wall, 20);
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->size(), 200u);
}

// A Ø16 mesh in an upright panel 1000 x 3000 x 200 mm at 200 mm: 6 bars
// along and 16 up (the ends included), the outermost 40 mm inside the faces
// (32 mm cover), the second layer one bar further in.
TEST(PrecastPanels, RebarMeshInsideThePanelWithItsCover) {
  set_current_language(Language::Russian);
  Model m = test::small_model();
  const ElementId wall = box(m, "IFCWALL", 2000, 200, 3000);
  const auto panels = m.segment_into_panels(wall, 1000);
  ASSERT_TRUE(panels);
  const ElementId panel = panels->front();
  const auto mesh = m.add_panel_rebar_mesh(panel, 200);
  ASSERT_TRUE(mesh) << mesh.error();
  const Element& bars = m.elements.at(*mesh);
  EXPECT_EQ(bars.ifc, "IFCREINFORCINGMESH");
  EXPECT_EQ(bars.name, "Сетка панели " + std::to_string(panel) + " Ø16");
  EXPECT_EQ(triangles(m, *mesh), (6 + 16) * kBarTriangles);
  const Element& p = m.elements.at(panel);
  for (int k : {0, 2}) {
    EXPECT_NEAR((bars.lo[k] - p.lo[k]) * kMm, 32, 0.01) << k;
    EXPECT_NEAR((p.hi[k] - bars.hi[k]) * kMm, 32, 0.01) << k;
  }
  // Across: the first layer 32 mm from one face, the second 16 mm further in.
  EXPECT_NEAR((p.hi[1] - bars.hi[1]) * kMm, 32, 0.01);
  EXPECT_NEAR((bars.hi[1] - bars.lo[1]) * kMm, 32, 0.01);
}

TEST(PrecastPanels, RebarMeshRefusalsAndOrientation) {
  set_current_language(Language::Russian);
  Model m = test::small_model();
  const auto part = [&](double length, double width, double height, std::string name) {
    const ElementId id = box(m, "IFCBUILDINGELEMENTPART", length, width, height);
    m.elements.at(id).name = std::move(name);
    return id;
  };
  const ElementId thin = part(1000, 95, 3000, "Стеновая панель 1 из 2");
  const ElementId just = part(1000, 96, 3000, "Стеновая панель 1 из 2");
  const ElementId wall = box(m, "IFCWALL", 1000, 200, 3000);
  const std::string size = "Размеры панели не вмещают сетку Ø16 с защитным слоем 32 мм.";
  EXPECT_EQ(m.add_panel_rebar_mesh(424242, 200).error(), "Панель не найдена.");
  EXPECT_EQ(m.add_panel_rebar_mesh(wall, 200).error(),
            "Выберите сборную стеновую панель или панель перекрытия.");
  EXPECT_EQ(m.add_panel_rebar_mesh(thin, 200).error(), size);
  for (double spacing : {0.0, -5.0, std::nan(""), 0.5})
    EXPECT_EQ(m.add_panel_rebar_mesh(just, spacing).error(),
              "Проверьте длину и шаг. В одном направлении допускается до 1024 интервалов.")
        << spacing;
  ASSERT_TRUE(m.add_panel_rebar_mesh(just, 200));

  // A floor panel lies: its bars run in plan, the layers one above the other.
  const ElementId floor = part(3000, 1200, 200, "Панель перекрытия 1 из 3");
  const auto lying = m.add_panel_rebar_mesh(floor, 200);
  ASSERT_TRUE(lying);
  EXPECT_NEAR((m.elements.at(*lying).hi[2] - m.elements.at(*lying).lo[2]) * kMm, 32, 0.01);
  // Renamed, a panel is oriented by its proportions: thin and tall stands.
  const ElementId renamed = part(1000, 200, 3000, "Моя панель");
  const auto standing = m.add_panel_rebar_mesh(renamed, 200);
  ASSERT_TRUE(standing);
  EXPECT_NEAR((m.elements.at(*standing).hi[2] - m.elements.at(*standing).lo[2]) * kMm, 3000 - 64,
              0.01);
}

// Bar counts include both ends: 1000 mm at 200 mm is 5 intervals and 6
// bars, at 300 mm 4 intervals of 250 mm and 5 bars; a refusal appends
// nothing.
TEST(PrecastPanels, RebarBarCountsAndRefusals) {
  const auto bars = [](double side, double spacing) {
    MeshBuilder mesh;
    const auto laid = build_rebar_mesh_bars(mesh, {0, 0, 0}, {side, 0, 0}, {0, side, 0}, spacing);
    return laid ? mesh.indices.size() / 3 / kBarTriangles : 0;
  };
  EXPECT_EQ(bars(1000, 200), 12u);
  EXPECT_EQ(bars(1000, 300), 10u);
  EXPECT_EQ(bars(1000, 1000), 4u);
  EXPECT_EQ(bars(1024 * 10, 10), 2 * 1025u);
  EXPECT_EQ(bars(1024 * 10 + 1, 10), 0u);
  MeshBuilder mesh;
  EXPECT_FALSE(build_rebar_mesh_bars(mesh, {0, 0, 0}, {0, 0, 0}, {0, 100, 0}, 10));
  EXPECT_TRUE(mesh.positions.empty());
  // A bar along z keeps its 8 mm radius.
  mesh_add_cylinder(mesh, {0, 0, 0}, {0, 0, 1000}, 16, 8);
  const BuiltMesh built = mesh_from_buffers(std::move(mesh));
  EXPECT_NEAR(built.box[3] * kMm, 8, 1e-3);
  EXPECT_NEAR(built.box[0] * kMm, -8, 1e-3);
  EXPECT_NEAR(built.box[5] * kMm, 1000, 1e-3);
}

// A ramp on a level at 3000 mm rises from 3000 to 4200 mm underneath, is
// 1200 mm wide and 200 mm thick; points that are no numbers are refused.
TEST(PrecastPanels, RampRisesTwelveHundredMillimetres) {
  set_current_language(Language::Russian);
  Model m = test::small_model();
  m.levels.at(1).elevation = 3000 / kMm;
  const auto ramp = m.add_ramp(1, {0, 0}, {5000, 0});
  ASSERT_TRUE(ramp);
  const Element& r = m.elements.at(*ramp);
  EXPECT_EQ(r.ifc, "IFCRAMP");
  EXPECT_EQ(r.name, "Пандус");
  EXPECT_NEAR(r.lo[2] * kMm, 3000, 0.01);
  EXPECT_NEAR(r.hi[2] * kMm, 4200 + 200, 0.01);
  EXPECT_NEAR((r.hi[1] - r.lo[1]) * kMm, 1200, 0.01);
  EXPECT_TRUE(m.add_ramp(1, {100, 100}, {100, 100}));
  EXPECT_FALSE(m.add_ramp(1, {0, std::nan("")}, {5000, 0}));
}

}  // namespace
}  // namespace dorvek
