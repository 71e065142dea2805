// Shaft openings found by where their boxes stand, on the real projects
// that hold some: a floor's space the shaft's box reaches is cut by it, a
// space beside, above or only touching it is not.

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_floors/floor_shafts.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

// Shaft 307891 of 2021_Opening stands in this box, and no other shaft of
// the project reaches the spaces below but those said to.
constexpr std::int64_t kShaft = 307891;
constexpr FloorSpace kShaftBox{{-21.52477776423405, -1.4234235045926553, -6.926815103767128},
                               {-14.306929995205124, 15.3088599599743, 39.69461289703179}};

TEST(FloorShaftsCorpus, AShaftCutsTheFloorsItsBoxReaches) {
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file("2021_Opening.rvt")));
  ASSERT_TRUE(file.has_value());
  auto classes = class_table(*file);
  ASSERT_TRUE(classes.has_value());
  const NativeRecordLookup lookup(*file, **classes);
  const auto& lo = kShaftBox.min;
  const auto& hi = kShaftBox.max;
  struct Case {
    const char* what;
    FloorSpace space;
    std::optional<std::int64_t> shaft;
  };
  const Case cases[] = {
      {"a slab across the shaft's middle",
       {{lo[0] - 5, lo[1] - 5, 9}, {hi[0] + 5, hi[1] + 5, 10}},
       kShaft},
      {"a slab inside the shaft's plan", {{-18, 5, 0}, {-17, 6, 1}}, kShaft},
      {"a slab reaching 1 mm into its top",
       {{-18, 5, hi[2] - 0.00328}, {-17, 6, hi[2] + 1}},
       kShaft},
      {"a slab above it", {{-18, 5, hi[2] + 1}, {-17, 6, hi[2] + 2}}, std::nullopt},
      {"a slab only touching its side", {{hi[0], 5, 0}, {hi[0] + 3, 6, 1}}, std::nullopt},
      {"a slab well beside it", {{hi[0] + 1, 5, 0}, {hi[0] + 3, 6, 1}}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto found = first_shaft_through(lookup, c.space);
    ASSERT_TRUE(found.has_value()) << c.what << ": " << found.error().display();
    EXPECT_EQ(*found, c.shaft) << c.what;
  }
}

// A project without shaft openings has none in the way of any floor.
TEST(FloorShaftsCorpus, AProjectWithoutShaftsCutsNothing) {
  auto file = RvtFile::open_bytes(
      corpus::read_file_bytes(corpus::corpus_file("2023_02-03_OfficeLayout.rvt")));
  ASSERT_TRUE(file.has_value());
  auto classes = class_table(*file);
  ASSERT_TRUE(classes.has_value());
  const NativeRecordLookup lookup(*file, **classes);
  auto found = first_shaft_through(lookup, {{-1e6, -1e6, -1e6}, {1e6, 1e6, 1e6}});
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, std::nullopt);
}

TEST(FloorShaftsCorpus, AFloorsSpaceSpansWhereItIsAndWhereItGoes) {
  FloorProfile p;
  p.loops = {{{0, 0}, {10, 0}, {10, 5}, {0, 5}}, {{2, 1}, {3, 1}, {3, 2}}};
  p.bottom = -1;
  p.top = 0;
  const FloorSpace up = floor_space(p, 3), down = floor_space(p, -3);
  EXPECT_EQ(up.min, (std::array<double, 3>{0, 0, -1}));
  EXPECT_EQ(up.max, (std::array<double, 3>{10, 5, 3}));
  EXPECT_EQ(down.min, (std::array<double, 3>{0, 0, -4}));
  EXPECT_EQ(down.max, (std::array<double, 3>{10, 5, 0}));
}

}  // namespace
}  // namespace quelmar
