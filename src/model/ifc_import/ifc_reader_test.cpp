#include "src/model/ifc_import/ifc_reader.hpp"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view data) {
  const std::string text = "ISO-10303-21;HEADER;FILE_SCHEMA(('IFC2X3'));ENDSEC;DATA;" +
                           std::string(data) + "ENDSEC;END-ISO-10303-21;";
  return {text.begin(), text.end()};
}

// A millimetre file: one wall along x with an axis and a 3000 mm extrusion,
// in storey #30, with properties; a door in an opening of it.
const std::string kUnits =
    "#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);#2=IFCUNITASSIGNMENT((#1));"
    "#3=IFCCARTESIANPOINT((0.,0.,0.));#4=IFCAXIS2PLACEMENT3D(#3,$,$);#5=IFCLOCALPLACEMENT($,#4);"
    "#6=IFCDIRECTION((0.,0.,1.));";
const std::string kWall =
    "#10=IFCCARTESIANPOINT((5000.,0.,0.));#11=IFCPOLYLINE((#3,#10));"
    "#12=IFCSHAPEREPRESENTATION($,'Axis','Curve2D',(#11));"
    "#13=IFCCARTESIANPOINT((2500.,0.));#14=IFCAXIS2PLACEMENT2D(#13,$);"
    "#15=IFCRECTANGLEPROFILEDEF(.AREA.,$,#14,5000.,200.);"
    "#16=IFCEXTRUDEDAREASOLID(#15,#4,#6,3000.);"
    "#17=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#16));"
    "#18=IFCPRODUCTDEFINITIONSHAPE($,$,(#12,#17));"
    "#20=IFCWALLSTANDARDCASE(' 2O2Fr$t4X7Zf8NOew3FLOH ',$,$,$,$,#5,#18,$);"
    "#30=IFCBUILDINGSTOREY('s',$,'EG',$,$,#5,$,$,.ELEMENT.,0.);"
    "#31=IFCRELCONTAINEDINSPATIALSTRUCTURE('r',$,$,$,(#20),#30);"
    "#40=IFCPROPERTYSINGLEVALUE('Mark',$,IFCLABEL('W1'),$);"
    "#41=IFCPROPERTYSINGLEVALUE('FireRating',$,IFCLABEL('EI60'),$);"
    "#42=IFCPROPERTYSET('p',$,'Pset',$,(#40,#41));"
    "#43=IFCRELDEFINESBYPROPERTIES('d',$,$,$,(#20),#42);";
const std::string kDoor =
    "#50=IFCOPENINGELEMENT('o',$,$,$,$,$,$,$);#51=IFCRELVOIDSELEMENT('v',$,$,$,#20,#50);"
    "#60=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,900.,200.);"
    "#61=IFCEXTRUDEDAREASOLID(#60,#4,#6,2100.);"
    "#62=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#61));"
    "#63=IFCPRODUCTDEFINITIONSHAPE($,$,(#62));"
    "#64=IFCDOOR('g',$,$,$,$,#5,#63,$,$,$);#65=IFCRELFILLSELEMENT('f',$,$,$,#50,#64);";

