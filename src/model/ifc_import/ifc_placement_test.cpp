/*
 * Checks the placement resolvers on small STEP texts written into each test, where an entity is
 * picked by its # number. Results that pass through no rounding are compared exactly, the others
 * through expect_near. Beside the plain cases the texts hold parallel axes, zero directions,
 * omitted attributes, unknown ids and a placement that refers to itself.
 */
#include "src/model/ifc_import/ifc_placement.hpp"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

// Wraps the entities in the least text the scanner needs here. The result is dereferenced
// unchecked, so `data` must be well formed.
StepFile file_of(std::string_view data) {
  const std::string text = "ISO-10303-21;DATA;" + std::string(data) + "ENDSEC;";
  return *scan_step_entities(text, nullptr);
}

void expect_near(const IfcVec3& a, const IfcVec3& b, const char* what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-12) << what << " [" << i << "]";
}

TEST(IfcPlacement, AxisPlacements3d) {
  // #5 has axes of length 2 and 3, #7 an axis along x and no hint, #9 a hint equal to its axis,
  // #11 an axis of zero length.
  const StepFile f = file_of(
      "#1=IFCCARTESIANPOINT((10.,20.,30.));#2=IFCAXIS2PLACEMENT3D(#1,$,$);"
      "#3=IFCDIRECTION((0.,0.,2.));#4=IFCDIRECTION((3.,0.,0.));#5=IFCAXIS2PLACEMENT3D(#1,#3,#4);"
      "#6=IFCDIRECTION((1.,0.,0.));#7=IFCAXIS2PLACEMENT3D(#1,#6,$);"
      "#8=IFCDIRECTION((0.,0.,1.));#9=IFCAXIS2PLACEMENT3D(#1,#8,#8);"
      "#10=IFCDIRECTION((0.,0.,0.));#11=IFCAXIS2PLACEMENT3D(#1,#10,$);"
      "#12=IFCCARTESIANPOINT((1.5,$));");
  const IfcTransform location = ifc_resolve_placement(f, 2);
  EXPECT_EQ(location, (IfcTransform{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 20, 30}}));
  const IfcTransform normalised = ifc_resolve_placement(f, 5);
  expect_near(normalised.x, {1, 0, 0}, "normalised x");
  expect_near(normalised.z, {0, 0, 1}, "normalised z");
  // With z along x the fallback hint is world y, so x becomes (0, 1, 0) and y, as z cross x, (0,
  // 0, 1).
  const IfcTransform along_x = ifc_resolve_placement(f, 7);
  expect_near(along_x.x, {0, 1, 0}, "axis x: x");
  expect_near(along_x.y, {0, 0, 1}, "axis x: y");
  // Nothing of the hint is left once its part along z is removed, so x is (1, 0, 0) cross (0, 0,
  // 1), which is (0, -1, 0).
  const IfcTransform parallel = ifc_resolve_placement(f, 9);
  expect_near(parallel.x, {0, -1, 0}, "parallel: x");
  expect_near(parallel.y, {1, 0, 0}, "parallel: y");
  expect_near(ifc_resolve_placement(f, 11).z, {0, 0, 1}, "zero axis");
  // The omitted second entry and the absent third both read as 0.
  EXPECT_EQ(ifc_read_coordinates(f, 12), (IfcVec3{1.5, 0, 0}));
  EXPECT_EQ(ifc_read_direction(f, 10), std::nullopt);
  EXPECT_EQ(ifc_resolve_placement(f, 999), IfcTransform{});
}

TEST(IfcPlacement, AxisPlacement2d) {
  const StepFile f = file_of(
      "#1=IFCCARTESIANPOINT((0.,0.));#2=IFCDIRECTION((0.,1.));#3=IFCAXIS2PLACEMENT2D(#1,#2);");
  const IfcTransform t = ifc_resolve_placement(f, 3);
  expect_near(t.x, {0, 1, 0}, "x");
  expect_near(t.y, {-1, 0, 0}, "y");
  expect_near(t.z, {0, 0, 1}, "z");
}

