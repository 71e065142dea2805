/*
 * Runs a table of class names through `similar_action_of`, covering exact names, names longer than
 * their prefix, and names that must fall through to the sample copy.
 */
#include "src/app/place_component/create_similar.hpp"

#include <gtest/gtest.h>

namespace dorvek {
namespace {

using commands::ParametricFamilyKind;
using K = SimilarAction::Kind;

TEST(CreateSimilar, TheClassPrefixChoosesWhatStarts) {
  struct Case {
    const char* ifc;
    K kind;
    // Rows that start no placement leave this out; the value is then never compared.
    ParametricFamilyKind family = ParametricFamilyKind::Component;
  };
  const Case cases[] = {
      {"IFCDOOR", K::PlaceKind, ParametricFamilyKind::Door},
      {"IFCWINDOWSTANDARDCASE", K::PlaceKind, ParametricFamilyKind::Window},
      {"IFCCOLUMN", K::PlaceKind, ParametricFamilyKind::StructuralColumn},
      {"IFCFOOTING", K::PlaceKind, ParametricFamilyKind::Footing},
      {"IFCAIRTERMINAL", K::PlaceKind, ParametricFamilyKind::AirTerminal},
      {"IFCSANITARYTERMINAL", K::PlaceKind, ParametricFamilyKind::PlumbingFixture},
      {"IFCLIGHTFIXTURE", K::PlaceKind, ParametricFamilyKind::LightingFixture},
      {"IFCWALLSTANDARDCASE", K::DrawingTool},
      {"IFCCURTAINWALL", K::DrawingTool},
      {"IFCCABLECARRIERSEGMENT", K::DrawingTool},
      // Anything else is copied as the sample itself, so is a class too
      // short to name anything.
      {"IFCFURNISHINGELEMENT", K::CopySample},
      {"IFCFLOWTERMINAL", K::CopySample},
      {"IFCBUILDINGELEMENTPROXY", K::CopySample},
      {"IFCDOO", K::CopySample},
      {"", K::CopySample},
  };
  // "IFCDOO" has 6 characters and stops at the length check, while "IFCFLOWTERMINAL" passes it and
  // falls through the whole table; both must give CopySample.
  for (const Case& c : cases) {
    const SimilarAction action = similar_action_of(c.ifc);
    // The class name is streamed so that a failure tells which row broke.
    EXPECT_EQ(action.kind, c.kind) << c.ifc;
    if (c.kind == K::PlaceKind) {
      EXPECT_EQ(action.family, c.family) << c.ifc;
    }
  }
}

}  // namespace
}  // namespace dorvek