TEST(IfcReader, WallsDoorsStoreysAndTexts) {
  set_current_language(Language::Russian);
  const auto result = read_ifc_step(bytes_of(kUnits + kWall + kDoor));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->schema, "IFC2X3");
  EXPECT_FALSE(result->shifted);
  ASSERT_EQ(result->storeys.size(), 1u);
  EXPECT_EQ(result->storeys[0].name, "EG");
  ASSERT_EQ(result->elements.size(), 2u);
  const IfcImportElement& wall = result->elements[0];
  EXPECT_EQ(wall.class_name, "IFCWALLSTANDARDCASE");
  ASSERT_TRUE(wall.wall);
  EXPECT_NEAR(wall.wall->end[0], 5000 / 304.8, 1e-9);
  EXPECT_NEAR(wall.wall->height_feet, 3000 / 304.8, 1e-9);
  EXPECT_EQ(wall.triangles.size(), 12u);
  EXPECT_EQ(wall.name, "Стены #20");
  EXPECT_EQ(wall.tag, "W1");
  EXPECT_EQ(wall.description, "IFC GUID: 2O2Fr$t4X7Zf8NOew3FLOH; FireRating=EI60");
  EXPECT_EQ(wall.property_count, 2u);
  EXPECT_EQ(wall.container, 30u);
  EXPECT_EQ(wall.colour, 0xFFB2C6DEu);
  const IfcImportElement& door = result->elements[1];
  EXPECT_EQ(door.entity_id, 64u);
  EXPECT_FALSE(door.wall);
  EXPECT_EQ(door.container, 30u);  // the host wall's storey
  EXPECT_EQ(door.description, "IFC GUID: g; Хост-стена IFC #20");
  // Every other entity gave nothing and is counted.
  const auto bytes = bytes_of(kUnits + kWall + kDoor);
  const auto table = scan_step_entities(decode_step_text(bytes), nullptr);
  EXPECT_EQ(result->without_geometry, table->size() - 2);
}

TEST(IfcReader, NativeWallRecognition) {
  struct Case {
    const char* change_from;
    const char* change_to;
    bool native;
  };
  const Case cases[] = {
      {"", "", true},
      {"#16=IFCEXTRUDEDAREASOLID(#15,#4,#6,3000.);",
       "#16=IFCBOOLEANRESULT(.UNION.,#19,#19);#19=IFCEXTRUDEDAREASOLID(#15,#4,#6,"
       "3000.);",
       false},
      {"#11=IFCPOLYLINE((#3,#10));", "#11=IFCPOLYLINE((#3,#13,#10));", false},
      {"#10=IFCCARTESIANPOINT((5000.,0.,0.));", "#10=IFCCARTESIANPOINT((5000.,0.,0.002));", false},
      {"(#15,#4,#6,3000.)", "(#15,#4,#6,-3000.)", false},
  };
  for (const Case& c : cases) {
    std::string wall = kWall;
    if (*c.change_from) {
      const auto at = wall.find(c.change_from);
      ASSERT_NE(at, std::string::npos) << c.change_from;
      wall.replace(at, std::string_view(c.change_from).size(), c.change_to);
    }
    const auto result = read_ifc_step(bytes_of(kUnits + wall));
    ASSERT_TRUE(result) << c.change_to;
    ASSERT_FALSE(result->elements.empty());
    EXPECT_EQ(result->elements[0].wall.has_value(), c.native) << c.change_to;
  }
}

TEST(IfcReader, FailuresAndShift) {
  set_current_language(Language::Russian);
  EXPECT_EQ(read_ifc_step(bytes_of(kUnits + "#30=IFCBUILDINGSTOREY('s',$,'EG',$,$,#5,$,$,.ELEMENT.,0.);"))
                .error(),
            "В IFC-файле не найдена 3D-геометрия строительных элементов.");
  const std::string png = "\x89PNG\r\n";
  EXPECT_FALSE(read_ifc_step(std::vector<std::uint8_t>(png.begin(), png.end())));
  // The same wall 1000 m east lies near the origin after a horizontal shift.
  std::string far = kUnits + kWall;
  far.replace(far.find("#3=IFCCARTESIANPOINT((0.,0.,0.));"), 33,
              "#3=IFCCARTESIANPOINT((0.,0.,0.));#7=IFCCARTESIANPOINT((1000000.,0.,0.));");
  far.replace(far.find("#4=IFCAXIS2PLACEMENT3D(#3,$,$);#5=IFCLOCALPLACEMENT($,#4);"), 57,
              "#4=IFCAXIS2PLACEMENT3D(#3,$,$);#8=IFCAXIS2PLACEMENT3D(#7,$,$);"
              "#5=IFCLOCALPLACEMENT($,#8);");
  const auto shifted = read_ifc_step(bytes_of(far));
  ASSERT_TRUE(shifted);
  EXPECT_TRUE(shifted->shifted);
  EXPECT_NEAR(shifted->shift_xy_m[0], 1002.5, 1e-6);
  EXPECT_EQ(shifted->shift_z_m, 0);
  EXPECT_NEAR(shifted->elements[0].wall->start[0], -2500 / 304.8, 1e-6);
}

