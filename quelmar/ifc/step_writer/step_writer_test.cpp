/*
 * Builds small building models by hand, writes each as IFC STEP text and checks the text line by
 * line. The element helpers fill a property set, the write helper fixes the creation time, and the
 * resulting text is split into numbered lines with separated attributes. Most tests first pass the
 * text to one shared soundness check, then look up the lines of a class and compare attributes by
 * their position in IFC4. Damaged input is judged by two results together: the text stays sound
 * and the matching counter in the returned report goes up.
 */
#include "quelmar/ifc/step_writer/step_writer.hpp"

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string_view>

#include <gtest/gtest.h>

#include "quelmar/ifc/step_writer/ifc4_products.hpp"
#include "quelmar/ifc/step_writer/ifc_guid.hpp"
#include "quelmar/ifc/step_writer/step_lines_test_support.hpp"
#include "quelmar/ifc/step_writer/step_values.hpp"

namespace quelmar {
namespace {

using step_test::data_lines;
using step_test::Line;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// IFC4's attribute counts of the classes the writer writes outside the
// product table (derived attributes, written "*", included).
const std::map<std::string, std::size_t>& ifc4_arity() {
  // Counts are flat, inherited attributes included: IFCOPENINGELEMENT has 4 from the root
  // (GlobalId, OwnerHistory, Name, Description), then ObjectType, ObjectPlacement, Representation,
  // Tag and PredefinedType, which makes 9. A class that the writer starts to write needs a row
  // here or in the product table, otherwise expect_sound_file fails on its first line.
  static const std::map<std::string, std::size_t> table = {
      {"IFCPERSON", 8},
      {"IFCORGANIZATION", 5},
      {"IFCPERSONANDORGANIZATION", 3},
      {"IFCAPPLICATION", 4},
      {"IFCOWNERHISTORY", 8},
      {"IFCSIUNIT", 4},
      {"IFCMEASUREWITHUNIT", 2},
      {"IFCDIMENSIONALEXPONENTS", 7},
      {"IFCCONVERSIONBASEDUNIT", 4},
      {"IFCUNITASSIGNMENT", 1},
      {"IFCCARTESIANPOINT", 1},
      {"IFCDIRECTION", 1},
      {"IFCAXIS2PLACEMENT3D", 3},
      {"IFCAXIS2PLACEMENT2D", 2},
      {"IFCAXIS1PLACEMENT", 2},
      {"IFCGEOMETRICREPRESENTATIONCONTEXT", 6},
      {"IFCPROJECT", 9},
      {"IFCLOCALPLACEMENT", 2},
      {"IFCSITE", 14},
      {"IFCBUILDING", 12},
      {"IFCBUILDINGSTOREY", 10},
      {"IFCRELAGGREGATES", 6},
      {"IFCCLASSIFICATION", 7},
      {"IFCCLASSIFICATIONREFERENCE", 6},
      {"IFCRELASSOCIATESCLASSIFICATION", 6},
      {"IFCMATERIAL", 3},
      {"IFCCOLOURRGB", 4},
      {"IFCSURFACESTYLERENDERING", 9},
      {"IFCSURFACESTYLE", 3},
      {"IFCPRESENTATIONSTYLEASSIGNMENT", 1},
      {"IFCSTYLEDITEM", 3},
      {"IFCMATERIALLAYER", 7},
      {"IFCMATERIALLAYERSET", 3},
      {"IFCRECTANGLEPROFILEDEF", 5},
      {"IFCMATERIALPROFILE", 6},
      {"IFCMATERIALPROFILESET", 4},
      {"IFCMATERIALPROFILESETUSAGE", 3},
      {"IFCMATERIALLAYERSETUSAGE", 5},
      {"IFCRELASSOCIATESMATERIAL", 6},
      {"IFCSHAPEREPRESENTATION", 4},
      {"IFCPRODUCTDEFINITIONSHAPE", 3},
      {"IFCREPRESENTATIONMAP", 2},
      {"IFCMAPPEDITEM", 2},
      {"IFCCARTESIANTRANSFORMATIONOPERATOR3D", 5},
      {"IFCCARTESIANPOINTLIST3D", 1},
      {"IFCTRIANGULATEDFACESET", 5},
      {"IFCEXTRUDEDAREASOLID", 4},
      {"IFCREVOLVEDAREASOLID", 4},
      {"IFCFIXEDREFERENCESWEPTAREASOLID", 6},
      {"IFCBOOLEANRESULT", 3},
      {"IFCPOLYLOOP", 1},
      {"IFCFACEBOUND", 2},
      {"IFCFACE", 1},
      {"IFCCLOSEDSHELL", 1},
      {"IFCFACETEDBREP", 1},
      {"IFCPOLYLINE", 1},
      {"IFCARBITRARYCLOSEDPROFILEDEF", 3},
      {"IFCCIRCLEPROFILEDEF", 4},
      {"IFCOPENINGELEMENT", 9},
      {"IFCRELVOIDSELEMENT", 6},
      {"IFCRELFILLSELEMENT", 6},
      {"IFCPROPERTYSINGLEVALUE", 4},
      {"IFCPROPERTYSET", 5},
      {"IFCRELDEFINESBYPROPERTIES", 6},
      {"IFCRELCONTAINEDINSPATIALSTRUCTURE", 6},
      {"IFCGRIDAXIS", 3},
      {"IFCGRID", 11},
  };
  return table;
}

// What every written file must be, whatever the model: each line refers
// only to lines before it, has its class's IFC4 attribute count, holds no
// non-finite number, and the GlobalIds are 22 characters and unique.
// A NaN or infinity written as a value: "(nan", ",-INF" and the like, in any case.
bool holds_non_finite_number(const std::string& text) {
  // Folds ASCII letters by hand, so the result depends neither on the locale nor on the sign of
  // char, and bytes of UTF-8 text pass through unchanged.
  const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A value can start only after an opening parenthesis or a comma. Quotes are not parsed, so a
    // text in a test model must not have nan or inf directly after one of these two characters, or
    // it counts as a number.
    if (text[i] != '(' && text[i] != ',') continue;
    std::size_t at = i + 1;
    if (at < text.size() && text[at] == '-') ++at;
    for (std::string_view word : {"nan", "inf"}) {
      // The word would run past the end of the text, so comparing it would read out of bounds.
      if (at + word.size() > text.size()) continue;
      bool same = true;
      for (std::size_t k = 0; k < word.size(); ++k) same = same && lower(text[at + k]) == word[k];
      if (same) return true;
    }
  }
  return false;
}

// The ASSERT lines leave only this function, not the test that called it, so a test goes on to its
// own checks even after the frame was found broken.
void expect_sound_file(const std::string& text) {
  ASSERT_TRUE(text.starts_with("ISO-10303-21;\nHEADER;\n"));
  ASSERT_TRUE(text.ends_with("ENDSEC;\nEND-ISO-10303-21;\n"));
  EXPECT_FALSE(holds_non_finite_number(text));
  const std::vector<Line> lines = data_lines(text);
  ASSERT_FALSE(lines.empty());
  std::set<std::string> guids;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    // Ids run from 1 without gaps, so the line with id n is lines[n - 1].
    // SolidsSitAtTheOriginOfTheirPlacement relies on this when it follows a reference.
    EXPECT_EQ(l.id, i + 1) << l.text;
    for (const std::uint64_t r : l.references) EXPECT_LT(r, l.id) << l.text;
    // Zero stands for a class found in neither table. The product table is asked first, and the
    // local table supplies the remaining classes.
    std::size_t arity = 0;
    if (const auto product = ifc4_product_class(l.cls))
      arity = product->attributes;
    else if (const auto at = ifc4_arity().find(l.cls); at != ifc4_arity().end())
      arity = at->second;
    EXPECT_NE(arity, 0u) << "class without a known IFC4 attribute count: " << l.text;
    EXPECT_EQ(l.attributes.size(), arity) << l.text;
    if (!step_test::has_global_id(l.cls)) continue;
    // The attribute still has its quotes, hence 24 characters for a 22-character GlobalId. The set
    // covers the whole file, so a relation that shares an id with an element fails as well.
    const std::string& guid = l.attributes.front();
    EXPECT_TRUE(guid.size() == 24 && guid.front() == '\'' && guid.back() == '\'') << l.text;
    EXPECT_TRUE(guids.insert(guid).second) << "GlobalId twice: " << l.text;
  }
}

