// The lookups other subsystems make of a finished geometry model: an
// element's type and family, and the walk over value-set field names.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/grep_mesh/value_set_names.hpp"

namespace quelmar {
namespace {

ModelGeometry catalogue() {
  ModelGeometry g;
  g.types = {200, 201, 202};
  g.names = {{201, "Type B"}, {202, "Type C"}, {300, "Level 1"}};
  g.type_family = {{201, 900}, {202, 901}, {200, 902}};
  g.level_elevation[300] = 0;
  // Its first reference is a level, then an unnamed type, then named ones.
  g.infos[10].refs = {{"m_levelId", 300}, {"m_symbolId", 200}, {"m_typeId", 201}, {"m_x", 202}};
  // No named type among its references; one reference has a family.
  g.infos[11].refs = {{"m_levelId", 300}, {"m_symbolId", 200}};
  return g;
}

TEST(ModelLookups, TypeIsTheFirstNamedTypeAmongTheReferences) {
  const ModelGeometry g = catalogue();
  EXPECT_EQ(g.type_id_of(10), 201);
  EXPECT_EQ(g.type_id_of(11), std::nullopt);
  // Referred to by others, but without an information record of its own.
  EXPECT_EQ(g.type_id_of(300), std::nullopt);
  EXPECT_EQ(ModelGeometry{}.type_id_of(10), std::nullopt);
}

TEST(ModelLookups, FamilyIsTheTypesElseTheFirstReferenceWithOne) {
  const ModelGeometry g = catalogue();
  EXPECT_EQ(g.family_id_of(10), 900);
  EXPECT_EQ(g.family_id_of(11), 902);  // the unnamed type's family
  EXPECT_EQ(g.family_id_of(12), std::nullopt);
}

TEST(ValueSetNames, PassesOverTheTextSetOnly) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> walked;
  };
  const Case cases[] = {
      {"text set first",
       {"m_pParamValueSetAString", "m_pParamValueSetInt"},
       {"m_pParamValueSetInt"}},
      {"a name of the same length is kept",
       {"m_pParamValueSetBString", "m_pParamValueSetAString"},
       {"m_pParamValueSetBString"}},
      {"nothing", {}, {}},
      {"all four",
       {"m_pParamValueSetDouble", "m_pParamValueSetInt", "m_pParamValueSetAString",
        "m_pParamValueSetElementId"},
       {"m_pParamValueSetDouble", "m_pParamValueSetInt", "m_pParamValueSetElementId"}},
  };
  for (const Case& c : cases) {
    FieldNameCursor cursor{c.names};
    std::vector<std::string> walked;
    while (const auto name = next_value_set_name_except_text(cursor)) walked.emplace_back(*name);
    EXPECT_EQ(walked, c.walked) << c.what;
    EXPECT_EQ(next_value_set_name_except_text(cursor), std::nullopt) << c.what;
  }
}

}  // namespace
}  // namespace quelmar