// A file whose mapped items share one map three times per level would need
// 3^16 visits: the element loses its geometry, the rest of the file reads,
// and the result says how many elements were cut.
TEST(IfcReader, ExplodingMappedItemsAreDroppedWithAReport) {
  set_current_language(Language::Russian);
  const std::string bomb =
      "#70=IFCSHAPEREPRESENTATION($,'Body','MappedRepresentation',(#72,#72,#72,#16));"
      "#71=IFCREPRESENTATIONMAP(#4,#70);#72=IFCMAPPEDITEM(#71,$);"
      "#73=IFCSHAPEREPRESENTATION($,'Body','MappedRepresentation',(#72));"
      "#74=IFCPRODUCTDEFINITIONSHAPE($,$,(#73));"
      "#75=IFCBUILDINGELEMENTPROXY('b',$,$,$,$,#5,#74,$,$);";
  const auto result = read_ifc_step(bytes_of(kUnits + kWall + bomb));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->geometry_over_budget, 1u);
  ASSERT_EQ(result->elements.size(), 1u);
  EXPECT_EQ(result->elements[0].entity_id, 20u);
  IfcImportSummary summary;
  summary.geometry_dropped = result->geometry_over_budget + result->geometry_too_deep;
  EXPECT_NE(ifc_import_summary_text(summary, "a.ifc").find("геометрия отброшена"),
            std::string::npos);
}

TEST(IfcReader, GridLinesInMillimetres) {
  const auto result = read_ifc_step(bytes_of(
      kUnits + kWall +
      "#80=IFCCARTESIANPOINT((6000.,0.));#81=IFCCARTESIANPOINT((0.,0.));"
      "#82=IFCPOLYLINE((#81,#80));#83=IFCGRIDAXIS($,#82,.T.);"
      "#84=IFCPOLYLINE((#81,#81));#85=IFCGRIDAXIS('B',#84,.T.);"
      "#86=IFCGRID('g',$,$,$,$,#5,$,(#83,#85),$,$);"));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->grid_lines.size(), 1u);
  EXPECT_EQ(result->grid_lines[0].tag, "1");
  EXPECT_NEAR(result->grid_lines[0].end_mm[0], 6000, 1e-9);
}

TEST(IfcReader, SummaryText) {
  set_current_language(Language::Russian);
  IfcImportSummary s;
  s.elements_total = 12;
  EXPECT_EQ(ifc_import_summary_text(s, "m.ifc"),
            "Импорт IFC «m.ifc»: элементов 12 (нативных стен: 0, 3D-геометрии: 0, уровней: 0, "
            "осей: 0, свойств: 0)");
  s.shift = std::array<double, 3>{1234.56, 0, -7.04};
  s.without_geometry = 3;
  EXPECT_TRUE(ifc_import_summary_text(s, "m.ifc")
                  .ends_with(" · перенесено к нулю на [1234.6, 0.0, -7.0] м · без геометрии: 3"));
}