TEST(StepWriterCheck, NonFiniteValuesAreSeenInAnyCaseAndSign) {
  EXPECT_TRUE(holds_non_finite_number("#1=IFCCARTESIANPOINT((1.,-INF,0.));"));
  EXPECT_TRUE(holds_non_finite_number("#1=IFCCARTESIANPOINT((nan,0.,0.));"));
  // The word follows a quote here, not a parenthesis or a comma, so an element name that begins
  // with inf is no number.
  EXPECT_FALSE(holds_non_finite_number("#1=IFCWALL('x',$,'inf wall',(1.,2.));"));
}

// Keeps file order, which lets tests index storeys and point lists by the order in which they were
// written. The comparison is exact, so the class must be given in upper case even where the model
// spelled it IfcWall.
std::vector<Line> of_class(const std::vector<Line>& lines, std::string_view cls) {
  std::vector<Line> out;
  for (const Line& l : lines)
    if (l.cls == cls) out.push_back(l);
  return out;
}

BuildingElement element(std::string cls, std::string name, std::int64_t id) {
  BuildingElement e;
  e.ifc_type = std::move(cls);
  e.name = std::move(name);
  // ElementId is the one place where the id enters the model, and the GlobalId tests expect
  // ifc_element_guid of that same number. Two elements of one model therefore need different ids,
  // or the uniqueness check fails.
  e.property_set = PropertySet{"Pset_RevitElement", {{"ElementId", IntegerValue{id}}}};
  return e;
}

// A level as the building model holds it: an element of the storey class whose elevation is a
// property in feet. No storey list is filled in, so the writer has to find the levels among the
// entities.
BuildingElement storey_element(std::string name, std::int64_t id, double elevation_feet) {
  BuildingElement e = element("IFCBUILDINGSTOREY", std::move(name), id);
  e.property_set->properties.push_back({"LevelElevationFeet", RealValue{elevation_feet}});
  return e;
}

// Needs an element that already has its property set, as element() makes it, because the optional
// is dereferenced unchecked. Call it before the element is pushed into the model: push_back stores
// a copy, and later changes to the local variable don't reach it.
void on_level(BuildingElement& e, std::string level, double elevation_feet) {
  e.property_set->properties.push_back({"Level", TextValue{std::move(level)}});
  e.property_set->properties.push_back({"LevelElevationFeet", RealValue{elevation_feet}});
}

