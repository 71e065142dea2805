/*
 * Checks the category table from two sides: chosen names against the class each must give, and the
 * table as a whole against the schema's built-in category names. The second walks a range of
 * category ids, so it also finds a table name that no id carries.
 */
#include "quelmar/ifc/category_ifc_class.hpp"

#include <set>

#include <gtest/gtest.h>

#include "quelmar/schema/builtin_names.hpp"

namespace quelmar {
namespace {

TEST(CategoryIfcClass, MapsWholeNamesExactly) {
  struct Case {
    std::string_view name;
    std::optional<std::string_view> expected;
  };
  // The near misses (a letter short, a trailing space, lower case, a longer name) would match if
  // the lookup went by prefix or ignored case.
  const Case cases[] = {
      {"OST_Walls", "IFCWALL"},
      {"OST_Wall", std::nullopt},
      {"OST_Walls ", std::nullopt},
      {"ost_walls", std::nullopt},
      {"OST_Mass", "IFCBUILDINGELEMENTPROXY"},
      {"OST_MassFloor", std::nullopt},
      {"OST_StairsRailingBaluster", "IFCRAILING"},
      {"OST_StairsRailing", "IFCRAILING"},
      {"OST_Stairs", "IFCSTAIR"},
      {"OST_DataDevices", "IFCELECTRICAPPLIANCE"},
      {"OST_LightingDevices", "IFCLIGHTFIXTURE"},
      {"OST_SecurityDevices", "IFCELECTRICAPPLIANCE"},
      {"OST_Ramps", "IFCBUILDINGELEMENTPROXY"},
      {"OST_Toposolid", "IFCSLAB"},
      {"OST_Topography", "IFCBUILDINGELEMENTPROXY"},
      {"OST_MechanicalEquipment", "IFCFLOWTERMINAL"},
      {"OST_CurtaSystem", "IFCCURTAINWALL"},
      {"OST_Doors", "IFCDOOR"},
      {"OST_Windows", "IFCWINDOW"},
      {"OST_Grids", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ifc_class_for_category(c.name), c.expected) << c.name;
}

// Every name of the table is a real built-in category (a typo would silently
// leave its elements out of every export).
TEST(CategoryIfcClass, EveryMappedNameIsABuiltinCategory) {
  std::set<std::string_view> classes;
  int mapped = 0;
  // Covers the 10,000 ids from -2000000 down to -2009999; those without a name are skipped.
  for (std::int32_t id = -2000000; id > -2010000; --id) {
    const auto name = builtin_category_name(id);
    if (!name) continue;
    if (const auto ifc = ifc_class_for_category(*name)) {
      ++mapped;
      classes.insert(*ifc);
    }
  }
  // Equals the table's row count, so it changes with every row added or removed. A misspelt row is
  // reached by no id and would leave 85.
  EXPECT_EQ(mapped, 86);
  EXPECT_EQ(classes.size(), 18u);
}

}  // namespace
}  // namespace quelmar
