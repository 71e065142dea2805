/*
 * Checks the default schedule units and the header of each column kind against expected texts. The
 * language is state outside the fixture, so each test sets the one it needs first and the fixture
 * puts the earlier one back.
 */
#include "src/model/project_data/schedule_config.hpp"

#include <string>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

// Saves the language before a test and restores it afterwards, also when an expectation fails, so
// that the order of tests does not matter.
class ScheduleUnitsTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = current_language(); }
  void TearDown() override { set_current_language(saved_); }

 private:
  Language saved_ = Language::Russian;
};

TEST_F(ScheduleUnitsTest, DefaultsAreTheProjectLabelsInTheCurrentLanguage) {
  set_current_language(Language::Russian);
  EXPECT_EQ(ScheduleUnits::defaults(), (ScheduleUnits{"м²", "м³", 2}));
  set_current_language(Language::English);
  const ScheduleUnits english = ScheduleUnits::defaults();
  // Requires just that the label was translated, without pinning the English text.
  EXPECT_NE(english.area_unit, "м²");
  EXPECT_EQ(english.decimals, 2);
}

TEST_F(ScheduleUnitsTest, HeadersOfEveryColumnKind) {
  set_current_language(Language::Russian);
  // "дм³" differs from the default "м³", so a header that ignored its units argument would fail.
  const ScheduleUnits units{"м²", "дм³", 1};
  struct Case {
    ScheduleField field;
    const char* header;
  };
  const Case cases[] = {
      {{ScheduleFieldKind::Family, 0, {}}, "Семейство"},
      {{ScheduleFieldKind::Type, 0, {}}, "Тип"},
      {{ScheduleFieldKind::Level, 0, {}}, "Уровень"},
      {{ScheduleFieldKind::Mark, 0, {}}, "Марка"},
      {{ScheduleFieldKind::Comments, 0, {}}, "Комментарии"},
      {{ScheduleFieldKind::LengthM, 0, {}}, "Длина, м"},
      {{ScheduleFieldKind::AreaM2, 0, {}}, "Площадь, м²"},
      {{ScheduleFieldKind::VolumeM3, 0, {}}, "Объем, дм³"},
      {{ScheduleFieldKind::PhaseCreated, 0, {}}, "Стадия"},
      {{ScheduleFieldKind::ElementId, 0, {}}, "Код"},
      {{ScheduleFieldKind::Param, -1001, "Огнестойкость"}, "Огнестойкость"},
  };
  for (const Case& c : cases) EXPECT_EQ(schedule_field_header(c.field, units), c.header);

  // Translated, with the units' own label in place.
  set_current_language(Language::German);
  // The frame is translated but the label is not: "м²" stays Cyrillic inside the German header
  // because it came from `units`.
  EXPECT_EQ(schedule_field_header({ScheduleFieldKind::AreaM2, 0, {}}, units), "Fläche, м²");
  EXPECT_EQ(schedule_field_header({ScheduleFieldKind::Family, 0, {}}, units), "Familie");
}

}  // namespace
}  // namespace dorvek