// Without a given time the file is stamped with second 0, so the text does not depend on when the
// test runs. The empty-model test expects exactly that stamp, 1970-01-01T00:00:00.
StepFileText write(const IfcModel& model, StepWriteOptions options = {}) {
  if (!options.created_seconds) options.created_seconds = 0;
  return write_ifc_step(model, options);
}

TEST(StepWriter, EmptyModelHasTheFrameAndOneDefaultStorey) {
  const StepFileText file = write(IfcModel{});
  expect_sound_file(file.text);
  EXPECT_NE(file.text.find("FILE_NAME('Untitled.ifc','1970-01-01T00:00:00',('Quelmar'),"),
            std::string::npos);
  EXPECT_NE(file.text.find("FILE_SCHEMA(('IFC4'));\nENDSEC;\n/* "), std::string::npos);
  const auto lines = data_lines(file.text);
  // This exact count covers the whole fixed frame, default storey included. A line added to or
  // taken from that frame changes it, and may also move the ids #11 to #14 that the solid
  // placement test names.
  EXPECT_EQ(lines.size(), 25u);
  const auto storeys = of_class(lines, "IFCBUILDINGSTOREY");
  ASSERT_EQ(storeys.size(), 1u);
  EXPECT_EQ(storeys[0].attributes[2], "'Level 1'");
  EXPECT_EQ(storeys[0].attributes[9], "0.0");
  // Equality with a fresh report means that no counter was raised: falling back to a default
  // storey is not reported as a loss.
  EXPECT_EQ(file.report, StepWriteReport{});
}

TEST(StepWriter, TimestampsAreUtcCalendarTimes) {
  struct Case {
    std::uint64_t seconds;
    const char* stamp;
  };
  // The last second of a day, a leap day in a century year that has one, and the start of 2100.
  // For the second, 951782400 / 86400 is day 11016; 2000 begins at day 10957, and 59 days later it
  // is 29 February.
  for (const Case c :
       {Case{86399, "'1970-01-01T23:59:59'"}, Case{951782400, "'2000-02-29T00:00:00'"},
        Case{4102444800, "'2100-01-01T00:00:00'"}}) {
    StepWriteOptions options;
    options.created_seconds = c.seconds;
    EXPECT_NE(write_ifc_step(IfcModel{}, options).text.find(c.stamp), std::string::npos) << c.stamp;
  }
}

// The building model keeps one storey element per level; the file must
// have one IfcBuildingStorey per level (not one "Level 1"), never write the
// storey elements as products, and put every element in its level's storey.
TEST(StepWriter, StoreysComeFromTheLevelsAndHoldTheirElements) {
  // The slab of the upper level is pushed before the wall of the lower one, so a writer that
  // handed out storeys by element order would fail the checks below.
  IfcModel model;
  model.entities.push_back(Project{});
  model.entities.push_back(storey_element("Ground", 311, 0));
  model.entities.push_back(storey_element("Roof", 694, 10));
  BuildingElement low = element("IFCWALL", "Low wall", 1001);
  on_level(low, "Ground", 0);
  BuildingElement high = element("IfcSlab", "Roof slab", 1002);
  on_level(high, "Roof", 10);
  BuildingElement loose = element("IFCBEAM", "No level", 1003);
  model.entities.push_back(high);
  model.entities.push_back(low);
  model.entities.push_back(loose);

  const StepFileText file = write(model, {.document_key = 42});
  expect_sound_file(file.text);
  const auto lines = data_lines(file.text);
  const auto storeys = of_class(lines, "IFCBUILDINGSTOREY");
  ASSERT_EQ(storeys.size(), 2u);
  EXPECT_EQ(storeys[0].attributes[2], "'Ground'");
  EXPECT_EQ(storeys[1].attributes[2], "'Roof'");
  EXPECT_EQ(storeys[1].attributes[9], "3048.0");  // 10 ft in the declared millimetres
  EXPECT_EQ(storeys[0].attributes[0], "'" + ifc_element_guid(42, 311) + "'");
  // The storey takes its GlobalId from the level's own element id, here 694 under document key 42,
  // and not from its position among the storeys.
  EXPECT_EQ(storeys[1].attributes[0], "'" + ifc_element_guid(42, 694) + "'");
  EXPECT_EQ(of_class(lines, "IFCWALL").size(), 1u);
  EXPECT_EQ(of_class(lines, "IFCSLAB").size(), 1u);
  // Guards two fallbacks at once: a storey element written as a generic product, and the
  // mixed-case IfcSlab not being recognised as a slab.
  EXPECT_EQ(of_class(lines, "IFCBUILDINGELEMENTPROXY").size(), 0u);

  const auto contained = of_class(lines, "IFCRELCONTAINEDINSPATIALSTRUCTURE");
  ASSERT_EQ(contained.size(), 2u);
  // Finds the storey reference of the first line of a class: attribute 4 of the relation is the
  // list of members, attribute 5 the structure that holds them. The id is searched with the comma
  // or parenthesis that follows it, so #5 is not found inside #51. An element in no relation gives
  // an empty string, which equals no storey reference.
  const auto member_of = [&](std::string_view cls) -> std::string {
    for (const Line& l : lines)
      if (l.cls == cls)
        for (const Line& c : contained)
          if (c.attributes[4].find("#" + std::to_string(l.id) + ",") != std::string::npos ||
              c.attributes[4].find("#" + std::to_string(l.id) + ")") != std::string::npos)
            return c.attributes[5];
    return "";
  };
  const std::string ground = "#" + std::to_string(storeys[0].id);
  const std::string roof = "#" + std::to_string(storeys[1].id);
  EXPECT_EQ(member_of("IFCWALL"), ground);
  EXPECT_EQ(member_of("IFCSLAB"), roof);
  EXPECT_EQ(member_of("IFCBEAM"), ground);  // no level: the first storey
}