// An opening with a body is cut out of its wall: the wall keeps the hole as
// a 3D body (a native copy would close it), the opening is no element, the
// door stays; an opening whose host has no body, or whose cut cannot be
// made, stays an element of its own and is reported.
TEST(IfcReader, OpeningsAreCutOutOfTheirHosts) {
  set_current_language(Language::Russian);
  // A door opening 900 wide and 2100 high, thicker than the 200 mm wall,
  // at x 550…1450, made of two overlapping boxes (as tools write a reveal).
  const std::string opening =
      "#50=IFCOPENINGELEMENT('o',$,$,$,$,#5,#73,$);#51=IFCRELVOIDSELEMENT('v',$,$,$,#20,#50);"
      "#70=IFCCARTESIANPOINT((1000.,0.));#71=IFCAXIS2PLACEMENT2D(#70,$);"
      "#72=IFCRECTANGLEPROFILEDEF(.AREA.,$,#71,900.,400.);"
      "#74=IFCEXTRUDEDAREASOLID(#72,#4,#6,2100.);#75=IFCEXTRUDEDAREASOLID(#72,#4,#6,1000.);"
      "#76=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#74,#75));"
      "#73=IFCPRODUCTDEFINITIONSHAPE($,$,(#76));"
      "#64=IFCDOOR('g',$,$,$,$,#5,#63,$,$,$);#65=IFCRELFILLSELEMENT('f',$,$,$,#50,#64);"
      "#60=IFCRECTANGLEPROFILEDEF(.AREA.,$,#71,900.,50.);"
      "#61=IFCEXTRUDEDAREASOLID(#60,#4,#6,2100.);"
      "#62=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#61));"
      "#63=IFCPRODUCTDEFINITIONSHAPE($,$,(#62));";
  const auto result = read_ifc_step(bytes_of(kUnits + kWall + opening));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->openings_cut, 1u);
  EXPECT_EQ(result->cuts_left_whole, 0u);
  ASSERT_EQ(result->elements.size(), 2u);
  const IfcImportElement& wall = result->elements[0];
  EXPECT_EQ(wall.entity_id, 20u);
  EXPECT_FALSE(wall.wall);
  const double mm3 = 304.8 * 304.8 * 304.8;
  EXPECT_NEAR(ifc_enclosed_volume(wall.triangles) * mm3, 5000. * 200 * 3000 - 900. * 200 * 2100,
              1e3);
  EXPECT_EQ(result->elements[1].entity_id, 64u);
  // Every corner of the wall lies outside the opening's box.
  for (const IfcTriangle& t : wall.triangles)
    for (const IfcVec3& p : t) {
      const double x = p[0] * 304.8, z = p[2] * 304.8;
      EXPECT_FALSE(x > 551 && x < 1449 && z < 2099) << x << " " << z;
    }
  IfcImportSummary summary;
  summary.openings_cut = result->openings_cut;
  EXPECT_TRUE(ifc_import_summary_text(summary, "a.ifc").ends_with(" · вырезано проёмов: 1"));

  // An opening of a host without a body is left an element, in id order.
  std::string bodiless = kUnits + kWall + opening;
  bodiless.replace(bodiless.find("#5,#18,$);"), 10, "#5,$,$);");
  const auto kept = read_ifc_step(bytes_of(bodiless));
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(kept->openings_cut, 0u);
  ASSERT_EQ(kept->elements.size(), 2u);
  EXPECT_EQ(kept->elements[0].entity_id, 50u);
  EXPECT_EQ(kept->elements[1].entity_id, 64u);
}

