/*
 * Runs the lock section through whole saves and reads on an in-memory fixture file. Each save
 * takes the locks wanted and the locks the file is taken to hold, and the tests chain these by
 * passing `read.locks` back as the source. The resulting streams are compared as exact text, so
 * key order and number format count too.
 */
#include "src/model/sections/wall_grid_locks_section.hpp"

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

TEST(WallGridLocksSection, WrittenOnlyWhenChangedAndRemovedWithTheLastLock) {
  const auto plain = fixture();
  EXPECT_FALSE(write_wall_grid_locks(plain, {}, {})->changed);

  WallGridLocks locks;
  locks[12] = {311, "A", 1, 100.0};
  // Added after wall 12 but expected first in the text: the keys follow numeric order, neither
  // insertion order nor string order, where "12" would precede "7".
  locks[7] = {312, "B", -1, -2.5};
  auto saved = write_wall_grid_locks(plain, locks, {});
  ASSERT_TRUE(saved) << saved.error();
  expect_streams(
      plain, saved->bytes,
      {{"DORVEK.WallGridLocks",
        R"({"version":1,"walls":{"7":{"grid_id":312,"grid":"B","face":-1,"offset_mm":-2.5},)"
        R"("12":{"grid_id":311,"grid":"A","face":1,"offset_mm":100.0}}})"}});
  auto read = read_wall_grid_locks(quelmar::RvtFile::open(saved->bytes).value());
  EXPECT_FALSE(read.read_error);
  EXPECT_EQ(read.locks, locks);

  EXPECT_FALSE(write_wall_grid_locks(saved->bytes, locks, read.locks)->changed);
  // An empty map against a non-empty source is a change, so the stream goes away instead of being
  // left with no walls in it.
  auto removed = write_wall_grid_locks(saved->bytes, {}, read.locks);
  ASSERT_TRUE(removed) << removed.error();
  expect_streams(plain, removed->bytes, {});
}

TEST(WallGridLocksSection, NeverWritesALockThatWouldNotReadBack) {
  const auto plain = fixture();
  // Each row breaks one field of an otherwise good lock: a NaN offset, face 0, grid id 0, an empty
  // grid name.
  const WallGridLock bad_locks[] = {
      {311, "A", 1, NAN}, {311, "A", 0, 1.0}, {0, "A", 1, 1.0}, {311, "", 1, 1.0}};
  for (const WallGridLock& bad : bad_locks) {
    auto refused = write_wall_grid_locks(plain, {{5, bad}}, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Некорректная привязка DORVEK стены 5: запись отменена.");
  }
  // The lock itself is good here; the negative wall id, the map's key, is what gets it refused.
  EXPECT_FALSE(write_wall_grid_locks(plain, {{-5, {311, "A", 1, 1.0}}}, {}));
}

TEST(WallGridLocksSection, FourMebibytesAreTheLimit) {
  const auto plain = fixture();
  WallGridLocks locks;
  // The names alone take 4,000,000 bytes, still under 4,194,304. Keys and punctuation add more
  // than 40 bytes per wall, at least 1,600,000 in total, which carries the text over the limit.
  for (std::int64_t wall = 1; wall <= 40000; ++wall)
    locks[wall] = {1, std::string(100, 'g'), 1, 0.0};
  auto refused = write_wall_grid_locks(plain, locks, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Слишком много привязок DORVEK в проекте.");
}

TEST(WallGridLocksSection, UnreadableSectionGivesReadErrorAndIsKeptAsideOnChange) {
  // Well-formed JSON with an empty wall list, so the version number alone causes the rejection.
  const auto damaged = fixture({{"DORVEK.WallGridLocks", bytes_of(R"({"version":2,"walls":{}})")}});
  auto read = read_wall_grid_locks(quelmar::RvtFile::open(damaged).value());
  EXPECT_TRUE(read.locks.empty());
  EXPECT_EQ(read.read_error, "Неподдерживаемые данные привязок DORVEK.");
  // The failed read left an empty map, equal to the one saved, so the section is not touched.
  EXPECT_FALSE(write_wall_grid_locks(damaged, {}, read.locks)->changed);

  auto saved = write_wall_grid_locks(damaged, {{5, {311, "A", 1, 1.0}}}, read.locks);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->notices.size(), 1u);
  expect_streams(
      damaged, saved->bytes,
      {{"DORVEK.WallGridLocks",
        R"({"version":1,"walls":{"5":{"grid_id":311,"grid":"A","face":1,"offset_mm":1.0}}})"},
       {"DORVEK.WallGridLocks.kept", R"({"version":2,"walls":{}})"}});
}

}  // namespace
}  // namespace dorvek
