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

}  // namespace
}  // namespace dorvek