TEST(StepWriter, ListedStoreysServeModelsWithoutStoreyElements) {
  IfcModel model;
  // The model has no storey elements here, so the list is the only source of storeys. Index 7 into
  // two entries must end at B, and since A stays empty there is one containment relation, not two.
  model.building_storeys = {{"A", 0}, {"B", 12}};
  BuildingElement e = element("IFCCOLUMN", "c", 5);
  e.edit_links().storey_index = 7;  // past the list: the last storey
  model.entities.push_back(e);
  const auto lines = data_lines(write(model).text);
  const auto storeys = of_class(lines, "IFCBUILDINGSTOREY");
  ASSERT_EQ(storeys.size(), 2u);
  const auto contained = of_class(lines, "IFCRELCONTAINEDINSPATIALSTRUCTURE");
  ASSERT_EQ(contained.size(), 1u);
  EXPECT_EQ(contained[0].attributes[5], "#" + std::to_string(storeys[1].id));
}

// One factor from the declared length unit: millimetres by default, the
// project's own unit when it names one, and property lengths follow it.
TEST(StepWriter, LengthsAreWrittenInTheDeclaredUnit) {
  struct Case {
    const char* unit_id;  // none: the default
    const char* declared;
    const char* x;  // 10 ft
  };
  // Ten feet are 3.048 m, so the same input must read 3048 under millimetres, 3.048 under metres
  // and 10 under feet. Feet are no SI unit and have to be declared as a conversion-based one.
  const Case cases[] = {
      {nullptr, "IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.)", "3048.000000"},
      {"autodesk.unit.unit:meters-1.0.1", "IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.)", "3.048000"},
      {"autodesk.unit.unit:feet-1.0.1", "IFCCONVERSIONBASEDUNIT(", "10.000000"},
  };
  for (const Case& c : cases) {
    IfcModel model;
    // Leaving the unit list empty, rather than adding an entry with an empty name, is what selects
    // the default unit.
    if (c.unit_id) model.units.push_back({c.unit_id, std::nullopt});
    BuildingElement e = element("IFCWALL", "w", 9);
    e.location_feet = Point3{10, 0, 0};
    // The same ten feet go in as a location and as a property. If the factor were applied in one
    // place only, one of the two searches below would fail.
    e.property_set->properties.push_back({"Width", LengthFeetValue{10}});
    model.entities.push_back(e);
    const std::string text = write(model).text;
    expect_sound_file(text);
    EXPECT_NE(text.find(c.declared), std::string::npos) << c.declared;
    EXPECT_NE(text.find(std::string("IFCCARTESIANPOINT((") + c.x + ",0.000000,0.000000))"),
              std::string::npos)
        << c.declared;
    EXPECT_NE(text.find(std::string("IFCLENGTHMEASURE(") + c.x + ")"), std::string::npos)
        << c.declared;
  }
}

// A located element's solid sits at the origin of its placement: the
// placement carries the location, the solid must not carry it again.
TEST(StepWriter, SolidsSitAtTheOriginOfTheirPlacement) {
  IfcModel model;
  BuildingElement e = element("IFCCOLUMN", "c", 9);
  e.location_feet = Point3{5, 6, 0};
  // A quarter turn sends the local x axis to (0,1,0), which is the direction searched for below.
  // With no turn the test could not tell a rotated placement from the world axes.
  e.rotation_radians = std::numbers::pi / 2;
  e.extrusion = Extrusion{1, 2, 3, std::nullopt};
  model.entities.push_back(e);
  const std::string text = write(model).text;
  expect_sound_file(text);
  const auto lines = data_lines(text);
  const auto solids = of_class(lines, "IFCEXTRUDEDAREASOLID");
  ASSERT_EQ(solids.size(), 1u);
  EXPECT_NE(text.find("IFCDIRECTION((0.000000,1.000000,0.))"), std::string::npos);
  // The solid's position is the world axis at the origin (#14 in every file
  // whose units take the default four lines).
  const auto axis = std::stoull(solids[0].attributes[1].substr(1));
  // Attribute 1 of the solid is its position; without the leading # it is an id, and id n sits at
  // lines[n - 1]. If the solid carried the location again, this line would name another point, and
  // readers would add (5,6,0) twice.
  EXPECT_EQ(lines[axis - 1].text,
            "#" + std::to_string(axis) + "=IFCAXIS2PLACEMENT3D(#11,#12,#13);");
  EXPECT_NE(text.find("IFCRECTANGLEPROFILEDEF(.AREA.,$,#"), std::string::npos);
  // The first two extrusion numbers are the sides of the profile: 1 ft and 2 ft give 304.8 and
  // 609.6 mm. The third, 3 ft, is the depth and does not belong to the profile.
  EXPECT_NE(text.find(",304.800000,609.600000)"), std::string::npos);
}

