// The oriented box of an element: its axis along the largest vertical
// face, its size, base and height in millimetres, and whether the element
// is that plain box and nothing else.

#include "src/model/edits/element_box.hpp"

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"

namespace dorvek {
namespace {

constexpr std::array<std::uint8_t, 4> kGrey{128, 128, 128, 255};

// Each case places one element in its own small model and compares the measured box with
// hand-computed millimetres. The expected shape and axis hold for every case, but size, centre,
// base and height are compared for plain boxes alone.
TEST(ElementBox, AxisSizeAndShapeOfPlacedElements) {
  set_current_language(Language::Russian);
  // The unit direction at 30 degrees: a line from the origin to (3000 * c30, 3000 * s30), about
  // (2598, 1500), is 3000 mm long and has its middle at half those coordinates.
  const double c30 = std::cos(std::numbers::pi / 6), s30 = std::sin(std::numbers::pi / 6);
  struct Case {
    const char* what;
    std::function<ElementId(Model&)> place;
    ElementBoxShape shape;
    std::array<double, 2> axis;  // up to its sign
    // size[0] is measured along the axis and size[1] across it, not along x and y.
    std::array<double, 2> size, centre;
    double base_z, height;
  };
  const std::vector<Case> cases = {
      {"the document's straight wall",
       [](Model&) { return ElementId{20}; },
       ElementBoxShape::PlainBox,
       {1, 0},
       {3048, 152.4},
       {1524, 0},
       0,
       9 * 304.8},
      {"a beam turned 30 degrees",
       [&](Model& m) {
         return *m.add_linear_element("IFCBEAM", "B", 0, {0, 0}, {3000 * c30, 3000 * s30}, 100, 200,
                                      500, false, kGrey);
       },
       ElementBoxShape::PlainBox,
       {c30, s30},
       {3000, 200},
       {1500 * c30, 1500 * s30},
       100,
       500},
      {"a flat truss along the same line: its web lies inside the box",
       [&](Model& m) {
         return *m.add_linear_element("IFCBEAM", "T", 0, {0, 0}, {3000 * c30, 3000 * s30}, 100, 200,
                                      500, true, kGrey);
       },
       ElementBoxShape::NotPlain,
       {c30, s30},
       {3000, 200},
       {1500 * c30, 1500 * s30},
       100,
       500},
      {"a box wider across than along turns its axis",
       [](Model& m) {
         // The sides along y are 2000 mm long against 400 along x, so the largest vertical face
         // runs along y: the axis becomes (0, 1) and the size reads {2000, 400}, while the centre
         // stays at (200, 1000). Level index 1 is Level 2 at 10 ft, hence a base of 3048 mm.
         return *m.add_box_element("IFCSLAB", "S", 1, {0, 0}, {400, 2000}, 0, 300, kGrey);
       },
       ElementBoxShape::PlainBox,
       {0, 1},
       {2000, 400},
       {200, 1000},
       3048,
       300},
      {"a concrete column",
       [](Model& m) {
         return *m.place_column(0, {500, 500}, 0, 400, 300, 3000, 1);
       },
       ElementBoxShape::PlainBox,
       {1, 0},
       {400, 300},
       {500, 500},
       0,
       3000},
      {"a steel I-section column",
       [](Model& m) {
         // Differs from the concrete column in the last argument alone, which here turns a plain
         // box into a section that is not one.
         return *m.place_column(0, {500, 500}, 0, 400, 300, 3000, 0);
       },
       ElementBoxShape::NotPlain,
       {1, 0},
       {400, 300},
       {500, 500},
       0,
       3000},
  };
  for (const Case& c : cases) {
    Model m = test::small_model();
    const ElementId id = c.place(m);
    const ElementBox box = measure_element_box(m, m.elements.at(id));
    // Ends the whole test, so the cases after a missing box do not run; the later checks let the
    // loop go on.
    ASSERT_NE(box.shape, ElementBoxShape::NoBox) << c.what;
    EXPECT_EQ(box.shape, c.shape) << c.what;
    // The absolute dot product of two unit vectors is 1 when they are parallel, whichever way each
    // points: (0, 1) against (0, -1) passes.
    EXPECT_NEAR(std::abs(box.axis[0] * c.axis[0] + box.axis[1] * c.axis[1]), 1, 1e-9) << c.what;
    // The box of an element with more than a box (a truss's chords, a
    // column's base plate) is its parts' extent, not its nominal size.
    if (c.shape != ElementBoxShape::PlainBox) continue;
    EXPECT_NEAR(box.size[0], c.size[0], 0.01) << c.what;
    EXPECT_NEAR(box.size[1], c.size[1], 0.01) << c.what;
    EXPECT_NEAR(box.centre[0], c.centre[0], 0.01) << c.what;
    EXPECT_NEAR(box.centre[1], c.centre[1], 0.01) << c.what;
    EXPECT_NEAR(box.base_z, c.base_z, 0.01) << c.what;
    EXPECT_NEAR(box.height, c.height, 0.01) << c.what;
  }
}

TEST(ElementBox, SquareKeepsTheAxisOfItsFirstLargestVerticalFace) {
  Model m = test::small_model();
  // Turned by 30 degrees: neither plan axis is the box's.
  const double c30 = std::cos(std::numbers::pi / 6), s30 = std::sin(std::numbers::pi / 6);
  // All four vertical faces of a square column have the same area, so either side direction is a
  // valid axis.
  const ElementId id = *m.place_column(0, {0, 0}, std::numbers::pi / 6, 500, 500, 2500, 1);
  const ElementBox box = measure_element_box(m, m.elements.at(id));
  EXPECT_EQ(box.shape, ElementBoxShape::PlainBox);
  // One of the two products must reach 1. An axis wrongly left on plan x would give 0.866 and 0.5,
  // and fail.
  const double along = std::abs(box.axis[0] * c30 + box.axis[1] * s30);
  const double across = std::abs(-box.axis[0] * s30 + box.axis[1] * c30);
  EXPECT_NEAR(std::max(along, across), 1, 1e-6) << "the axis runs along a side";
  EXPECT_NEAR(box.size[0], 500, 0.01);
  EXPECT_NEAR(box.size[1], 500, 0.01);
}

TEST(ElementBox, NoBoxWithoutTrianglesAMeshOrThickness) {
  Model m = test::small_model();
  const Element wall = m.elements.at(20);
  struct Case {
    const char* what;
    Element element;
  };
  Element no_parts = wall;
  no_parts.parts.clear();
  Element missing_mesh = wall;
  // The small model has meshes 0 and 1 only.
  missing_mesh.parts.edit()[0].mesh_index = 99;
  Element flat = wall;
  // The first nine numbers are the 3 x 3 matrix and the last three the shift. A zero ninth entry
  // flattens the 9 ft height and keeps the plan outline.
  flat.parts.edit()[0].transform = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};  // z squashed to nothing
  Element not_finite = wall;
  // Entry 9 is the shift along x, so every placed corner gets an x that is not a number.
  not_finite.parts.edit()[0].transform[9] = std::nan("");
  const std::vector<Case> cases = {{"no parts", no_parts},
                                   {"a mesh the model lacks", missing_mesh},
                                   {"no height", flat},
                                   {"a placement not a number", not_finite}};
  for (const Case& c : cases)
    EXPECT_EQ(measure_element_box(m, c.element).shape, ElementBoxShape::NoBox) << c.what;
  Model empty = test::small_model();
  // The wall's part still names mesh 1 and the model keeps its mesh boxes; only the geometry
  // holding the triangles is gone.
  empty.catalog.geometry = nullptr;
  EXPECT_EQ(measure_element_box(empty, wall).shape, ElementBoxShape::NoBox) << "no geometry";
}

}  // namespace
}  // namespace dorvek
