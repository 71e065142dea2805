// What the list of a page's undrawn parts says about a placed view's layers
// follows the interface's language, as every other part of the list does.

#include "src/export/sheet_publish/undrawn_texts.hpp"

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek::native_sheet {
namespace {

TEST(ViewLayerText, FollowsTheInterfaceLanguage) {
  struct Case {
    const char* label;  // as the view's reader gives it
    const char* russian;
    const char* english;
  };
  const Case cases[] = {
      {"cast shadows", "падающие тени", "cast shadows"},
      {"cast shadows (sampled opaque model geometry)",
       "падающие тени (приближённо, по непрозрачной геометрии модели)",
       "cast shadows (sampled opaque model geometry)"},
      {"ambient shadows", "фоновые тени", "ambient shadows"},
      {"ambient shadows (screen-space approximation)",
       "фоновые тени (приближённо, по глубине изображения)",
       "ambient shadows (screen-space approximation)"},
      {"grid and level extents", "оси и уровни", "grids and levels"},
      {"seen lines (no mesh edges)", "видимые линии (рёбра сеток не построены)",
       "seen lines (mesh edges not built)"},
      // A label the list does not know is given as it is.
      {"something new", "something new", "something new"},
  };
  for (const Case& c : cases) {
    set_current_language(Language::Russian);
    EXPECT_EQ(view_layer(c.label), c.russian);
    set_current_language(Language::English);
    EXPECT_EQ(view_layer(c.label), c.english);
  }
  set_current_language(Language::German);
  EXPECT_EQ(view_layer("grid and level extents"), "Raster und Ebenen");
  set_current_language(Language::Russian);
}

}  // namespace
}  // namespace dorvek::native_sheet
