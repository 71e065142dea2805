/*
 * Checks the IFC table readers on small STEP texts written inline. Each text goes through the real
 * scanner, and the readers then work on the resulting table, so a case covers parsing as well as
 * the reader it names. Length factors are feet per file unit, which is why a millimetre is
 * expected as 0.001 / 0.3048.
 */
#include "src/model/ifc_import/ifc_tables.hpp"

#include <string>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

StepFile file_of(std::string_view data) {
  // The scan refuses a DATA section without entities, so the dummy lets even an empty `data` give
  // a table.
  const std::string text = "ISO-10303-21;DATA;#999=IFCDUMMY();" + std::string(data) + "ENDSEC;";
  return *scan_step_entities(text, nullptr);
}

TEST(IfcLengthFactor, UnitsOfTheAssignment) {
  struct Case {
    const char* unit;
    double factor;
  };
  // CENTI comes without a unit type and still counts as a length. The MICRO prefix, the yard and a
  // lone area unit are all expected to give the plain metre factor.
  const Case cases[] = {
      {"IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.)", 0.001 / 0.3048},
      {"IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.)", 1 / 0.3048},
      {"IFCSIUNIT(*,$,.CENTI.,.METRE.)", 0.01 / 0.3048},
      {"IFCSIUNIT(*,.LENGTHUNIT.,.MICRO.,.METRE.)", 1 / 0.3048},
      {"IFCCONVERSIONBASEDUNIT(#9,.LENGTHUNIT.,'inch',#8)", 1.0 / 12},
      {"IFCCONVERSIONBASEDUNIT(#9,.LENGTHUNIT.,'US SURVEY FOOT',#8)", 1.0},
      {"IFCCONVERSIONBASEDUNIT(#9,.LENGTHUNIT.,'yard',#8)", kFeetPerMetre},
      {"IFCSIUNIT(*,.AREAUNIT.,$,.SQUARE_METRE.)", kFeetPerMetre},
  };
  for (const Case& c : cases) {
    const StepFile f = file_of(std::string("#1=") + c.unit + ";#2=IFCUNITASSIGNMENT((#1));");
    EXPECT_DOUBLE_EQ(ifc_length_factor(f), c.factor) << c.unit;
  }
  EXPECT_DOUBLE_EQ(ifc_length_factor(file_of("")), kFeetPerMetre);
  // The first length unit of the list wins; an area unit before it is passed over.
  const StepFile both = file_of(
      "#1=IFCSIUNIT(*,.AREAUNIT.,$,.SQUARE_METRE.);#2=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);"
      "#3=IFCUNITASSIGNMENT((#1,#7,#2));");
  EXPECT_DOUBLE_EQ(ifc_length_factor(both), 0.001 / 0.3048);
}

TEST(IfcSpatialRelations, ContainmentVoidsAndFillings) {
  // #13 stops before the attribute that names the filling element, so it must add nothing. The
  // string 'x' among the contained elements is no reference and leaves two.
  const StepFile f = file_of(
      "#10=IFCRELCONTAINEDINSPATIALSTRUCTURE('g',$,$,$,(#40,#41,'x'),#5);"
      "#11=IFCRELVOIDSELEMENT('g',$,$,$,#40,#50);"
      "#12=IFCRELFILLSELEMENT('g',$,$,$,#50,#60);"
      "#13=IFCRELFILLSELEMENT('g',$,$,$,#50);");
  const IfcSpatialRelations r = collect_spatial_relations(f);
  EXPECT_EQ(r.container_of.size(), 2u);
  EXPECT_EQ(r.container_of.at(41), 5u);
  EXPECT_EQ(r.host_of_opening.at(50), 40u);
  EXPECT_EQ(r.opening_of_filling.at(60), 50u);
  EXPECT_EQ(r.opening_of_filling.size(), 1u);
}

TEST(IfcStoreys, NamesElevationsAndOrder) {
  // The name made up for a blank storey depends on the language, so it is fixed first.
  set_current_language(Language::Russian);
  const StepFile f = file_of(
      "#1=IFCCARTESIANPOINT((0.,0.,4.));#2=IFCAXIS2PLACEMENT3D(#1,$,$);"
      "#3=IFCLOCALPLACEMENT($,#2);#4=IFCLOCALPLACEMENT(#3,#2);"
      "#20=IFCBUILDINGSTOREY('g',$,'Up',$,$,$,$,$,.ELEMENT.,3.);"
      "#21=IFCBUILDINGSTOREY('g',$,'  Ground ',$,$,$,$,$,.ELEMENT.,0.);"
      "#22=IFCBUILDINGSTOREY('g',$,'Down',$,$,$,$,$,.ELEMENT.,-3.);"
      "#57=IFCBUILDINGSTOREY('g',$,'  ',$,$,#4,$,$,.ELEMENT.,$);");
  const auto storeys = read_ifc_storeys(f, kFeetPerMetre);
  ASSERT_EQ(storeys.size(), 4u);
  EXPECT_EQ(storeys[0].name, "Down");
  EXPECT_NEAR(storeys[0].elevation_feet, -9.84251968503937, 1e-12);
  // Outer spaces of a name are kept; a name of nothing but spaces is replaced, as for #57.
  EXPECT_EQ(storeys[1].name, "  Ground ");
  EXPECT_EQ(storeys[2].name, "Up");
  // No elevation: the z of the whole placement chain (4 + 4).
  EXPECT_EQ(storeys[3].name, "Этаж #57");
  EXPECT_EQ(storeys[3].id, 57u);
  EXPECT_NEAR(storeys[3].elevation_feet, 8 * kFeetPerMetre, 1e-12);
}

}  // namespace
}  // namespace dorvek