TEST(StepWriter, ElementClassesHaveTheirIfc4AttributeCounts) {
  IfcModel model;
  // The list mixes spellings and ends with a class IFC4 does not have and an empty one. Those last
  // two are the two proxies expected below. The ids grow with the list, from 100 to 107, to keep
  // GlobalIds distinct.
  for (const char* cls : {"IfcWall", "IFCDOOR", "IFCWINDOW", "IFCSPACE", "IFCREINFORCINGBAR",
                          "IFCFLOWTERMINAL", "IFCSOMETHINGUNKNOWN", ""})
    model.entities.push_back(element(cls, cls, 100 + model.entities.size()));
  const std::string text = write(model).text;
  expect_sound_file(text);  // checks every line's count
  const auto lines = data_lines(text);
  EXPECT_EQ(of_class(lines, "IFCWALL").size(), 1u);
  EXPECT_EQ(of_class(lines, "IFCDOOR")[0].attributes.size(), 13u);
  EXPECT_EQ(of_class(lines, "IFCBUILDINGELEMENTPROXY").size(), 2u);
  // Spaces are aggregated into their storey, never contained in it.
  const auto aggregates = of_class(lines, "IFCRELAGGREGATES");
  // Three relations link project to site, site to building and building to storey; the fourth
  // links the storey to its space. Containing the space instead would leave three.
  EXPECT_EQ(aggregates.size(), 4u);
}

TEST(StepWriter, GlobalIdsAreStableAndBelongToTheDocument) {
  IfcModel model;
  model.project_name = "House";
  model.entities.push_back(storey_element("L1", 77, 0));
  BuildingElement wall = element("IFCWALL", "w", 500);
  wall.extrusion = Extrusion{1, 1, 1, std::nullopt};
  model.entities.push_back(wall);
  BuildingElement door = element("IFCDOOR", "d", 501);
  // The wall is entity 1, after the storey at 0. A door that has a host is expected to bring one
  // opening element, so the ids of openings and their relations are compared as well.
  door.edit_links().host_element_index = 1;
  door.extrusion = Extrusion{1, 1, 1, std::nullopt};
  model.entities.push_back(door);
  // Has neither a name nor a property set, so there is no ElementId to derive a GlobalId from. Its
  // id must still be the same in both exports and differ under another document key.
  BuildingElement nameless;
  nameless.ifc_type = "IFCBEAM";
  model.entities.push_back(nameless);

  const std::string a = write(model, {.document_key = 1, .created_seconds = 5}).text;
  const std::string b = write(model, {.document_key = 1, .created_seconds = 999}).text;
  const std::string other = write(model, {.document_key = 2}).text;
  expect_sound_file(a);
  const auto guids = [](const std::string& text) {
    return step_test::global_ids(data_lines(text));
  };
  EXPECT_EQ(guids(a), guids(b));
  // No id of the first document may appear in the second, and that includes the frame and the
  // relations, not just the elements. An id derived without the document key would show up here.
  const auto theirs = guids(other);
  for (const std::string& g : guids(a))
    EXPECT_EQ(std::count(theirs.begin(), theirs.end(), g), 0) << g;
  EXPECT_NE(a.find("'" + ifc_element_guid(1, 500) + "'"), std::string::npos);
  EXPECT_EQ(of_class(data_lines(a), "IFCOPENINGELEMENT").size(), 1u);
  // Without a key the project name is the key.
  EXPECT_EQ(guids(write(model).text),
            guids(write(model, {.document_key = ifc_document_key_of("House")}).text));
}

TEST(StepWriter, HostileTextsStayInsideTheirQuotes) {
  IfcModel model;
  // Holds a quote, a backslash, a control character and a character beyond 16 bits. In the file
  // the first two are doubled, the control character becomes a two-digit escape, and the last an
  // eight-digit one, 0001F600.
  model.project_name = "O'Brien \\ \x01 \xF0\x9F\x98\x80";
  // The description goes into a STEP comment, where a star followed by a slash would end the
  // comment early and turn the rest into data. The slash is therefore expected as its hex code 2F,
  // and the line break as 0A.
  model.description = "ends */ here\nand goes on";
  BuildingElement e = element("IFCWALL", "it's \\ a\tname", 1);
  e.property_set->properties.push_back({"Note", TextValue{"line\nbreak 'q'"}});
  model.entities.push_back(e);
  const std::string text = write(model).text;
  expect_sound_file(text);
  EXPECT_NE(text.find("FILE_NAME('O''Brien \\\\ \\X\\01 \\X4\\0001F600\\X0\\.ifc'"),
            std::string::npos);
  EXPECT_NE(text.find("/* ends *\\X\\2F here\\X\\0Aand goes on */\n"), std::string::npos);
  EXPECT_NE(text.find("'it''s \\\\ a\\X\\09name'"), std::string::npos);
  EXPECT_NE(text.find("IFCTEXT('line\\X\\0Abreak ''q''')"), std::string::npos);
}

