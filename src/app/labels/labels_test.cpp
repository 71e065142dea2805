/*
 * Checks the display names of roof kinds and section profiles against the interface language. The
 * tests set the current language, which both label functions read at the call, so a label is
 * compared right after the switch it depends on. Fixed names are checked for Russian, English and
 * a sample of German; a sweep over the languages then looks for blank, repeated or untranslated
 * names.
 */
#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "src/app/labels/roof_kind_label.hpp"
#include "src/app/labels/section_profile_label.hpp"
#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

class LabelsTest : public ::testing::Test {
 protected:
  // The language set in a test outlives the test's body, so it is put back here for whichever test
  // runs next.
  void TearDown() override { set_current_language(Language::Russian); }
};

TEST_F(LabelsTest, RussianShowsTheKeysAndEnglishTheirTranslations) {
  struct Case {
    RoofKind kind;
    std::string_view russian, english;
  };
  const Case cases[] = {
      {RoofKind::Floor, "Перекрытие", "Floor"},
      {RoofKind::FlatRoof, "Плоская крыша", "Flat Roof"},
      {RoofKind::GableRoof, "Двускатная крыша", "Gable Roof"},
      {RoofKind::HipRoof, "Вальмовая крыша", "Hip Roof"},
      {RoofKind::Door, "Дверь", "Door"},
      {RoofKind::Window, "Окно", "Window"},
      {RoofKind::RoofFromRevision, "Крыша из ревизии", "Roof from Revision"},
  };
  // A kind added together with a higher count stops the build here until the table has its row.
  static_assert(std::size(cases) == kRoofKindCount);
  for (const Case& c : cases) {
    set_current_language(Language::Russian);
    EXPECT_EQ(roof_kind_label(c.kind), c.russian);
    set_current_language(Language::English);
    EXPECT_EQ(roof_kind_label(c.kind), c.english);
  }

  set_current_language(Language::Russian);
  EXPECT_EQ(section_profile_label(SectionProfileKind::IBeam), "Двутавр (I)");
  EXPECT_EQ(section_profile_label(SectionProfileKind::Rectangle), "Прямоугольник");
  EXPECT_EQ(section_profile_label(SectionProfileKind::PipeOrCircle), "Труба / Круг");
  set_current_language(Language::English);
  EXPECT_EQ(section_profile_label(SectionProfileKind::IBeam), "I-Beam (I)");
  EXPECT_EQ(section_profile_label(SectionProfileKind::Rectangle), "Rectangle");
  EXPECT_EQ(section_profile_label(SectionProfileKind::PipeOrCircle), "Pipe / Circle");
  set_current_language(Language::German);
  EXPECT_EQ(roof_kind_label(RoofKind::Door), "Tür");
  EXPECT_EQ(section_profile_label(SectionProfileKind::Rectangle), "Rechteck");
}

TEST_F(LabelsTest, EveryLanguageHasDistinctTranslatedNames) {
  // A missing or shared row would show two kinds under one name in a list.
  for (std::size_t l = 0; l < kLanguageCount; ++l) {
    const auto language = static_cast<Language>(l);
    set_current_language(language);
    std::set<std::string> names;
    for (std::size_t k = 0; k < kRoofKindCount; ++k) {
      names.emplace(roof_kind_label(static_cast<RoofKind>(k)));
    }
    // The profile kinds have no count constant: the 3 here and in the sum below must grow with the
    // enumeration.
    for (std::size_t k = 0; k < 3; ++k) {
      names.emplace(section_profile_label(static_cast<SectionProfileKind>(k)));
    }
    // Both label functions fill one set, so 7 + 3 names must stay distinct; one repeated name
    // would leave 9.
    EXPECT_EQ(names.size(), kRoofKindCount + 3) << language_code(language);
    // A single blank name would still count as distinct, so it is looked for separately.
    EXPECT_FALSE(names.contains("")) << language_code(language);
    // Untranslated keys are distinct too and would pass the count; one key from each function is
    // probed, except in Russian, where the key is the name.
    if (language != Language::Russian) {
      EXPECT_FALSE(names.contains("Перекрытие")) << language_code(language);
      EXPECT_FALSE(names.contains("Труба / Круг")) << language_code(language);
    }
  }
}

TEST_F(LabelsTest, ValuesOutsideTheEnumerations) {
  set_current_language(Language::Russian);
  // Any other profile value is the pipe or circle; any other roof value is blank.
  EXPECT_EQ(section_profile_label(static_cast<SectionProfileKind>(3)), "Труба / Круг");
  EXPECT_EQ(section_profile_label(static_cast<SectionProfileKind>(255)), "Труба / Круг");
  // 7 is the first value after RoofFromRevision (6).
  EXPECT_EQ(roof_kind_label(static_cast<RoofKind>(7)), "");
  EXPECT_EQ(roof_kind_label(static_cast<RoofKind>(255)), "");
}

}  // namespace
}  // namespace dorvek
