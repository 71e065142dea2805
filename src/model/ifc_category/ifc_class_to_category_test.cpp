// The category a mesh of an IFC class is written under as a native
// DirectShape.

#include <gtest/gtest.h>

#include "src/model/ifc_category/ifc_category_label.hpp"

namespace dorvek {
namespace {

TEST(IfcClassToCategory, ListedClassesTakeTheirCategoryAndEveryOtherIsAGenericModel) {
  struct Case {
    const char* ifc_class;
    std::int64_t category;
  } cases[] = {
      {"IFCWALL", -2000011},
      {"IFCCURTAINWALL", -2000011},
      {"IFCBEAM", -2001320},
      {"IFCSTAIRFLIGHT", -2000120},
      {"IFCELEMENTASSEMBLY", -2009030},
      {"IFCBUILDINGELEMENTPART", -2000269},
      {"IFCDISTRIBUTIONELEMENT", -2001140},
      // Matched whole and by case: the standard-case wall, a lower-case
      // name and an empty one are generic models.
      {"IFCWALLSTANDARDCASE", -2000151},
      {"IfcWall", -2000151},
      {"", -2000151},
      {"IFCPROXY", -2000151},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ifc_class_to_category(c.ifc_class), c.category) << c.ifc_class;
}

}  // namespace
}  // namespace dorvek
