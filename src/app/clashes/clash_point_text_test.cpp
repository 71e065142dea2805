// The copied clash point: metres rounded to three decimals, millimetres to
// whole ones, in the interface language's template.

#include "src/app/clashes/clash_point_text.hpp"

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

TEST(ClashPointText, CopiesMetresWithThreeDecimalsAndWholeMillimetres) {
  set_current_language(Language::Russian);
  struct Case {
    quelmar::Vec3 point_ft;
    const char* text;
  };
  const Case cases[] = {
      {{1.0, 2.0, 3.0}, "0.305, 0.610, 0.914 м (305, 610, 914 мм)"},
      {{0.0, -0.5, 1000.0}, "0.000, -0.152, 304.800 м (0, -152, 304800 мм)"},
      {{2.5, 0.0016404, 3.28084}, "0.762, 0.000, 1.000 м (762, 0, 1000 мм)"},
  };
  for (const Case& c : cases) EXPECT_EQ(clash_point_clipboard_text(c.point_ft), c.text);
}

}  // namespace
}  // namespace dorvek