TEST(IfcPlacement, ObjectPlacementChains) {
  // A parent shifted by (100, 0, 0), a child turned 90° about z at (0, 10, 0).
  const StepFile f = file_of(
      "#1=IFCCARTESIANPOINT((100.,0.,0.));#2=IFCAXIS2PLACEMENT3D(#1,$,$);"
      "#3=IFCLOCALPLACEMENT($,#2);"
      "#4=IFCCARTESIANPOINT((0.,10.,0.));#5=IFCDIRECTION((0.,1.,0.));"
      "#6=IFCAXIS2PLACEMENT3D(#4,$,#5);#7=IFCLOCALPLACEMENT(#3,#6);"
      "#8=IFCLOCALPLACEMENT(#8,#2);#9=IFCGRIDPLACEMENT($,$);");
  // The child's own placement takes (1, 0, 0) to (0, 11, 0), and the parent then adds 100 in x.
  // Composed the other way round, the point would land at (0, 111, 0).
  const IfcTransform child = ifc_resolve_object_placement(f, 7);
  expect_near(child.apply_point({1, 0, 0}), {100, 11, 0}, "chain");
  // A chain that refers back to itself ends after 33 levels.
  const IfcTransform cyclic = ifc_resolve_object_placement(f, 8);
  EXPECT_TRUE(std::isfinite(cyclic.origin[0]));
  // Depths 0 to 32 add 100 each, 3300 in all, and the call at depth 33 adds the identity.
  EXPECT_NEAR(cyclic.origin[0], 100.0 * 33, 1e-9);
  // A class the resolver does not know, with too few attributes to be read as a product, gives the
  // identity.
  EXPECT_EQ(ifc_resolve_object_placement(f, 9), IfcTransform{});
  expect_near(ifc_resolve_object_placement(f, 2).origin, {100, 0, 0}, "axis placement itself");
}

TEST(IfcPlacement, TransformOperators) {
  const StepFile f = file_of(
      "#1=IFCCARTESIANPOINT((5.,0.,0.));#2=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#1,2.,$);"
      "#3=IFCDIRECTION((0.,1.,0.));#4=IFCCARTESIANTRANSFORMATIONOPERATOR3D(#3,$,#1,$,$);");
  // With no axes given the basis is the default one, and the single factor 2 stretches all three
  // axes but leaves the origin at 5.
  const IfcTransform scaled = ifc_resolve_transform_operator(f, 2u);
  EXPECT_EQ(scaled, (IfcTransform{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {5, 0, 0}}));
  // Only the first axis is given; y comes from the default z cross x, and the omitted scale counts
  // as 1.
  const IfcTransform turned = ifc_resolve_transform_operator(f, 4u);
  expect_near(turned.x, {0, 1, 0}, "x");
  expect_near(turned.y, {-1, 0, 0}, "y");
  expect_near(turned.z, {0, 0, 1}, "z");
  EXPECT_EQ(ifc_resolve_transform_operator(f, std::nullopt), IfcTransform{});
}

// A non-uniform operator stretches each axis by its own factor; a factor
// left out takes the first one. One unit block mapped this way makes every
// stud and panel of an elemented wall, as real files draw them.
TEST(IfcPlacement, NonUniformTransformOperatorsScaleEachAxis) {
  // #2 omits its third axis at attribute 4 and gives the factors 2.5 and 1 after it; #3 omits both
  // later factors; #4 has its second factor at attribute 4.
  const StepFile f = file_of(
      "#1=IFCCARTESIANPOINT((24.,80.,-0.5));"
      "#2=IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM($,$,#1,0.25,$,2.5,1.);"
      "#3=IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM($,$,#1,3.,$,$,$);"
      "#4=IFCCARTESIANTRANSFORMATIONOPERATOR2DNONUNIFORM($,$,#1,2.,0.5);");
  EXPECT_EQ(ifc_resolve_transform_operator(f, 2u),
            (IfcTransform{{0.25, 0, 0}, {0, 2.5, 0}, {0, 0, 1}, {24, 80, -0.5}}));
  EXPECT_EQ(ifc_resolve_transform_operator(f, 3u),
            (IfcTransform{{3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {24, 80, -0.5}}));
  const IfcTransform flat = ifc_resolve_transform_operator(f, 4u);
  EXPECT_EQ(flat.x, (IfcVec3{2, 0, 0}));
  EXPECT_EQ(flat.y, (IfcVec3{0, 0.5, 0}));
  // Scaled, then shifted: 96 · 0.25 + 24 = 48, 48 · 2.5 + 80 = 200 and 0.5 · 1 - 0.5 = 0. These
  // values are exact in binary, so EXPECT_EQ holds.
  const IfcVec3 corner = ifc_resolve_transform_operator(f, 2u).apply_point({96, 48, 0.5});
  EXPECT_EQ(corner, (IfcVec3{48, 200, 0}));
}

}  // namespace
}  // namespace dorvek
