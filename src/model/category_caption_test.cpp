/*
 * Drives the caption lookup from a table of language, id and expected text, switching the current
 * language before each lookup. The rows mix translated captions with ids that have none, such as
 * -2000012, which sits right beside the id of walls.
 */
#include "src/model/category_caption.hpp"

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

TEST(CategoryCaption, EachBoundCategoryInTheInterfaceLanguage) {
  struct Case {
    Language language;
    std::int64_t id;
    const char* caption;
  };
  const Case cases[] = {
      {Language::Russian, -2000011, "Стены"},
      {Language::English, -2000011, "Walls"},
      {Language::German, -2001320, "Träger (Tragwerk)"},
      {Language::Russian, -2000151, "Обобщенные модели"},
      {Language::English, -2000151, "Generic Models"},
      {Language::Russian, -2003100, "Листы"},
      {Language::English, -2003101, "Project Information"},
      {Language::Russian, 0, "Прочие категории"},
      {Language::Russian, -2000012, "Прочие категории"},
      {Language::English, -9999999, "Other categories"},
  };
  for (const Case& c : cases) {
    set_current_language(c.language);
    EXPECT_EQ(category_caption(c.id), c.caption) << c.id;
  }
  // The current language outlasts the test, so it is left at Russian for tests that run later in
  // the same process.
  set_current_language(Language::Russian);
}

}  // namespace
}  // namespace dorvek
