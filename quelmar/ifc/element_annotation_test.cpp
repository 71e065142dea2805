#include "quelmar/ifc/element_annotation.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

constexpr std::int64_t kWalls = -2000011;   // OST_Walls
constexpr std::int64_t kGrids = -2000220;   // OST_Grids: no building element
constexpr std::int64_t kUnknown = -123456;  // no built-in name

IfcEntity scanned(std::string id) {
  BuildingElement e;
  e.ifc_type = "IFCBUILDINGELEMENTPROXY";
  e.name = "Element-" + id;
  e.type_guid = id;
  return e;
}

TEST(ElementAnnotation, TypesByCategoryAndRemovesWhatIsNoBuildingElement) {
  const ElementCategoryMap categories = {{12, kWalls}, {13, kGrids}, {14, kUnknown}};

  IfcEntity wall = scanned("12");
  ASSERT_TRUE(annotate_revit_element(categories, wall));
  const auto& w = std::get<BuildingElement>(wall);
  EXPECT_EQ(w.ifc_type, "IFCWALL");
  ASSERT_TRUE(w.property_set);
  EXPECT_EQ(w.property_set->name, "Pset_RevitElement");
  EXPECT_EQ(w.property_set->properties,
            (std::vector<Property>{{"ElementId", IntegerValue{12}},
                                   {"CategoryId", IntegerValue{kWalls}},
                                   {"Category", TextValue{"OST_Walls"}}}));

  // Left out, and left as it was: no set of properties half made.
  IfcEntity grid = scanned("13");
  const IfcEntity grid_before = grid;
  EXPECT_FALSE(annotate_revit_element(categories, grid));
  EXPECT_EQ(grid, grid_before);

  IfcEntity unknown = scanned("14");
  ASSERT_TRUE(annotate_revit_element(categories, unknown));
  EXPECT_EQ(std::get<BuildingElement>(unknown).ifc_type, "IFCBUILDINGELEMENTPROXY");
  EXPECT_EQ(std::get<BuildingElement>(unknown).property_set->properties,
            (std::vector<Property>{{"ElementId", IntegerValue{14}},
                                   {"CategoryId", IntegerValue{kUnknown}}}));

  IfcEntity uncategorised = scanned("15");
  ASSERT_TRUE(annotate_revit_element(categories, uncategorised));
  EXPECT_EQ(std::get<BuildingElement>(uncategorised).property_set->properties,
            (std::vector<Property>{{"ElementId", IntegerValue{15}}}));
}

TEST(ElementAnnotation, LeavesWhatItDoesNotOwnUntouched) {
  const ElementCategoryMap categories = {{12, kWalls}, {-5, kWalls}};
  IfcEntity with_set = scanned("12");
  std::get<BuildingElement>(with_set).property_set = PropertySet{"Other", {}};
  IfcEntity bare_name = scanned("12");
  std::get<BuildingElement>(bare_name).name = "Element";
  IfcEntity project = Project{};
  for (IfcEntity* entity : {&with_set, &bare_name, &project}) {
    const IfcEntity before = *entity;
    EXPECT_TRUE(annotate_revit_element(categories, *entity));
    EXPECT_EQ(*entity, before);
  }
  for (const char* bad : {"+", "-", "12a", " 12", "99999999999999999999", ""}) {
    IfcEntity e = scanned(bad);
    const IfcEntity before = e;
    EXPECT_TRUE(annotate_revit_element(categories, e)) << bad;
    EXPECT_EQ(e, before) << bad;
  }
  IfcEntity signed_id = scanned("-5");
  EXPECT_TRUE(annotate_revit_element(categories, signed_id));
  EXPECT_EQ(std::get<BuildingElement>(signed_id).ifc_type, "IFCWALL");
}

