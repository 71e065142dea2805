/*
 * Checks the working-level section by saving to an in-memory fixture file and reopening the
 * result. The cases cover a missing, a changed, a removed and a damaged section, invalid levels,
 * and texts on either side of the size limit. The levels from one read serve as the source of the
 * next save, as they do for a model that was opened and then edited.
 */
#include "src/model/sections/working_levels_section.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "src/json/document.hpp"
#include "src/model/records/record_codecs.hpp"
#include "src/model/sections/section_test_support.hpp"

namespace dorvek {
namespace {

using testing::bytes_of;
using testing::expect_streams;
using testing::fixture;

// Neither id is negative, so this list holds no working levels and on its own compares equal to an
// empty source.
const std::vector<Level> kNative{{0, "Уровень 1", 0.0}, {311, "Уровень 2", 9.84}};

TEST(WorkingLevelsSection, FileWithoutTheStreamHasNoneAndStaysUnchanged) {
  const auto plain = fixture();
  auto read = read_working_levels(quelmar::RvtFile::open(plain).value());
  EXPECT_TRUE(read.levels.empty());
  EXPECT_FALSE(read.problem);
  auto saved = write_working_levels(plain, kNative, {});
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->changed);
  // The same data pointer shows that an unchanged save hands back the given buffer rather than an
  // equal copy.
  EXPECT_EQ(saved->bytes.data(), plain.data());
}

TEST(WorkingLevelsSection, WrittenOnlyWhenChangedAndRemovedWhenNoneRemain) {
  const auto plain = fixture();
  std::vector<Level> levels = kNative;
  levels.push_back({-80000001, "Рабочий", 12.5});
  auto saved = write_working_levels(plain, levels, {});
  ASSERT_TRUE(saved) << saved.error();
  const std::string text =
      R"({"version":1,"levels":[{"id":-80000001,"name":"Рабочий","elevation":12.5}]})";
  expect_streams(plain, saved->bytes, {{"DORVEK.Levels", text}});

  auto reread = read_working_levels(quelmar::RvtFile::open(saved->bytes).value());
  ASSERT_FALSE(reread.problem) << *reread.problem;
  // The native levels were passed to the save too, but the section gives back just the working
  // one.
  EXPECT_EQ(reread.levels, working_levels_of(levels));

  auto unchanged = write_working_levels(saved->bytes, levels, reread.levels);
  ASSERT_TRUE(unchanged);
  EXPECT_FALSE(unchanged->changed);

  // Passing the native levels alone means that the working level was deleted, which differs from
  // the source and removes the stream.
  auto removed = write_working_levels(saved->bytes, kNative, reread.levels);
  ASSERT_TRUE(removed) << removed.error();
  expect_streams(plain, removed->bytes, {});
}

TEST(WorkingLevelsSection, RefusesToSaveWhatWouldNotReadBack) {
  const auto plain = fixture();
  // One fault each: an id just outside the working range (-5001 is accepted, -5000 is not), a
  // blank name, and an elevation that is not a number.
  for (const Level& bad : {Level{-5000, "A", 0}, Level{-5001, " ", 0}, Level{-5001, "A", NAN}}) {
    std::vector<Level> levels = kNative;
    levels.push_back(bad);
    auto refused = write_working_levels(plain, levels, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "Невозможно записать рабочие уровни DOR.VEK. Проверьте имена и отметки этажей.");
  }
}

// Levels whose section text is exactly `bytes` long: 900-byte names until
// less than one more fits, then the gap filled by one more name or padding.
// Sizes are added up per level ('{"version":1,"levels":[' ... ']}' and the
// commas) instead of writing the whole text again each time.
std::vector<Level> levels_of_text_size(std::size_t bytes) {
  auto level_size = [](const Level& l) {
    return json::to_json(l, json::JsonLayout::Compact)->size();
  };
  const std::size_t frame =
      json::to_json(WorkingLevelsDocument{}, json::JsonLayout::Compact)->size();
  std::vector<Level> levels;
  std::size_t size = frame;
  // Takes the id from the current count, giving -5001, -5002 and so on without repeats, provided
  // it is called before the level is added.
  auto next_id = [&] { return -5001 - static_cast<std::int64_t>(levels.size()); };
  // Adds a level if the text still fits and otherwise changes nothing; `size` stays equal to the
  // length of the text so far.
  auto try_add = [&](Level l) {
    const std::size_t grown = size + level_size(l) + (levels.empty() ? 0 : 1);
    if (grown > bytes) return false;
    levels.push_back(std::move(l));
    size = grown;
    return true;
  };
  while (try_add({next_id(), std::string(900, 'n'), 0.0})) {
  }
  // The result may be ignored: if even this short level does not fit, back() is the last long one,
  // and the padding goes there. For 2,097,152 bytes, 2233 long levels make 2,096,811, this one
  // adds 40 with its comma, and 301 letters of padding fill the rest.
  try_add({next_id(), "x", 0.0});
  levels.back().name.append(bytes - size, 'p');
  // Guards the arithmetic above: a changed text format would otherwise move the tests off the
  // exact limit unnoticed.
  EXPECT_EQ(json::to_json(WorkingLevelsDocument{1, levels}, json::JsonLayout::Compact)->size(),
            bytes);
  return levels;
}

TEST(WorkingLevelsSection, TwoMebibytesAreWrittenOneByteMoreIsRefused) {
  const auto plain = fixture();
  auto exact = levels_of_text_size(kMaxWorkingLevelsSectionBytes);
  ASSERT_TRUE(check_working_levels(exact));
  auto saved = write_working_levels(plain, exact, {});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(read_working_levels(quelmar::RvtFile::open(saved->bytes).value()).levels, exact);

  auto over = levels_of_text_size(kMaxWorkingLevelsSectionBytes + 1);
  // The list must be valid in itself, or the save would be refused for its content before its size
  // is looked at.
  ASSERT_TRUE(check_working_levels(over));
  auto refused = write_working_levels(plain, over, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Список уровней DOR.VEK превышает допустимый размер.");
}

TEST(WorkingLevelsSection, DamagedSectionOpensWithoutLevelsAndIsNeverOverwritten) {
  // The text breaks off after the opening bracket, its 23rd byte, which is the column named in the
  // expected message.
  const auto damaged = fixture({{"DORVEK.Levels", bytes_of(R"({"version":1,"levels":[)")}});
  const auto read = read_working_levels(quelmar::RvtFile::open(damaged).value());
  EXPECT_TRUE(read.levels.empty());
  ASSERT_TRUE(read.problem);
  EXPECT_EQ(*read.problem, "Уровни DOR.VEK: EOF while parsing a list at line 1 column 23");

  // Nothing changed: the damaged section stays exactly as it was.
  auto kept = write_working_levels(damaged, kNative, read.levels);
  // Both sides are empty, the failed read's list and the working part of `kNative`, so no change
  // is planned.
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->changed);

  // The user adds a working level: the old bytes go aside first.
  std::vector<Level> levels = kNative;
  levels.push_back({-80000001, "Новый", 3.0});
  auto saved = write_working_levels(damaged, levels, read.levels);
  ASSERT_TRUE(saved) << saved.error();
  expect_streams(damaged, saved->bytes,
                 {{"DORVEK.Levels",
                   R"({"version":1,"levels":[{"id":-80000001,"name":"Новый","elevation":3.0}]})"},
                  {"DORVEK.Levels.kept", R"({"version":1,"levels":[)"}});
  // One notice accompanies the set-aside copy, so the save reports it besides succeeding.
  EXPECT_EQ(saved->notices.size(), 1u);
}

}  // namespace
}  // namespace dorvek
