// A model read from a damaged file is never saved: the refusal comes
// before anything else of the save, names the damage, and a whole reading
// is not refused for it.

#include "src/model/save/damaged_reading.hpp"

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek {
namespace {

constexpr const char* kRefusal =
    "Модель прочитана из повреждённого файла (damaged: 3 frames in Partitions/4, "
    "Partitions/10): её сохранение запрещено, чтобы не записать неполную модель. Откройте "
    "неповреждённую копию.";

TEST(DamagedReading, TheSaveIsRefusedBeforeAnythingElseWithTheDamageNamed) {
  set_current_language(Language::Russian);
  Model whole;
  whole.source = quelmar::SharedBytes(std::vector<std::uint8_t>{1, 2, 3, 4});
  EXPECT_EQ(damaged_reading_refusal(whole), std::nullopt);
  ASSERT_TRUE(save_native(whole).has_value()) << "a whole reading with nothing to write saves";

  // Unchanged, changed, or without bytes at all: the damage is the reason.
  Model unchanged = whole;
  unchanged.damaged_frames = {{"Partitions/4", 2}, {"Partitions/10", 1}};
  Model edited = unchanged;
  edited.journal.push_back(edit::Rename{7, "x"});
  Model unread;
  unread.damaged_frames = unchanged.damaged_frames;
  for (const Model* model : {&unchanged, &edited, &unread}) {
    EXPECT_EQ(damaged_reading_refusal(*model), kRefusal);
    const auto saved = save_native(*model);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), kRefusal);
  }
}

}  // namespace
}  // namespace dorvek