// Asked along mostly ascending ids with one lookup, as a range of the
// conversion's elements is: every element comes out as asked of the map of
// all the categories, whether its id is the next, the same again, behind or
// far on, and whether the recorded ones' list or the headers' few beside it
// give its category (among them ids between, before and after the list's);
// and an element known by its id alone is kept or not as it is once made.
TEST(ElementAnnotation, TheConversionsLookupAnnotatesAsTheMapOfAllDoes) {
  // An id past 32 bits whose low bits are another's of another category.
  constexpr std::int64_t kPast32 = (std::int64_t{1} << 32) + 13;
  ElementCategoryMap recorded = {{12, kWalls}, {13, kGrids}, {14, kUnknown}, {kPast32, kWalls}};
  for (std::int64_t id = 100; id < 200; id += 3) recorded.emplace(id, kWalls);
  const ElementCategoryList list = element_category_list(recorded);
  EXPECT_EQ(list, ElementCategoryList(recorded.begin(), recorded.end()));
  const ElementCategoryMap from_headers = {
      {3, kWalls}, {15, kGrids}, {101, kWalls}, {102, kGrids}, {5000, kWalls}};
  ElementCategoryMap all = recorded;
  all.insert(from_headers.begin(), from_headers.end());
  const ElementCategoryMap none;
  ElementCategoryLookup along(list, from_headers);
  ElementCategoryLookup along_recorded(list, none);
  // An element not yet made is decided by its id as the annotation decides it once made.
  ElementCategoryLookup along_ids(list, from_headers);
  // A proxy just made of its id is annotated by that id as by its text.
  ElementCategoryLookup along_made(list, from_headers);
  for (const char* id : {"12", "13", "13", "14", "15", "12", "3", "100", "101", "102", "103", "199",
                         "14", "-5", "5000", "15", "4294967309", "4294967309", "13"}) {
    IfcEntity by_map = scanned(id);
    IfcEntity by_recorded_map = scanned(id);
    BuildingElement by_lookup = std::get<BuildingElement>(scanned(id));
    BuildingElement by_recorded = by_lookup;
    const bool kept = annotate_revit_element(all, by_map);
    EXPECT_EQ(annotate_revit_building_element(along, by_lookup), kept) << id;
    EXPECT_EQ(by_lookup, std::get<BuildingElement>(by_map)) << id;
    EXPECT_EQ(keeps_element_of(along_ids, *parse_element_id(id)), kept) << id;
    BuildingElement made = std::get<BuildingElement>(scanned(id));
    EXPECT_EQ(annotate_proxy_of(along_made, *parse_element_id(id), made), kept) << id;
    if (kept) {
      EXPECT_EQ(made, std::get<BuildingElement>(by_map)) << id;
    }
    const bool kept_recorded = annotate_revit_element(recorded, by_recorded_map);
    EXPECT_EQ(annotate_revit_building_element(along_recorded, by_recorded), kept_recorded) << id;
    EXPECT_EQ(by_recorded, std::get<BuildingElement>(by_recorded_map)) << id;
  }
}

// What a built-in category gives is kept by each thread once met: every
// element comes out typed by its own category, whatever category the ones
// before it had on that thread (built-in with a class, built-in without
// one, none built in, none at all), however often and in whatever order
// they come, a category first met after another and met again.
TEST(ElementAnnotation, EachElementIsTypedByItsOwnCategoryWhateverCameBefore) {
  constexpr std::int64_t kDoors = -2000023;  // OST_Doors
  struct Case {
    std::int64_t id;
    std::optional<std::int64_t> category;
    bool kept;
    std::string ifc_type;
    std::optional<std::string> category_name;
  };
  const Case cases[] = {
      {21, kWalls, true, "IFCWALL", "OST_Walls"},
      {22, kGrids, false, "", std::nullopt},
      {23, kUnknown, true, "IFCBUILDINGELEMENTPROXY", std::nullopt},
      {24, kDoors, true, "IFCDOOR", "OST_Doors"},
      {25, std::nullopt, true, "IFCBUILDINGELEMENTPROXY", std::nullopt},
  };
  ElementCategoryMap categories;
  for (const Case& c : cases)
    if (c.category) categories.emplace(c.id, *c.category);
  const std::size_t orders[][10] = {{0, 1, 2, 3, 4, 0, 1, 2, 3, 4},
                                    {4, 3, 2, 1, 0, 0, 2, 2, 3, 1},
                                    {2, 0, 2, 1, 2, 3, 2, 4, 2, 0}};
  for (const auto& order : orders)
    for (const std::size_t k : order) {
      const Case& c = cases[k];
      IfcEntity e = scanned(std::to_string(c.id));
      ASSERT_EQ(annotate_revit_element(categories, e), c.kept) << c.id;
      if (!c.kept) continue;
      const auto& element = std::get<BuildingElement>(e);
      EXPECT_EQ(element.ifc_type, c.ifc_type) << c.id;
      std::vector<Property> expected{{"ElementId", IntegerValue{c.id}}};
      if (c.category) expected.push_back({"CategoryId", IntegerValue{*c.category}});
      if (c.category_name) expected.push_back({"Category", TextValue{*c.category_name}});
      ASSERT_TRUE(element.property_set) << c.id;
      EXPECT_EQ(element.property_set->properties, expected) << c.id;
    }
}

TEST(ElementAnnotation, ParsesSixtyFourBitDecimalIds) {
  EXPECT_EQ(parse_element_id("+12"), 12);
  EXPECT_EQ(parse_element_id("-5"), -5);
  EXPECT_EQ(parse_element_id("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(parse_element_id("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(parse_element_id("9223372036854775808"), std::nullopt);
  EXPECT_EQ(parse_element_id("+-1"), std::nullopt);
}

}  // namespace
}  // namespace quelmar
