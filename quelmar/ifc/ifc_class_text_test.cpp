#include "quelmar/ifc/ifc_class_text.hpp"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/ifc/bbox_proxies.hpp"
#include "quelmar/ifc/element_annotation.hpp"
#include "quelmar/ifc/global_objects.hpp"
#include "quelmar/schema/builtin_names.hpp"

namespace quelmar {
namespace {

// A class name the tables give that the lasting list lacks would be held
// apart in each of a large model's elements again: every class any table
// gives must come back as the one lasting text (the same characters for
// every call), and any other name as a text of its own.
TEST(IfcClassText, EveryClassTheTablesGiveIsOneLastingText) {
  std::set<std::string_view> given;
  for (std::int32_t code = 0; code < 20'000; ++code)
    for (const std::uint16_t tag : {0, 1931, 2214, 2300})
      given.insert(ifc_class_for_element_code(code, tag));
  for (const char* name : {"Level",
                           "Grid",
                           "Wall",
                           "CurtainWall",
                           "Door",
                           "Window",
                           "Floor",
                           "Roof",
                           "Ceiling",
                           "Stair",
                           "Railing",
                           "Ramp",
                           "Column",
                           "StructuralFraming",
                           "StructuralFoundation",
                           "Rebar",
                           "Brace",
                           "Room",
                           "Furniture",
                           "MechanicalEquipment",
                           "PlumbingFixture",
                           "GenericModel",
                           "NoSuchClass"})
    given.insert(ifc_class_for_global_class(name));
  // Every built-in category's class, not a sample: a row added to the
  // category table with a class the lasting list lacks must show here. The
  // ids lie in two ranges; the count shows that no row lies outside them.
  std::size_t categories = 0;
  for (const auto& [first, last] : {std::pair{-20'100'000, -19'900'000}, std::pair{-2'100'000, 0}})
    for (std::int32_t id = first; id < last; ++id)
      if (const auto builtin = builtin_category_class(id)) {
        ++categories;
        if (builtin->ifc_class) given.insert(*builtin->ifc_class);
      }
  ASSERT_EQ(categories, builtin_category_count())
      << "a built-in category outside the ranges walked";
  given.insert("IFCBUILDINGSTOREY");
  ASSERT_GT(given.size(), 20u);
  for (const std::string_view ifc_class : given) {
    const SharedText first = ifc_class_text(ifc_class);
    const SharedText second = ifc_class_text(std::string(ifc_class));
    EXPECT_EQ(first, ifc_class);
    EXPECT_EQ(first.data(), second.data()) << ifc_class << " is not lasting text";
  }
}

// The proxies' class, found once, is the same lasting text the search gives.
TEST(IfcClassText, TheProxyClassIsTheLastingOne) {
  EXPECT_EQ(proxy_class_text(), "IFCBUILDINGELEMENTPROXY");
  EXPECT_EQ(proxy_class_text().data(), ifc_class_text("IFCBUILDINGELEMENTPROXY").data());
}

TEST(IfcClassText, AnotherNameIsATextOfItsOwn) {
  for (const std::string_view name : {"IFCWALLSTANDARDCASE", "IfcWall", "IFCWAL", ""}) {
    const SharedText text = ifc_class_text(name);
    EXPECT_EQ(text, name);
    if (!name.empty()) {
      EXPECT_NE(text.data(), ifc_class_text(name).data()) << name;
    }
  }
}

}  // namespace
}  // namespace quelmar