// A storey nothing stands on is still a storey, and an element without any
// geometry is still an element of its storey: neither may leave a relation
// with an empty list (IFC wants at least one member) or a body that is not
// there.
TEST(StepWriter, EmptyStoreysAndElementsWithoutGeometryStayInTheFile) {
  IfcModel model;
  model.entities.push_back(Project{});
  model.entities.push_back(storey_element("Ground", 311, 0));
  model.entities.push_back(storey_element("Middle", 312, 10));
  model.entities.push_back(storey_element("Top", 313, 20));
  BuildingElement box = element("IFCWALL", "box", 1001);
  on_level(box, "Ground", 0);
  box.location_feet = Point3{0, 0, 0};
  box.extrusion = Extrusion{1, 1, 1, std::nullopt};
  BuildingElement bare = element("IFCCOLUMN", "bare", 1002);
  on_level(bare, "Top", 20);
  model.entities.push_back(box);
  model.entities.push_back(bare);

  const StepFileText file = write(model);
  expect_sound_file(file.text);
  const auto lines = data_lines(file.text);
  for (const Line& l : lines)
    for (const std::string& a : l.attributes) EXPECT_NE(a, "()") << l.text;
  const auto storeys = of_class(lines, "IFCBUILDINGSTOREY");
  ASSERT_EQ(storeys.size(), 3u);
  const auto columns = of_class(lines, "IFCCOLUMN");
  ASSERT_EQ(columns.size(), 1u);
  EXPECT_EQ(columns[0].attributes[6], "$");
  std::map<std::string, std::string> storey_of;  // storey reference -> its elements
  for (const Line& c : of_class(lines, "IFCRELCONTAINEDINSPATIALSTRUCTURE"))
    storey_of[c.attributes[5]] = c.attributes[4];
  // The size is checked before the lookups below, because operator[] on a map inserts a missing
  // key and would change the count. Ground and Top hold elements; Middle must have no relation at
  // all.
  EXPECT_EQ(storey_of.size(), 2u);
  EXPECT_FALSE(storey_of.contains("#" + std::to_string(storeys[1].id)));
  EXPECT_EQ(storey_of["#" + std::to_string(storeys[2].id)],
            "(#" + std::to_string(columns[0].id) + ")");
  EXPECT_EQ(file.report, StepWriteReport{});
}

// Each turn wraps the shape so far as the first operand and adds a fresh unit box as the second,
// so the tree grows down one side. Depth 0 is the plain box, and depth 10000 has 10000 differences
// nested in each other. The loop builds it without recursion.
SolidShape nested_difference(std::size_t depth) {
  SolidShape shape{ExtrudedArea{Extrusion{1, 1, 1, std::nullopt}}};
  for (std::size_t i = 0; i < depth; ++i)
    shape =
        SolidShape{BooleanResult{IfcBooleanOp::Difference, SolidOperand(std::move(shape)),
                                 SolidOperand(SolidShape{ExtrudedArea{Extrusion{1, 1, 1, {}}}})}};
  return shape;
}

// Damaged geometry is left out and counted; the file stays sound.
TEST(StepWriter, UnsoundGeometryIsLeftOutAndCounted) {
  // The counter is a pointer to a member of the report, so each case names the field that its
  // damage must raise and one loop can check them all.
  struct Case {
    const char* what;
    BuildingElement element;
    std::size_t StepWriteReport::*counter;
  };
  std::vector<Case> cases;
  {
    BuildingElement e = element("IFCWALL", "nan location", 1);
    e.location_feet = Point3{kNaN, 0, 0};
    e.extrusion = Extrusion{1, 1, 1, std::nullopt};
    cases.push_back({"nan location", e, &StepWriteReport::non_finite_left_out});
  }
  {
    BuildingElement e = element("IFCWALL", "infinite brep", 2);
    e.edit_links().solid_shape = SolidShape{
        FacetedBrep{{{0, 0, 0}, {1, 0, 0}, {0, INFINITY, 0}, {0, 0, 1}}, {{0, 1, 2}, {0, 1, 3}}}};
    cases.push_back({"infinite vertex", e, &StepWriteReport::non_finite_left_out});
  }
  {
    BuildingElement e = element("IFCWALL", "deep", 3);
    e.edit_links().solid_shape = nested_difference(10000);
    cases.push_back({"10000-deep boolean", e, &StepWriteReport::deep_solids_refused});
  }
  {
    BuildingElement e = element("IFCSLAB", "flat outline", 4);
    // Without the repeated points just (0,0) and (1,0) remain, a line with no area. That is a
    // degenerate shape, unlike the square in the next test, which survives the same clean-up.
    e.extrusion =
        Extrusion{0, 0, 1, ArbitraryClosedProfile{{{0, 0}, {0, 0}, {1, 0}, {1, 0}, {0, 0}}}};
    cases.push_back({"zero-length edges", e, &StepWriteReport::degenerate_shapes});
  }
  {
    BuildingElement e = element("IFCSLAB", "zero box", 5);
    e.extrusion = Extrusion{0, 1, 1, std::nullopt};
    cases.push_back({"zero width", e, &StepWriteReport::degenerate_shapes});
  }
  for (const Case& c : cases) {
    IfcModel model;
    model.entities.push_back(c.element);
    const StepFileText file = write(model);
    expect_sound_file(file.text);
    // At least one, not exactly one: a single damaged element may be counted more than once. The
    // soundness check before it shows that the bad values did not reach the text.
    EXPECT_GE(file.report.*c.counter, 1u) << c.what;
  }
}

TEST(StepWriter, ZeroLengthEdgesAreDroppedFromAnOutline) {
  IfcModel model;
  BuildingElement e = element("IFCSLAB", "square", 4);
  e.extrusion = Extrusion{
      0, 0, 1, ArbitraryClosedProfile{{{0, 0}, {0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}}}};
  model.entities.push_back(e);
  const StepFileText file = write(model);
  expect_sound_file(file.text);
  const auto lines = data_lines(file.text);
  const auto polylines = of_class(lines, "IFCPOLYLINE");
  ASSERT_EQ(polylines.size(), 1u);
  // Seven points go in and four distinct corners stay; the fifth reference repeats the first
  // corner to close the line. The report must stay at zero, as dropping a repeated point loses no
  // geometry.
  EXPECT_EQ(polylines[0].references.size(), 5u);  // four corners, closed
  EXPECT_EQ(file.report, StepWriteReport{});
}

