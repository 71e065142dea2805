/*
 * Checks the exported IFC text and the edited building model against one small house built in
 * memory. Each test changes a fresh copy of that house, either writes it and counts STEP lines by
 * class or looks through the entities of edited_building_model, and compares with what the house
 * started from. The time stamp is fixed at 0 in each write, so the texts do not depend on the
 * clock.
 */
#include "src/export/ifc/model_ifc_file.hpp"

#include <algorithm>
#include <map>
#include <string_view>

#include <gtest/gtest.h>

#include "quelmar/ifc/ifc_class_text.hpp"
#include "quelmar/ifc/step_writer/ifc_guid.hpp"
#include "quelmar/ifc/step_writer/step_lines_test_support.hpp"
#include "src/export/ifc/edited_building_model.hpp"
#include "src/export/ifc/ifc_export_identity.hpp"

namespace dorvek {
namespace {

using quelmar::step_test::data_lines;
using quelmar::step_test::Line;

// The id goes in twice, as the text of type_guid and as the ElementId property. Level holds the
// level's name, not its id, which is what the test of a moved wall later looks up.
quelmar::BuildingElement read_element(std::string cls, std::string name, std::int64_t id,
                                      std::string level = "Ground") {
  quelmar::BuildingElement e;
  e.ifc_type = std::move(cls);
  e.name = std::move(name);
  e.type_guid = std::to_string(id);
  e.property_set = quelmar::PropertySet{"Pset_RevitElement",
                                        {{"ElementId", quelmar::IntegerValue{id}},
                                         {"Level", quelmar::TextValue{std::move(level)}},
                                         {"Fire rating", quelmar::TextValue{"EI 60"}}}};
  return e;
}

quelmar::BuildingElement read_storey(std::string name, std::int64_t id, double elevation) {
  // Built as an element first, then its property list is replaced: Level and Fire rating go, the
  // elevation comes in, and the set keeps its name.
  quelmar::BuildingElement e = read_element("IFCBUILDINGSTOREY", std::move(name), id);
  e.property_set->properties = {{"ElementId", quelmar::IntegerValue{id}},
                                {"LevelElevationFeet", quelmar::RealValue{elevation}}};
  return e;
}

// A project as opened: two levels (storey entities in the building model,
// not elements of the editor model), two walls the editor draws, and a door
// the editor's categories do not list.
Model opened_project() {
  Model m;
  m.name = "House.rvt";
  auto ifc = std::make_shared<quelmar::IfcModel>();
  ifc->project_name = "House";
  // The ids tie the two models together: 311 and 694 come back in m.levels, 10 and 20 in
  // m.elements. The door's 30 has no partner there, so it can reach the file only through this
  // list.
  ifc->entities = {quelmar::Project{},
                   read_storey("Ground", 311, 0),
                   read_storey("First", 694, 10),
                   read_element("IFCWALL", "Wall A", 10),
                   read_element("IFCWALL", "Wall B", 20, "First"),
                   read_element("IFCDOOR", "Door", 30)};
  m.ifc = ifc;
  m.levels = {{311, "Ground", 0}, {694, "First", 10}};
  m.catalog.meshes.push_back(Mesh{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {}});
  Element a{10, {MeshPlacement{0, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}}};
  a.ifc = "IFCWALL";
  a.name = "Wall A";
  a.level = 311;
  // Copying the first wall copies its placement too, so both walls draw mesh 0. That is why two
  // walls are expected to give a single face set.
  Element b = a;
  b.id = 20;
  b.name = "Wall B";
  b.level = 694;
  m.elements = {{10, a}, {20, b}};
  return m;
}

// Keys are the class and the name as STEP writes it, quotes included, such as IFCWALL 'Wall A';
// the ids keep their quotes as well. Relationships are skipped, and of two entities with the same
// class and name the later one wins.
std::map<std::string, std::string> guid_by_name(const std::vector<Line>& lines) {
  std::map<std::string, std::string> out;
  for (const Line& l : lines)
    if (quelmar::step_test::has_global_id(l.cls) && l.attributes.size() > 2 &&
        !l.cls.starts_with("IFCREL"))
      out[l.cls + " " + l.attributes[2]] = l.attributes[0];
  return out;
}

std::size_t count(const std::vector<Line>& lines, std::string_view cls) {
  return std::count_if(lines.begin(), lines.end(), [&](const Line& l) { return l.cls == cls; });
}

TEST(ModelIfcFile, BothRoadsWriteTheLevelsAsStoreysAndKeepUntouchedGlobalIds) {
  const Model unchanged = opened_project();
  Model edited = opened_project();
  // The removal takes both steps: the id is marked as suppressed, and the element leaves the
  // editor's map.
  edited.suppressed.insert(20);  // the edit: Wall B removed
  edited.elements.erase(20);

  const auto before = data_lines(write_model_ifc(unchanged, 0));
  const auto after = data_lines(write_model_ifc(edited, 0));
  for (const auto* lines : {&before, &after}) {
    EXPECT_EQ(count(*lines, "IFCBUILDINGSTOREY"), 2u);
    EXPECT_EQ(count(*lines, "IFCDOOR"), 1u);  // the editor does not list it: still written
    EXPECT_EQ(count(*lines, "IFCBUILDINGELEMENTPROXY"), 0u);
    EXPECT_EQ(count(*lines, "IFCTRIANGULATEDFACESET"), 1u);  // the editor's mesh, once
  }
  EXPECT_EQ(count(before, "IFCWALL"), 2u);
  EXPECT_EQ(count(after, "IFCWALL"), 1u);

  const auto ids_before = guid_by_name(before);
  const auto ids_after = guid_by_name(after);
  // The key comes out as that of "House", without the .rvt of the model's name. Below, ids are
  // worked out from this key and an element id alone, so removing Wall B must not shift the
  // others.
  const std::uint64_t key = ifc_export_identity(unchanged).identity_hash;
  EXPECT_EQ(key, quelmar::ifc_document_key_of("House"));
  for (const char* what :
       {"IFCWALL 'Wall A'", "IFCDOOR 'Door'", "IFCBUILDINGSTOREY 'Ground'",
        "IFCBUILDINGSTOREY 'First'", "IFCPROJECT 'House'", "IFCSITE 'Default Site'"}) {
    ASSERT_TRUE(ids_before.contains(what)) << what;
    EXPECT_EQ(ids_before.at(what), ids_after.at(what)) << what;
  }
  EXPECT_EQ(ids_before.at("IFCWALL 'Wall A'"), "'" + quelmar::ifc_element_guid(key, 10) + "'");
  EXPECT_EQ(ids_before.at("IFCBUILDINGSTOREY 'First'"),
            "'" + quelmar::ifc_element_guid(key, 694) + "'");
  // The read properties come along on the edited road too.
  const std::string text = write_model_ifc(edited, 0);
  EXPECT_NE(text.find("IFCPROPERTYSINGLEVALUE('Fire rating',$,IFCTEXT('EI 60'),$)"),
            std::string::npos);
}

TEST(ModelIfcFile, TheEditedModelTakesTheEditorsClassNameAndLevel) {
  Model m = opened_project();
  // The wall was read with the level name "Ground"; moving it to 694 must turn that property into
  // "First", and the new name must replace "Wall A".
  m.elements[10].level = 694;
  m.renamed[10] = "Renamed wall";
  m.custom_elements.push_back({});  // an addition: the edited road
  const quelmar::IfcModel built = edited_building_model(m);
  std::size_t storeys = 0, walls = 0;
  for (const quelmar::IfcEntity& entity : built.entities) {
    const auto* e = std::get_if<quelmar::BuildingElement>(&entity);
    // Entities of other types, such as the project, are passed over.
    if (!e) continue;
    storeys += e->ifc_type == "IFCBUILDINGSTOREY";
    if (e->name == "Renamed wall") {
      ++walls;
      const auto& p = e->property_set->properties;
      const auto level = std::find_if(p.begin(), p.end(),
                                      [](const quelmar::Property& q) { return q.name == "Level"; });
      // Ends the test here if the property is absent, before the iterator is read on the next
      // line.
      ASSERT_NE(level, p.end());
      EXPECT_EQ(std::get<quelmar::TextValue>(level->value).value, "First");
    }
  }
  // The levels are known twice, as read storeys and in m.levels, so writing both would give 4.
  EXPECT_EQ(storeys, 2u);  // the read storeys are not written a second time
  EXPECT_EQ(walls, 1u);
  const auto lines = data_lines(write_model_ifc(m, 0));
  EXPECT_EQ(count(lines, "IFCBUILDINGSTOREY"), 2u);
}

// The edited model's classes are the lasting texts where the list has them,
// as a converted model's are (a large model's elements each held a copy of
// their class's name otherwise), and any other class its own text.
TEST(ModelIfcFile, TheEditedModelSharesTheLastingClasses) {
  struct Case {
    const char* what;
    std::int64_t id;
    const char* editor_class;
    std::string_view written;
    bool lasting;
  };
  const Case cases[] = {
      {"a class of the editor's", 10, "IFCWALL", "IFCWALL", true},
      {"a new element of no class", 40, "", "IFCBUILDINGELEMENTPROXY", true},
      {"a class the list lacks", 50, "IFCWALLSTANDARDCASE", "IFCWALLSTANDARDCASE", false},
  };
  Model m = opened_project();
  // Id 10 is an existing wall that gets a new name, while 40 and 50 are created by the lookup
  // itself. The case's text serves as the element's name, by which it is found again below.
  for (const Case& c : cases) {
    m.elements[c.id].id = c.id;
    m.elements[c.id].ifc = c.editor_class;
    m.elements[c.id].name = c.what;
  }
  const quelmar::IfcModel built = edited_building_model(m);
  std::size_t storeys = 0;
  for (const quelmar::IfcEntity& entity : built.entities)
    if (const auto* e = std::get_if<quelmar::BuildingElement>(&entity);
        e && e->ifc_type == "IFCBUILDINGSTOREY") {
      ++storeys;
      // Compares addresses, not characters: an equal text held in a copy of its own would fail.
      EXPECT_EQ(e->ifc_type.data(), quelmar::ifc_class_text("IFCBUILDINGSTOREY").data());
    }
  EXPECT_EQ(storeys, 2u);
  for (const Case& c : cases) {
    const auto found =
        std::find_if(built.entities.begin(), built.entities.end(), [&](const auto& entity) {
          const auto* e = std::get_if<quelmar::BuildingElement>(&entity);
          return e && e->name == c.what;
        });
    ASSERT_NE(found, built.entities.end()) << c.what;
    const auto& e = std::get<quelmar::BuildingElement>(*found);
    EXPECT_EQ(e.ifc_type, c.written) << c.what;
    // For a class the list lacks, only the text is checked and nothing is said about where it is
    // stored.
    if (c.lasting)
      EXPECT_EQ(e.ifc_type.data(), quelmar::ifc_class_text(c.written).data()) << c.what;
  }
}

TEST(ModelIfcFile, AModelWithoutABuildingModelStillWritesItsLevelsAndElements) {
  Model m = opened_project();
  // Without the building model the storeys must come from m.levels and the walls from m.elements.
  // The door was known only to the building model, hence 0 doors.
  m.ifc.reset();
  const auto lines = data_lines(write_model_ifc(m, 0));
  EXPECT_EQ(count(lines, "IFCBUILDINGSTOREY"), 2u);
  EXPECT_EQ(count(lines, "IFCWALL"), 2u);
  EXPECT_EQ(count(lines, "IFCDOOR"), 0u);
}

}  // namespace
}  // namespace dorvek
