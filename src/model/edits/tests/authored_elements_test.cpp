#include <cmath>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/mesh_builder.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"

namespace dorvek {
namespace {

using test::edit_digest;
using test::small_model;

constexpr std::array<std::uint8_t, 4> kRed{200, 30, 30, 255};
constexpr double kMm = 304.8;

double param(const Element& e, std::int64_t id) {
  for (const auto& [p, v] : e.params)
    if (p == id)
      if (const auto* d = std::get_if<ParamValue::Double>(&v.value)) return d->value;
  return std::nan("");
}

std::size_t triangles(const Model& m, ElementId id) {
  const auto& part = m.elements.at(id).parts.at(0);
  return m.catalog.geometry->meshes.at(part.mesh_index).triangle_count();
}

TEST(AuthoredElements, IdsLevelsAndQuantities) {
  Model m = small_model();
  // 3 ft along x, 1 ft across, 10 ft high: upright, it reports its face.
  const ElementId a = *m.add_box_element("IFCBUILDINGELEMENTPROXY", "Box", 0, {0, 0},
                                         {3 * kMm, 1 * kMm}, 0, 10 * kMm, kRed);
  // A slab 10 x 10 x 0.5 ft on "no level": it reports its plan.
  const ElementId b = *m.add_box_element("IFCSLAB", "Slab", m.levels.size(), {10 * kMm, 10 * kMm},
                                         {0, 0}, 0, 0.5 * kMm, kRed);
  EXPECT_EQ(a, kFirstCustomElementId);
  EXPECT_EQ(b, kFirstCustomElementId - 1);
  EXPECT_EQ(m.next_custom, kFirstCustomElementId - 2);

  const Element& box = m.elements.at(a);
  EXPECT_EQ(box.level, std::optional<ElementId>(1));
  EXPECT_NEAR(param(box, -1012805), std::hypot(3.0, 1.0) * 10, 1e-4);
  EXPECT_NEAR(param(box, -1012806), 30, 1e-4);
  EXPECT_NEAR(param(box, -1004005), std::hypot(3.0, 1.0), 1e-5);
  ASSERT_EQ(box.params.front().first, -1001203);
  EXPECT_EQ(std::get<ParamValue::Text>(box.params.front().second.value).value,
            "Box #1000000000000");
  const Element& slab = m.elements.at(b);
  EXPECT_FALSE(slab.level);
  EXPECT_NEAR(param(slab, -1012805), 100, 1e-3);
  EXPECT_NEAR(slab.lo[2], 0, 1e-6);  // elevation 0 without a level
  EXPECT_EQ(m.catalog.geometry->materials.at(a), kRed);
  EXPECT_EQ(m.custom_elements.size(), 2u);
  EXPECT_EQ(m.custom_elements.back().element, slab);
  // A room as high as the box above: its floor, not a face.
  const ElementId room =
      *m.add_box_element("IFCSPACE", "Room", 0, {0, 0}, {3 * kMm, 1 * kMm}, 0, 10 * kMm, kRed);
  EXPECT_NEAR(param(m.elements.at(room), -1012805), 3, 1e-4);
}

TEST(AuthoredElements, BoxesFromAnyCornersAndDegenerateOnes) {
  Model m = small_model();
  const ElementId a = *m.add_box_element("IFCSLAB", "A", 1, {0, 0}, {1000, 500}, 100, 300, kRed);
  const ElementId b = *m.add_box_element("IFCSLAB", "B", 1, {1000, 0}, {0, 500}, 100, 300, kRed);
  EXPECT_EQ(m.elements.at(a).lo, m.elements.at(b).lo);
  EXPECT_EQ(m.elements.at(a).hi, m.elements.at(b).hi);
  // On level 2 (10 ft), 100 mm above it.
  EXPECT_NEAR(m.elements.at(a).lo[2], 10 + 100 / kMm, 1e-5);
  const ElementId dot = *m.add_box_element("IFCSLAB", "Dot", 0, {50, 50}, {50, 50}, 0, 0, kRed);
  const Element& d = m.elements.at(dot);
  EXPECT_NEAR(d.hi[0] - d.lo[0], 0.1, 1e-5);
  EXPECT_NEAR(d.hi[1] - d.lo[1], 0.1, 1e-5);
  EXPECT_NEAR(d.hi[2] - d.lo[2], 0.05, 1e-5);
}

TEST(AuthoredElements, TrussesHaveAPanelEveryThreeAndAHalfFeet) {
  Model m = small_model();
  const ElementId beam =
      *m.add_linear_element("IFCBEAM", "Beam", 0, {0, 0}, {20 * kMm, 0}, 0, 200, 400, false, kRed);
  const ElementId long_truss =
      *m.add_linear_element("IFCBEAM", "T", 0, {0, 0}, {20 * kMm, 0}, 0, 200, 400, true, kRed);
  const ElementId short_truss =
      *m.add_linear_element("IFCBEAM", "T", 0, {0, 0}, {3 * kMm, 0}, 0, 200, 400, true, kRed);
  EXPECT_EQ(triangles(m, beam), 12u);
  EXPECT_EQ(triangles(m, long_truss), (2 + 6) * 12u);
  EXPECT_EQ(triangles(m, short_truss), (2 + 2) * 12u);
  EXPECT_NEAR(m.elements.at(long_truss).hi[2], 2.5 + 0.35, 1e-5);
}

// A corner, an offset or a size that is no finite number, or one beyond
// 1000 km, would give a mesh with an empty or unbounded box: an element no
// view shows and no pick reaches. Each is refused with its reason before
// anything changes, and so is a level whose elevation is no number.
TEST(AuthoredElements, NonFiniteOrFarInputIsRefusedAndChangesNothing) {
  set_current_language(Language::Russian);
  const double nan = std::nan(""), inf = INFINITY;
  const std::string not_finite = "Точки и размеры объекта должны быть конечными числами.";
  const std::string too_far = "Объект выходит за пределы допустимых координат.";
  struct Case {
    const char* what;
    PlanPoint a, b;
    double base, width, height;
    std::string reason;
  };
  const Case cases[] = {
      {"corner x", {nan, 0}, {1000, 1000}, 0, 200, 300, not_finite},
      {"corner y", {0, 0}, {1000, -inf}, 0, 200, 300, not_finite},
      {"base offset", {0, 0}, {1000, 1000}, nan, 200, 300, not_finite},
      {"height", {0, 0}, {1000, 1000}, 0, 200, inf, not_finite},
      {"width", {0, 0}, {1000, 1000}, 0, nan, 300, not_finite},
      {"far corner", {0, 0}, {2e9, 1000}, 0, 200, 300, too_far},
      {"far base", {0, 0}, {1000, 1000}, -2e9, 200, 300, too_far},
  };
  Model m = small_model();
  const std::string before = edit_digest(m);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool truss : {false, true}) {
      const auto line =
          m.add_linear_element("IFCBEAM", "B", 0, c.a, c.b, c.base, c.width, c.height, truss, kRed);
      ASSERT_FALSE(line);
      EXPECT_EQ(line.error(), c.reason);
    }
    // The box has no width of its own: a width alone is no fault of it.
    if (std::string_view(c.what) == "width") continue;
    const auto box = m.add_box_element("IFCSLAB", "S", 0, c.a, c.b, c.base, c.height, kRed);
    ASSERT_FALSE(box);
    EXPECT_EQ(box.error(), c.reason);
  }
  m.levels.at(1).elevation = nan;
  const auto on_broken_level =
      m.add_box_element("IFCSLAB", "S", 1, {0, 0}, {1000, 1000}, 0, 300, kRed);
  ASSERT_FALSE(on_broken_level);
  EXPECT_EQ(on_broken_level.error(), "Отметка уровня должна быть конечной.");
  m.levels.at(1).elevation = 10;
  EXPECT_EQ(edit_digest(m), before);
  EXPECT_TRUE(m.history->undo.empty());
  EXPECT_EQ(m.next_custom, kFirstCustomElementId);
}

