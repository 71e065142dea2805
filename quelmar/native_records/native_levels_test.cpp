/*
 * Encodes level records in memory and checks which of them visit_level_elevation_records turns
 * into a height. One table of cases covers ownership and the shape of the origin and runs with
 * both id widths; a separate test covers a level that owns no surface.
 */
#include "quelmar/native_records/native_levels.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quelmar/native_records/native_records_test_support.hpp"

namespace quelmar {
namespace {

using namespace testing;

// `listed` says whether the case should yield a level; if so, the expected height is the third
// number of `origin`.
struct LevelCase {
  const char* behaviour;
  std::int64_t fam_id;
  std::int64_t owner_view;
  ArchiveValue origin;
  bool listed;
};

class LevelElevations : public ::testing::TestWithParam<unsigned> {};

TEST_P(LevelElevations, ListsOnlyProjectLevelsWithAReadableDatumHeight) {
  // The width affects the framing of the records and the context; the ids inside the bodies are
  // encoded alike for both.
  const unsigned width = GetParam();
  const NativeSchema s = native_schema();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<LevelCase> cases = {
      {"project level", -1, -1, f64_list({1, 2, 12.5}), true},
      {"a family's level", 7, -1, f64_list({0, 0, 3}), false},
      {"a level owned by a view", -1, 44, f64_list({0, 0, 3}), false},
      {"an origin of two numbers", -1, -1, f64_list({0, 3}), false},
      {"an infinite height", -1, -1, f64_list({0, 0, inf}), false},
      {"a fourth number is ignored", -1, -1, f64_list({0, 0, -4, 9}), true},
  };
  std::vector<FixtureRecord> records;
  std::vector<LevelElevation> expected;
  // Ids count up by case, including those left out, so the expected levels are {100, 12.5} and
  // {105, -4}.
  std::int64_t id = 100;
  for (const LevelCase& c : cases) {
    const Object root = make_object(s.table, s.level,
                                    {{"m_id", av::Int{id}},
                                     {"m_famId", av::Int{c.fam_id}},
                                     {"m_ownerDBViewId", av::Int{c.owner_view}},
                                     {"m_ownerElemId", av::Int{-1}},
                                     {"m_pSurface", owns(1, s.plane)}});
    const Object plane = make_object(s.table, s.plane, {{"m_origin", c.origin}});
    records.push_back({static_cast<std::uint64_t>(id), record_body(s.table, {root, plane})});
    if (c.listed) {
      const auto& items = c.origin.get_if<av::List>()->items;
      expected.push_back({id, items[2].get_if<av::F64>()->value});
    }
    ++id;
  }
  // A record of another class with the same shape is not a level.
  records.push_back({900, record_body(s.table, {make_object(s.table, s.grid, {})})});
  const Bytes run = tagged_run(records, width);
  std::vector<LevelElevation> levels;
  LevelElevationContext ctx{width, s.level, s.table, levels};
  visit_level_elevation_records(ctx, run);
  // Compares order as well as values: levels come out in the order of their records.
  EXPECT_EQ(levels, expected);
}

INSTANTIATE_TEST_SUITE_P(IdWidths, LevelElevations, ::testing::Values(4u, 8u));

// "m_pSurface" is left unset, which make_object encodes as a null pointer, so there is no plane to
// read a height from.
TEST(LevelElevations, ALevelWhoseSurfaceIsNotOwnedIsLeftOut) {
  const NativeSchema s = native_schema();
  const Object root =
      make_object(s.table, s.level, {{"m_id", av::Int{5}}, {"m_famId", av::Int{-1}}});
  std::vector<LevelElevation> levels;
  LevelElevationContext ctx{4, s.level, s.table, levels};
  visit_level_elevation_records(ctx, tagged_run({{5, record_body(s.table, {root})}}));
  EXPECT_TRUE(levels.empty());
}

}  // namespace
}  // namespace quelmar
