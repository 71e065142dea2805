#include "quelmar/ifc/ifc_class_text.hpp"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/ifc/bbox_proxies.hpp"
#include "quelmar/ifc/category_ifc_class.hpp"
#include "quelmar/ifc/global_objects.hpp"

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
  for (const char* category :
       {"OST_Walls", "OST_Floors", "OST_Roofs", "OST_Doors", "OST_Windows", "OST_Columns",
        "OST_StructuralFraming", "OST_StructuralFoundation", "OST_Stairs", "OST_StairsRailing",
        "OST_Ceilings", "OST_CurtaSystem", "OST_Furniture", "OST_LightingFixtures",
        "OST_PlumbingFixtures", "OST_DuctCurves", "OST_ElectricalEquipment", "OST_GenericModel"})
    if (const auto found = ifc_class_for_category(category)) given.insert(*found);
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
    if (!name.empty()) EXPECT_NE(text.data(), ifc_class_text(name).data()) << name;
  }
}

}  // namespace
}  // namespace quelmar
