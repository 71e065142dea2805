#include "src/model/ifc_import/ifc_item_geometry.hpp"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "src/model/ifc_import/ifc_profiles.hpp"
#include "src/model/ifc_import/ifc_styles.hpp"
#include "src/model/ifc_import/ifc_vec3.hpp"

namespace dorvek {
namespace {

using namespace ifc_vec;

StepFile file_of(std::string_view data) {
  const std::string text = "ISO-10303-21;DATA;" + std::string(data) + "ENDSEC;";
  return *scan_step_entities(text, nullptr);
}

IfcVec3 normal_of(const IfcTriangle& t) {
  const IfcVec3 u{t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
  const IfcVec3 v{t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]};
  return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

// Every face of a closed shell around `centre` faces away from it.
void expect_outward(const std::vector<IfcTriangle>& tris, const IfcVec3& centre) {
  for (const IfcTriangle& t : tris) {
    const IfcVec3 n = normal_of(t);
    const IfcVec3 m{(t[0][0] + t[1][0] + t[2][0]) / 3 - centre[0],
                    (t[0][1] + t[1][1] + t[2][1]) / 3 - centre[1],
                    (t[0][2] + t[1][2] + t[2][2]) / 3 - centre[2]};
    EXPECT_GT(n[0] * m[0] + n[1] * m[1] + n[2] * m[2], 0);
  }
}

// A list of one style reference (StepValue does not copy).
std::vector<StepValue> refs(std::uint32_t id) {
  std::vector<StepValue> list;
  list.emplace_back(step::Ref{id});
  return list;
}

std::array<double, 6> box_of(const std::vector<IfcTriangle>& tris) {
  std::array<double, 6> b{1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
  for (const auto& t : tris)
    for (const auto& p : t)
      for (int k = 0; k < 3; ++k) {
        b[k] = std::min(b[k], p[k]);
        b[k + 3] = std::max(b[k + 3], p[k]);
      }
  return b;
}

// A 1 × 1 rectangle at (0,0,2) extruded by 3 is the box z 2..5 of 12
// triangles, all facing out; without a depth it is nothing.
TEST(IfcItemGeometry, ExtrusionOfARectangle) {
  const std::string common =
      "#1=IFCCARTESIANPOINT((0.,0.,2.));#2=IFCAXIS2PLACEMENT3D(#1,$,$);"
      "#3=IFCDIRECTION((0.,0.,1.));#4=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);";
  const StepFile f = file_of(common + "#5=IFCEXTRUDEDAREASOLID(#4,#2,#3,3.);");
  IfcMeshAccumulator acc;
  mesh_ifc_item(f, 5, {}, {}, acc);
  ASSERT_EQ(acc.triangles.size(), 12u);
  EXPECT_EQ(box_of(acc.triangles), (std::array<double, 6>{-0.5, -0.5, 2, 0.5, 0.5, 5}));
  expect_outward(acc.triangles, {0, 0, 3.5});

  const StepFile none = file_of(common + "#5=IFCEXTRUDEDAREASOLID(#4,#2,#3,$);");
  IfcMeshAccumulator empty;
  mesh_ifc_item(none, 5, {}, {}, empty);
  EXPECT_TRUE(empty.triangles.empty());
}

TEST(IfcItemGeometry, ExtrusionSignsAndHoles) {
  IfcProfile rect{{{-1, -0.5}, {1, -0.5}, {1, 0.5}, {-1, 0.5}}, {}};
  std::vector<IfcTriangle> down;
  mesh_extruded_profile(rect, {0, 0, 1}, -3, {}, down);
  ASSERT_EQ(down.size(), 12u);
  EXPECT_EQ(box_of(down)[2], -3);
  expect_outward(down, {0, 0, -1.5});
  std::vector<IfcTriangle> flipped;
  mesh_extruded_profile(rect, {0, 0, -1}, 3, {}, flipped);
  EXPECT_EQ(flipped, down);
  std::vector<IfcTriangle> oblique;
  mesh_extruded_profile(rect, {0.6, 0, 0.8}, 5, {}, oblique);
  EXPECT_NEAR(box_of(oblique)[3], 4, 1e-12);  // top shifted by 3 in x
  EXPECT_NEAR(box_of(oblique)[5], 4, 1e-12);
  std::vector<IfcTriangle> thin;
  mesh_extruded_profile(rect, {0, 0, 1}, 5e-10, {}, thin);
  EXPECT_TRUE(thin.empty());
  // A hollow section: caps leave the hole open, 8 outer + 8 inner sides.
  IfcProfile hollow{rect.outer, {{{-0.5, -0.25}, {-0.5, 0.25}, {0.5, 0.25}, {0.5, -0.25}}}};
  std::vector<IfcTriangle> tube;
  mesh_extruded_profile(hollow, {0, 0, 1}, 1, {}, tube);
  EXPECT_EQ(tube.size(), 16u + 16u);
}

TEST(IfcProfiles, ParameterisedAndArbitrary) {
  const StepFile f = file_of(
      "#1=IFCRECTANGLEHOLLOWPROFILEDEF(.AREA.,$,$,200.,100.,10.,$,$);"
      "#2=IFCRECTANGLEHOLLOWPROFILEDEF(.AREA.,$,$,200.,100.,60.,$,$);"
      "#3=IFCCIRCLEPROFILEDEF(.AREA.,$,$,0.);"
      "#4=IFCISHAPEPROFILEDEF(.AREA.,$,$,200.,400.,$,$,$);"
      "#5=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,-2.,1.);"
      "#10=IFCCARTESIANPOINT((0.,0.));#11=IFCCARTESIANPOINT((1.,0.));"
      "#12=IFCCARTESIANPOINT((1.,1.));#13=IFCPOLYLINE((#10,#11,#12,#10));"
      "#14=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#13);"
      "#15=IFCPOLYLINE((#10,#11,#10));#16=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#15);"
      "#17=IFCELLIPSEPROFILEDEF(.AREA.,$,$,1.,2.);");
  const auto hollow = ifc_read_profile(f, 1);
  ASSERT_TRUE(hollow);
  ASSERT_EQ(hollow->holes.size(), 1u);
  EXPECT_LT(polygon_signed_area(hollow->holes[0]), 0);
  EXPECT_DOUBLE_EQ(polygon_signed_area(hollow->holes[0]), -180.0 * 80);
  EXPECT_TRUE(ifc_read_profile(f, 2)->holes.empty());
  EXPECT_FALSE(ifc_read_profile(f, 3));
  const auto i_shape = ifc_read_profile(f, 4);
  ASSERT_TRUE(i_shape);
  EXPECT_EQ(i_shape->outer.size(), 12u);
  EXPECT_DOUBLE_EQ(i_shape->outer[2][1], 40 - 200);                  // flange 0.1·D
  EXPECT_GT(polygon_signed_area(ifc_read_profile(f, 5)->outer), 0);  // reversed
  EXPECT_EQ(ifc_read_profile(f, 14)->outer.size(), 3u);              // closing point dropped
  EXPECT_FALSE(ifc_read_profile(f, 16));
  EXPECT_FALSE(ifc_read_profile(f, 17));
}

TEST(IfcProfiles, ArcsAndSelfReferringCurves) {
  const auto upper = ifc_arc_through_points({1, 0}, {0, 1}, {-1, 0});
  ASSERT_EQ(upper.size(), 9u);
  EXPECT_NEAR(upper[4][1], 1, 1e-12);
  const auto lower = ifc_arc_through_points({1, 0}, {0, -1}, {-1, 0});
  EXPECT_NEAR(lower[4][1], -1, 1e-12);
  EXPECT_EQ(ifc_arc_through_points({0, 0}, {1, 1}, {2, 2}).size(), 3u);
  // A composite curve whose segment is the curve itself, and one that fans
  // out to itself twice per level, read as bounded lists without hanging.
  const StepFile f = file_of(
      "#1=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.,#2);#2=IFCCOMPOSITECURVE((#1,#1,#1,#1),.F.);"
      "#3=IFCTRIMMEDCURVE(#3,(),(),.T.,.PARAMETER.);");
  EXPECT_LE(ifc_curve_points_2d(f, 2).size(), kMaxIfcCurvePoints);
  EXPECT_TRUE(ifc_curve_points_2d(f, 3).empty());
}

TEST(IfcItemGeometry, ClippingByAPlane) {
  const std::vector<IfcTriangle> one_above{{IfcVec3{0, 0, 0}, IfcVec3{1, 0, 0}, IfcVec3{0, 0, 2}}};
  EXPECT_EQ(clip_triangles_by_plane(one_above, {0, 0, 1}, {0, 0, 1}).size(), 2u);
  // The other side of the same plane: two corners above it.
  EXPECT_EQ(clip_triangles_by_plane(one_above, {0, 0, 1}, {0, 0, -1}).size(), 1u);
  const std::vector<IfcTriangle> above{{IfcVec3{0, 0, 2}, IfcVec3{1, 0, 2}, IfcVec3{0, 1, 2}}};
  EXPECT_TRUE(clip_triangles_by_plane(above, {0, 0, 1}, {0, 0, 1}).empty());
  const std::vector<IfcTriangle> touching{
      {IfcVec3{0, 0, 1 + 5e-8}, IfcVec3{1, 0, 1 + 5e-8}, IfcVec3{0, 1, 0}}};
  EXPECT_EQ(clip_triangles_by_plane(touching, {0, 0, 1}, {0, 0, 1}).size(), 1u);
}

// A box z 0..3 clipped by the plane z = 2: AgreementFlag .F. keeps z ≤ 2,
// .T. keeps z ≥ 2; the operator does not matter for a half-space; a
// convex solid is cut out. Every cut is closed (the volume is the cut
// solid's). The styled first operand colours the element.
TEST(IfcItemGeometry, BooleansClipByHalfSpaces) {
  const std::string box =
      "#1=IFCCARTESIANPOINT((0.,0.,0.));#2=IFCAXIS2PLACEMENT3D(#1,$,$);"
      "#3=IFCDIRECTION((0.,0.,1.));#4=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);"
      "#5=IFCEXTRUDEDAREASOLID(#4,#2,#3,3.);#6=IFCCARTESIANPOINT((0.,0.,2.));"
      "#7=IFCAXIS2PLACEMENT3D(#6,$,$);#8=IFCPLANE(#7);";
  struct Case {
    const char* rest;
    double low, high, volume;
  };
  const Case cases[] = {
      {"#9=IFCHALFSPACESOLID(#8,.F.);#10=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#5,#9);", 0, 2, 2},
      {"#9=IFCHALFSPACESOLID(#8,.T.);#10=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#5,#9);", 2, 3, 1},
      {"#9=IFCHALFSPACESOLID(#8,.F.);#10=IFCBOOLEANRESULT(.UNION.,#5,#9);", 0, 2, 2},
      // A solid cut off the top: the box ends at the solid's bottom.
      {"#9=IFCEXTRUDEDAREASOLID(#4,#7,#3,1.);#10=IFCBOOLEANRESULT(.DIFFERENCE.,#5,#9);", 0, 2, 2},
      // Joined with a solid above it, shared with one crossing its top.
      {"#11=IFCCARTESIANPOINT((0.,0.,4.));#12=IFCAXIS2PLACEMENT3D(#11,$,$);"
       "#9=IFCEXTRUDEDAREASOLID(#4,#12,#3,1.);#10=IFCBOOLEANRESULT(.UNION.,#5,#9);",
       0, 5, 4},
      {"#9=IFCEXTRUDEDAREASOLID(#4,#7,#3,5.);#10=IFCBOOLEANRESULT(.INTERSECTION.,#5,#9);", 2, 3, 1},
      // An L-shaped cutter (an extruded polyline) notching the top from
      // z = 2: of the box's 1 x 1 section the L takes 0.75.
      {"#20=IFCCARTESIANPOINT((-1.,-1.));#21=IFCCARTESIANPOINT((0.,-1.));"
       "#22=IFCCARTESIANPOINT((0.,0.));#23=IFCCARTESIANPOINT((1.,0.));"
       "#24=IFCCARTESIANPOINT((1.,1.));#25=IFCCARTESIANPOINT((-1.,1.));"
       "#26=IFCPOLYLINE((#20,#21,#22,#23,#24,#25,#20));"
       "#27=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#26);"
       "#9=IFCEXTRUDEDAREASOLID(#27,#7,#3,2.);#10=IFCBOOLEANRESULT(.DIFFERENCE.,#5,#9);",
       0, 3, 3 - 0.75},
  };
  for (const Case& c : cases) {
    const StepFile f = file_of(box + c.rest);
    IfcMeshAccumulator acc;
    mesh_ifc_item(f, 10, {}, {{5, 0xFF0000FFu}}, acc);
    ASSERT_FALSE(acc.triangles.empty()) << c.rest;
    const auto b = box_of(acc.triangles);
    EXPECT_NEAR(b[2], c.low, 1e-5) << c.rest;
    EXPECT_NEAR(b[5], c.high, 1e-5) << c.rest;
    double volume = 0;
    for (const IfcTriangle& t : acc.triangles) volume += dot(t[0], cross(t[1], t[2])) / 6;
    EXPECT_NEAR(volume, c.volume, 1e-5) << c.rest;  // convex cuts move by their tolerance
    EXPECT_TRUE(ifc_mesh_encloses(acc.triangles)) << c.rest;
    EXPECT_EQ(acc.colour, 0xFF0000FFu);
    EXPECT_EQ(acc.cuts_left_whole, 0u) << c.rest;
  }
  // A cutter that is an open surface (one face of a shell) cuts nothing:
  // the box stays whole and the item reader counts it.
  const StepFile open =
      file_of(box +
              "#30=IFCCARTESIANPOINT((-1.,-1.,1.));#31=IFCCARTESIANPOINT((1.,-1.,1.));"
              "#32=IFCCARTESIANPOINT((1.,1.,1.));#33=IFCPOLYLOOP((#30,#31,#32));"
              "#34=IFCFACEOUTERBOUND(#33,.T.);#35=IFCFACE((#34));#36=IFCCLOSEDSHELL((#35));"
              "#9=IFCFACETEDBREP(#36);#10=IFCBOOLEANRESULT(.DIFFERENCE.,#5,#9);");
  IfcMeshAccumulator acc;
  mesh_ifc_item(open, 10, {}, {}, acc);
  EXPECT_EQ(acc.triangles.size(), 12u);
  EXPECT_EQ(acc.cuts_left_whole, 1u);
}

TEST(IfcItemGeometry, FaceSetsAndSweptDisks) {
  const StepFile f = file_of(
      "#1=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(0.,1.,0.)));"
      "#2=IFCTRIANGULATEDFACESET(#1,$,$,((1,2,3),(2,3,9)),$);"
      "#3=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1.,0.,0.),(1.,1.,0.),(0.,1.,0.)));"
      "#4=IFCINDEXEDPOLYGONALFACE((1,2,3,4));#5=IFCINDEXEDPOLYGONALFACE((0,1,2,3,4));"
      "#6=IFCPOLYGONALFACESET(#3,$,(#4,#5),$);"
      "#10=IFCCARTESIANPOINT((0.,0.,0.));#11=IFCCARTESIANPOINT((10.,0.,0.));"
      "#12=IFCCARTESIANPOINT((10.,0.,0.));#13=IFCPOLYLINE((#10,#11,#12));"
      "#14=IFCSWEPTDISKSOLID(#13,0.5,$,$,$);#15=IFCSWEPTDISKSOLID(#13,0.,$,$,$);"
      "#20=IFCCARTESIANPOINT((1.,1.,0.));#21=IFCCARTESIANPOINT((0.,1.,0.));"
      "#22=IFCPOLYLOOP((#10,#11,#20,#21));#23=IFCFACEOUTERBOUND(#22,.T.);"
      "#24=IFCPOLYLOOP((#10,#11,#20));#25=IFCFACEBOUND(#24,.F.);"
      "#26=IFCFACE((#23,#25));#27=IFCFACE((#25));#28=IFCCLOSEDSHELL((#26,#27));"
      "#29=IFCFACETEDBREP(#28);");
  const auto count = [&](std::uint32_t id) {
    IfcMeshAccumulator acc;
    mesh_ifc_item(f, id, {}, {}, acc);
    return acc.triangles;
  };
  EXPECT_EQ(count(2).size(), 1u);
  EXPECT_EQ(count(6).size(), 4u);
  EXPECT_EQ(count(14).size(), 20u);  // the repeated point is skipped
  EXPECT_TRUE(count(15).empty());
  const auto brep = count(29);
  ASSERT_EQ(brep.size(), 3u);  // the filled outer quad, and the lone reversed bound
  EXPECT_LT(normal_of(brep[2])[2], 0);
}

// Mapped items: O before G before T; a map that holds itself stops at the
// depth limit and says so; one shared twice per level (2^16 visits and
// more) is cut at the visit cap and loses its geometry instead of hanging.
TEST(IfcItemGeometry, MappedItemsAreBoundedInDepthAndWork) {
  const std::string box =
      "#1=IFCCARTESIANPOINT((0.,0.,0.));#2=IFCAXIS2PLACEMENT3D(#1,$,$);"
      "#3=IFCDIRECTION((0.,0.,1.));#4=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);"
      "#5=IFCEXTRUDEDAREASOLID(#4,#2,#3,1.);";
  const StepFile scaled = file_of(
      box +
      "#6=IFCCARTESIANPOINT((1.,0.,0.));#7=IFCAXIS2PLACEMENT3D(#6,$,$);"
      "#8=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#5));#9=IFCREPRESENTATIONMAP(#7,#8);"
      "#10=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#1,2.,$);#11=IFCMAPPEDITEM(#9,#10);");
  IfcMeshAccumulator acc;
  mesh_ifc_item(scaled, 11, {}, {}, acc);
  EXPECT_EQ(box_of(acc.triangles), (std::array<double, 6>{1, -1, 0, 3, 1, 2}));
  EXPECT_FALSE(acc.too_deep);

  const StepFile self =
      file_of(box +
              "#8=IFCSHAPEREPRESENTATION($,'Body','MappedRepresentation',(#5,#11));"
              "#9=IFCREPRESENTATIONMAP(#2,#8);#11=IFCMAPPEDITEM(#9,$);");
  IfcMeshAccumulator deep;
  mesh_ifc_item(self, 11, {}, {}, deep);
  EXPECT_TRUE(deep.too_deep);
  EXPECT_FALSE(deep.over_budget);
  EXPECT_EQ(deep.triangles.size(), 12u * (kMaxIfcItemDepth));  // one box per level 1..16

  const StepFile fan =
      file_of(box +
              "#8=IFCSHAPEREPRESENTATION($,'Body','MappedRepresentation',(#11,#11,#11));"
              "#9=IFCREPRESENTATIONMAP(#2,#8);#11=IFCMAPPEDITEM(#9,$);"
              "#12=IFCSHAPEREPRESENTATION($,'Body','MappedRepresentation',(#5,#11));"
              "#13=IFCREPRESENTATIONMAP(#2,#12);#14=IFCMAPPEDITEM(#13,$);");
  IfcMeshAccumulator wide;
  mesh_ifc_item(fan, 11, {}, {}, wide);
  EXPECT_TRUE(wide.over_budget);
  EXPECT_TRUE(wide.triangles.empty());
  EXPECT_LE(wide.visits, kMaxIfcItemVisits + 1);
}

TEST(IfcStyles, ColoursFromStylesAndClasses) {
  const std::string chain =
      "#1=IFCCOLOURRGB($,1.,0.5,0.);#3=IFCSURFACESTYLE($,.BOTH.,(#2));"
      "#4=IFCPRESENTATIONSTYLEASSIGNMENT((#3));";
  struct Case {
    const char* style;
    std::optional<std::uint32_t> colour;
  };
  const Case cases[] = {
      {"#2=IFCSURFACESTYLERENDERING(#1,0.,$,$,$,$,$,$,.FLAT.);", 0xFF007FFFu},
      {"#2=IFCSURFACESTYLERENDERING(#1,0.5,$,$,$,$,$,$,.FLAT.);", 0x80007FFFu},
      {"#2=IFCSURFACESTYLERENDERING(#1,1.,$,$,$,$,$,$,.FLAT.);", 0x28007FFFu},
      {"#2=IFCSURFACESTYLESHADING(#1,-1.);", 0xFF007FFFu},
      {"#2=IFCSURFACESTYLESHADING($);", std::nullopt},
  };
  for (const Case& c : cases) {
    const StepFile f = file_of(chain + c.style);
    EXPECT_EQ(ifc_style_colour(f, refs(4)), c.colour) << c.style;
  }
  const StepFile grey = file_of("#1=IFCCOLOURRGB($,$,$,$);#2=IFCSURFACESTYLESHADING(#1);");
  EXPECT_EQ(ifc_style_colour(grey, refs(2)), 0xFFBFBFBFu);
  // A style assignment that lists itself over and over ends without a colour.
  const StepFile loop = file_of("#4=IFCPRESENTATIONSTYLEASSIGNMENT((#4,#4,#4,#4,#4,#4,#4,#4));");
  EXPECT_EQ(ifc_style_colour(loop, refs(4)), std::nullopt);

  EXPECT_EQ(ifc_class_colour("IFCWALLSTANDARDCASE"), 0xFFB2C6DEu);
  EXPECT_EQ(ifc_class_colour("IFCCURTAINWALL"), 0x82D6C09Bu);
  EXPECT_EQ(ifc_class_colour("IFCDOORSTYLE"), 0xFFCEC4BEu);
  EXPECT_EQ(ifc_class_colour("IFCSTAIRFLIGHTTYPE"), 0xFFCEC4BEu);
  EXPECT_EQ(ifc_class_colour("IFCSPACE"), 0x37FDC593u);
  EXPECT_EQ(ifc_class_colour("IFCIFCWALL"), 0xFFB2C6DEu);
  EXPECT_EQ(ifc_class_colour("IFC"), 0xFFCEC4BEu);
  EXPECT_EQ(ifc_class_colour("IFCLIGHTFIXTURE"), 0xFF08B3EAu);
}

}  // namespace
}  // namespace dorvek
