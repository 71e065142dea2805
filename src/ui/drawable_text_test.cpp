// Characters the toolkit cannot draw are left out of interface texts.

#include "src/ui/drawable_text.hpp"

#include <gtest/gtest.h>

namespace dorvek {
namespace {

TEST(DrawableText, LeavesOutCharactersPastTheBasicPlaneWithTheirSpace) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"Поиск вида", "Поиск вида"},
      {"\xF0\x9F\x94\x8D Поиск вида, листа, семейства…", "Поиск вида, листа, семейства…"},
      {"a\xF0\x9F\x94\x8D"
       "b",
       "ab"},
      {"€ 100 — ok", "€ 100 — ok"},  // three-byte characters stay
      {"end \xF0\x9F\x94\x8D", "end "},
      {"cut \xF0\x9F\x94", "cut \xF0\x9F\x94"},  // a cut sequence is left for the toolkit
  };
  for (const auto& c : cases) EXPECT_EQ(drawable_text(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace dorvek