TEST(StepWriter, ExportMeshesReplaceTheModelGeometry) {
  IfcModel model;
  BuildingElement a = element("IFCWALL", "a", 1);
  a.location_feet = Point3{3, 3, 3};  // ignored: the meshes are placed in model space
  a.extrusion = Extrusion{1, 1, 1, std::nullopt};
  BuildingElement b = element("IFCWALL", "b", 2);
  BuildingElement c = element("IFCWALL", "only an extrusion", 3);
  c.extrusion = Extrusion{1, 1, 1, std::nullopt};
  model.entities = {a, b, c};
  // Overrides are keyed by the element's index in entities and list pairs of mesh index and
  // placement. Elements 0 and 1 both use mesh 0, so the mesh is written once and mapped twice,
  // while element 2 has no entry.
  IfcExportGeometry geometry;
  geometry.meshes.push_back(
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {kNaN, 0, 0}}, {{0, 1, 2}, {0, 1, 3}, {0, 1, 9}}});
  const Placement12 identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  Placement12 moved = identity;
  // The first nine numbers are the axes and the last three the translation, so index 9 moves the
  // instance 10 ft along x. A pure move still shares the mesh.
  moved[9] = 10;
  geometry.overrides[0] = {{0, identity}, {7, identity}};  // mesh 7 does not exist
  geometry.overrides[1] = {{0, moved}};
  const StepFileText file = write(model, {.geometry = &geometry});
  expect_sound_file(file.text);
  const auto lines = data_lines(file.text);
  EXPECT_EQ(of_class(lines, "IFCREPRESENTATIONMAP").size(), 1u);  // the mesh written once
  EXPECT_EQ(of_class(lines, "IFCMAPPEDITEM").size(), 2u);
  const auto faces = of_class(lines, "IFCTRIANGULATEDFACESET");
  ASSERT_EQ(faces.size(), 1u);
  // Of the three triangles one uses the NaN vertex 3 and one the corner 9 that is not there. The
  // remaining 0,1,2 is written as 1,2,3, since IFC counts points from 1.
  EXPECT_EQ(faces[0].attributes[3], "((1,2,3))");  // the NaN vertex and the bad corner dropped
  EXPECT_EQ(of_class(lines, "IFCCARTESIANPOINTLIST3D")[0].attributes[0],
            "((0.00000,0.00000,0.00000),(304.80000,0.00000,0.00000),(0.00000,304.80000,0.00000))");
  EXPECT_EQ(file.report.mesh_instances_skipped, 1u);
  EXPECT_EQ(file.report.non_finite_left_out, 1u);
  // With meshes given, an element that has only its extrusion box gets no
  // body, and one without any geometry is written with "$".
  for (const Line& l : of_class(lines, "IFCWALL"))
    if (l.attributes[2] == "'only an extrusion'") {
      EXPECT_EQ(l.attributes[6], "$");
    }
}