// The IFC 2.0 long form reads like any other schema: placements relative to
// products, a product's list of shapes, representations fifth in their
// shape, attribute-driven extrusions of corner-placed rectangles, IfcRelContains
// and simple properties. A kind of solid no reader here meshes is named in
// the report, with the number of elements that held it.
TEST(IfcReader, Ifc20LongFormAndWhatCouldNotBeRead) {
  set_current_language(Language::Russian);
  const std::string text =
      "ISO-10303-21;HEADER;FILE_SCHEMA(('IFC20_LONGFORM'));ENDSEC;DATA;"
      "#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);#2=IFCUNITASSIGNMENT((#1));"
      "#3=IFCCARTESIANPOINT((0.,0.,0.));#4=IFCAXIS2PLACEMENT3D(#3,$,$);"
      "#7=IFCCARTESIANPOINT((0.,0.,3000.));#8=IFCAXIS2PLACEMENT3D(#7,$,$);"
      "#9=IFCLOCALPLACEMENT('p1',$,$,$,#8);"
      "#10=IFCBUILDINGSTOREY('s',$,'EG',$,(),#9,(),$,$,'Ground',3000.,3000.,0.,0.);"
      "#11=IFCCARTESIANPOINT((1000.,2000.,0.));#12=IFCAXIS2PLACEMENT3D(#11,$,$);"
      "#13=IFCLOCALPLACEMENT('p2',$,$,#10,#12);"
      "#20=IFCCARTESIANPOINT((0.,0.));#21=IFCAXIS2PLACEMENT2D(#20,$);"
      "#22=IFCRECTANGLEPROFILEDEF(#21,.AREA.,400.,300.);"
      "#23=IFCATTDRIVENEXTRUDEDSEGMENT(*,*,2500.,#4,#22);"
      "#24=IFCATTDRIVENEXTRUDEDSOLID((#23));"
      "#25=IFCSHAPEREPRESENTATION($,'IAI','Standard',(#24));"
      "#26=IFCBOUNDINGBOX(#3,400.,300.,2500.);"
      "#27=IFCSHAPEREPRESENTATION($,'IAI','BoundingBox',(#26));"
      "#28=IFCPRODUCTDEFINITIONSHAPE('d',$,$,$,(#27,#25));"
      "#30=IFCCOLUMN('c',$,'C1',$,(),#13,(#28),$,$,0.,0.);"
      "#31=IFCRELCONTAINS('r',$,$,.T.,.F.,#10,(#30,#40),.BUILDINGSTOREYCONTAINER.,.CONTAINED.);"
      "#32=IFCSIMPLEPROPERTY('Length',IFCPOSITIVELENGTHMEASURE(400.));"
      "#33=IFCPROPERTYSET('ps',$,$,'Pset_ColumnCommon',(#32));"
      "#34=IFCRELASSIGNSPROPERTIES('a',$,$,.F.,.T.,#33,(#30),'Generic');"
      "#35=IFCCSGSOLID(#36);#36=IFCBLOCK(#4,1.,1.,1.);"
      "#37=IFCSHAPEREPRESENTATION($,'IAI','Standard',(#35));"
      "#38=IFCPRODUCTDEFINITIONSHAPE('e',$,$,$,(#37));"
      "#40=IFCCOLUMN('x',$,'C2',$,(),#13,(#38),$,$,0.,0.);"
      "ENDSEC;END-ISO-10303-21;";
  const auto result = read_ifc_step(std::vector<std::uint8_t>(text.begin(), text.end()));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->schema, "IFC20_LONGFORM");
  ASSERT_EQ(result->elements.size(), 1u);
  const IfcImportElement& column = result->elements[0];
  EXPECT_EQ(column.entity_id, 30u);
  EXPECT_EQ(column.container, 10u);
  EXPECT_EQ(column.property_count, 1u);
  EXPECT_EQ(column.description, "IFC GUID: c; Length=400.000");
  EXPECT_EQ(column.triangles.size(), 12u);  // the box alone, not its bounding box too
  IfcVec3 lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
  for (const IfcTriangle& t : column.triangles)
    for (const IfcVec3& p : t)
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k] * 304.8);
        hi[k] = std::max(hi[k], p[k] * 304.8);
      }
  // Placed by the storey's placement (3 m up), from the rectangle's corner.
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(lo[k], (IfcVec3{1000, 2000, 3000})[k], 1e-6) << k;
    EXPECT_NEAR(hi[k], (IfcVec3{1400, 2300, 5500})[k], 1e-6) << k;
  }
  ASSERT_EQ(result->unread_items.size(), 1u);
  EXPECT_EQ(result->unread_items[0], (std::pair<std::string, std::uint64_t>{"IFCCSGSOLID", 1}));
  IfcImportSummary summary;
  summary.unread_items = result->unread_items;
  EXPECT_TRUE(ifc_import_summary_text(summary, "a.ifc")
                  .ends_with(" · не прочитаны виды геометрии (число элементов): IFCCSGSOLID 1"));
  // With nothing else to read, the refusal names what was there.
  std::string only_csg = text;
  only_csg.erase(only_csg.find("#40="), only_csg.find("ENDSEC") - only_csg.find("#40="));
  only_csg.replace(only_csg.find("(#28),$,$,0.,0.);"), 5, "(#38)");
  const auto refused = read_ifc_step(std::vector<std::uint8_t>(only_csg.begin(), only_csg.end()));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "В IFC-файле не найдена 3D-геометрия строительных элементов. Не прочитаны виды "
            "геометрии (число элементов): IFCCSGSOLID 1");
}

}  // namespace
}  // namespace dorvek