// Every face of a segment box points away from the box's middle, so the
// views light it from outside.
TEST(AuthoredElements, SegmentBoxFacesPointOutwards) {
  MeshBuilder builder;
  mesh_add_segment_box(builder, {1, 2}, {4, 6}, 0.5, 1.5, 2, 0.4);
  const BuiltMesh built = mesh_from_buffers(std::move(builder));
  ASSERT_EQ(built.mesh.indices.size(), 36u);
  ASSERT_EQ(built.mesh.normals.size(), built.mesh.vertices.size());
  const double centre[3] = {2.5, 4, 2};
  const auto& v = built.mesh.vertices;
  for (std::size_t face = 0; face < 6; ++face) {
    double middle[3] = {0, 0, 0};
    for (std::size_t corner = 0; corner < 4; ++corner)
      for (int k = 0; k < 3; ++k) middle[k] += v[(face * 4 + corner) * 3 + k] / 4;
    double dot = 0;
    for (int k = 0; k < 3; ++k) dot += built.mesh.normals[face * 12 + k] * (middle[k] - centre[k]);
    EXPECT_GT(dot, 0) << "face " << face;
  }
  EXPECT_FLOAT_EQ(built.box[2], 0.5f);
  EXPECT_FLOAT_EQ(built.box[5], 3.5f);
  MeshBuilder broken;
  broken.positions = {0, std::nanf(""), 0};
  EXPECT_EQ(mesh_from_buffers(std::move(broken)).box, MeshBox{});
}