// Readers take a mapped item's axes as directions, so a scaled or mirrored
// placement would lose its scale or its mirror: such an instance is written
// into a mesh of its own, placed already; a turn alone shares the mesh.
TEST(StepWriter, OnlyTurnedAndMovedInstancesShareTheirMesh) {
  IfcModel model;
  model.entities = {element("IFCWALL", "w", 1)};
  IfcExportGeometry geometry;
  geometry.meshes.push_back({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}});
  const Placement12 turned{0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0};
  const Placement12 scaled{2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  const Placement12 mirrored{-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // All three instances use the one mesh. The turned one keeps the shared copy, and the other two
  // get their own with the placement worked into the points: x = 1 ft becomes 609.6 mm when
  // doubled and -304.8 mm when mirrored.
  geometry.overrides[0] = {{0, turned}, {0, scaled}, {0, mirrored}};
  const StepFileText file = write(model, {.geometry = &geometry});
  expect_sound_file(file.text);
  const auto lines = data_lines(file.text);
  EXPECT_EQ(of_class(lines, "IFCREPRESENTATIONMAP").size(), 3u);  // shared, scaled, mirrored
  EXPECT_EQ(of_class(lines, "IFCMAPPEDITEM").size(), 3u);
  const auto lists = of_class(lines, "IFCCARTESIANPOINTLIST3D");
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_NE(lists[1].attributes[0].find("(609.60000,0.00000,0.00000)"), std::string::npos);
  EXPECT_NE(lists[2].attributes[0].find("(-304.80000,0.00000,0.00000)"), std::string::npos);
}

// IFC4 wants a grid's U and V axes both: the axes are split by direction.
TEST(StepWriter, GridAxesAreSplitByDirection) {
  StepWriteOptions options;
  options.grid_axes = {{"A", {0, 0}, {0, 30}},
                       {"B", {20, 0}, {20.5, 30}},  // nearly parallel to A
                       {"1", {-5, 0}, {25, 0}},
                       {"2", {-5, 10}, {25, 10}},
                       {"x", {1, 1}, {1, 1}}};  // no length: left out
  const StepFileText file = write(IfcModel{}, options);
  expect_sound_file(file.text);
  const auto lines = data_lines(file.text);
  const auto grids = of_class(lines, "IFCGRID");
  ASSERT_EQ(grids.size(), 1u);
  // Attributes 7 and 8 are the U and V axis lists, and counting # counts their references. B leans
  // by 0.5 in 30, about one degree, and must still join A, so directions are compared with a
  // tolerance.
  EXPECT_EQ(std::count(grids[0].attributes[7].begin(), grids[0].attributes[7].end(), '#'), 2);
  EXPECT_EQ(std::count(grids[0].attributes[8].begin(), grids[0].attributes[8].end(), '#'), 2);
  EXPECT_EQ(of_class(lines, "IFCGRIDAXIS").size(), 4u);
  // The axis of no length raises the same counter as a non-finite one, although its coordinates
  // are finite.
  EXPECT_EQ(file.report.non_finite_left_out, 1u);

  // All one way: no valid IfcGrid, so none, and counted.
  options.grid_axes = {{"A", {0, 0}, {0, 30}}, {"B", {20, 0}, {20, 30}}};
  const StepFileText one_way = write(IfcModel{}, options);
  expect_sound_file(one_way.text);
  EXPECT_TRUE(of_class(data_lines(one_way.text), "IFCGRID").empty());
  EXPECT_EQ(one_way.report.grids_left_out, 1u);
}

TEST(StepWriter, PropertyValuesAreTypedInTheDeclaredUnits) {
  const StepUnits units = step_units({});
  struct Case {
    PropertyValue value;
    std::optional<std::string> text;
  };
  // Lengths follow the millimetres of the default units, but one square foot is written as
  // 0.092903, in square metres, and one pound as 0.453592 kilograms. A NaN or infinite value gives
  // no text at all, so a caller has to handle the empty optional.
  const Case cases[] = {
      {TextValue{"O'Brien"}, "IFCTEXT('O''Brien')"},
      {TextValue{"\xC3\xA9"}, "IFCTEXT('\\X2\\00E9\\X0\\')"},
      {IntegerValue{-3}, "IFCINTEGER(-3)"},
      {BooleanValue{true}, "IFCBOOLEAN(.T.)"},
      {LengthFeetValue{10}, "IFCLENGTHMEASURE(3048.000000)"},
      {AreaSquareFeetValue{1}, "IFCAREAMEASURE(0.092903)"},
      {CountValue{3}, "IFCCOUNTMEASURE(3)"},
      {MassPoundsValue{1}, "IFCMASSMEASURE(0.453592)"},
      {RealValue{kNaN}, std::nullopt},
      {LengthFeetValue{INFINITY}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ifc_property_value_text(c.value, units), c.text);
}

TEST(StepWriter, MaterialsLayersAndClassificationsAreWritten) {
  IfcModel model;
  // The lowest byte of the colour is red. The two constants combine to 0xFFFF8000, so red is 00,
  // green is 80 and blue is FF; 128 / 255 gives the 0.501961 searched for at the end.
  model.materials = {{"Brick", 0xFF80'0000u | 0x00FF8000u, std::nullopt}, {"Glass", {}, 0.5}};
  // The second layer names material 7, while the model has two materials. The layer must still be
  // written, which is why two layers are expected.
  model.material_layer_sets = {{"Wall 200", {{0, 0.5, "Core"}, {7, 0.1, {}}}, {}}};
  model.material_profile_sets = {{"Beam", {{1, "W10", {}}}, {}}};
  model.classifications = {{OmniClass{}, "2.0", {{"23-13", "Walls"}, {"23-14", {}}}}};
  BuildingElement wall = element("IFCWALL", "w", 1);
  wall.edit_links().material_layer_set_index = 0;
  // The wall has a layer set and a single material. The layer set wins: with a relation for the
  // material too, or with the wall in the group of the windows, it would be associated twice.
  wall.edit_links().material_index = 1;
  BuildingElement beam = element("IFCBEAM", "b", 2);
  beam.edit_links().material_profile_set_index = 0;
  BuildingElement glass1 = element("IFCWINDOW", "g1", 3);
  glass1.edit_links().material_index = 1;
  BuildingElement glass2 = element("IFCWINDOW", "g2", 4);
  glass2.edit_links().material_index = 1;
  model.entities = {wall, beam, glass1, glass2};
  const std::string text = write(model).text;
  expect_sound_file(text);
  const auto lines = data_lines(text);
  EXPECT_EQ(of_class(lines, "IFCMATERIALLAYER").size(), 2u);
  EXPECT_EQ(of_class(lines, "IFCMATERIALLAYERSETUSAGE").size(), 1u);
  EXPECT_EQ(of_class(lines, "IFCMATERIALPROFILESETUSAGE").size(), 1u);
  // The wall's layer set usage and the beam's profile set usage take one relation each, and the
  // two windows share the third because they have the same material.
  EXPECT_EQ(of_class(lines, "IFCRELASSOCIATESMATERIAL").size(), 3u);  // two usages, one group
  // One relation for each classification item, including 23-14, which has no title.
  EXPECT_EQ(of_class(lines, "IFCRELASSOCIATESCLASSIFICATION").size(), 2u);
  EXPECT_NE(text.find("IFCCOLOURRGB($,0.000000,0.501961,1.000000)"), std::string::npos);
}

}  // namespace
}  // namespace quelmar