TEST(AuthoredElements, RemovalAndAdditionUndoAndRedo) {
  Model m = small_model();
  const std::string start = test::model_digest(m);
  ASSERT_TRUE(m.apply_edit(edit::Move{10, 1, 0, 0}));
  m.undo();
  ASSERT_EQ(m.history->redo.size(), 1u);
  const ElementId a = *m.add_box_element("IFCSLAB", "A", 0, {0, 0}, {900, 900}, 0, 200, kRed);
  // A new change drops what could have been redone.
  EXPECT_TRUE(m.history->redo.empty());
  EXPECT_TRUE(m.undone.empty());
  const std::string added = edit_digest(m);

  EXPECT_FALSE(m.remove_session_element(10));  // a document element
  m.pinned.insert(a);
  EXPECT_FALSE(m.remove_session_element(a));  // pinned
  m.pinned.erase(a);
  EXPECT_TRUE(m.remove_session_element(a));
  EXPECT_FALSE(m.remove_session_element(a));  // no longer shown
  EXPECT_FALSE(m.elements.contains(a));
  EXPECT_EQ(m.custom_elements.size(), 1u);

  m.undo();  // the removal
  EXPECT_EQ(edit_digest(m), added);
  // It has no type of the document to change to, and changes nothing.
  const std::size_t steps = m.history->undo.size();
  EXPECT_FALSE(m.apply_edit(edit::ChangeType{a, 100}));
  EXPECT_EQ(edit_digest(m), added);
  EXPECT_EQ(m.history->undo.size(), steps);
  EXPECT_TRUE(m.journal.empty());
  // Journalled edits beside an authored element still undo to the start.
  ASSERT_TRUE(m.apply_edit(edit::Move{10, 0, 2, 0}));
  ASSERT_TRUE(m.apply_edit(edit::Move{a, 1, 1, 0}));
  m.undo();
  m.undo();
  EXPECT_EQ(edit_digest(m), added);
  m.undo();  // the addition: the element is hidden, its id never handed out again
  EXPECT_EQ(test::model_digest(m), start);
  EXPECT_EQ(m.suppressed, (std::set<ElementId>{a}));
  EXPECT_EQ(catalog_mesh_count(m), m.base_meshes);
  m.redo();
  EXPECT_EQ(edit_digest(m), added);
  EXPECT_EQ(m.catalog.geometry->materials.at(a), kRed);
}

}  // namespace
}  // namespace dorvek
