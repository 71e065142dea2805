// The element records' class tags handed over batch by batch and made into
// the scan's tables when it finishes: the first record of an id decides its
// tag and whether it is a type, whichever batch it came in and whatever the
// order of the ids.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/grep_mesh/geometry_scan.hpp"
#include "quelmar/grep_mesh/record_pass_batches.hpp"

namespace quelmar {
namespace {

using Tags = std::vector<std::pair<std::int64_t, std::uint16_t>>;

constexpr std::uint16_t kWallTag = kFirstClassTag;
constexpr std::uint16_t kTypeTag = kFirstClassTag + 1;
constexpr std::int64_t kMost32 = UINT32_MAX;

GeometryScan scan_of_batches(const std::vector<Tags>& batches) {
  GeometryScan scan;
  scan.type_classes = {false, true};  // kTypeTag is a type's class
  for (const Tags& tags : batches) {
    ElementBatch batch;
    batch.element_tags = tags;
    merge_element_tables(scan, batch);
  }
  settle_class_tags(scan);
  return scan;
}

TEST(ClassTagSettling, TheFirstRecordOfAnIdDecidesItsTagAndWhetherItIsAType) {
  struct Case {
    const char* what;
    std::vector<Tags> batches;
    std::map<std::int64_t, std::uint16_t> tags;
    std::set<std::int64_t> types;
  };
  const std::vector<Case> cases = {
      {"nothing handed over", {}, {}, {}},
      {"ids out of order in one batch",
       {{{9, kWallTag}, {3, kTypeTag}, {5, kWallTag}}},
       {{3, kTypeTag}, {5, kWallTag}, {9, kWallTag}},
       {3}},
      {"a second record in the same batch", {{{4, kWallTag}, {4, kTypeTag}}}, {{4, kWallTag}}, {}},
      {"a later batch's copy of a type",
       {{{7, kTypeTag}}, {{7, kWallTag}, {2, kTypeTag}}},
       {{2, kTypeTag}, {7, kTypeTag}},
       {2, 7}},
      {"a later batch's type copy of a wall",
       {{{7, kWallTag}}, {}, {{7, kTypeTag}}},
       {{7, kWallTag}},
       {}},
      {"a tag below the classes is no type's",
       {{{1, 0}, {8, kTypeTag}}},
       {{1, 0}, {8, kTypeTag}},
       {8}},
      {"the largest id of 32 bits and the least",
       {{{kMost32, kTypeTag}, {0, kWallTag}}, {{kMost32, kWallTag}, {0, kTypeTag}}},
       {{0, kWallTag}, {kMost32, kTypeTag}},
       {kMost32}},
      {"ids past 32 bits and below zero among them",
       {{{kMost32 + 1, kTypeTag}, {3, kWallTag}},
        {{-5, kWallTag}, {kMost32 + 1, kWallTag}},
        {{-5, kTypeTag}, {kMost32, kTypeTag}, {std::int64_t{1} << 40, kTypeTag}}},
       {{-5, kWallTag},
        {3, kWallTag},
        {kMost32, kTypeTag},
        {kMost32 + 1, kTypeTag},
        {std::int64_t{1} << 40, kTypeTag}},
       {kMost32, kMost32 + 1, std::int64_t{1} << 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GeometryScan scan = scan_of_batches(c.batches);
    EXPECT_EQ(scan.class_tags, c.tags);
    EXPECT_EQ(scan.types, c.types);
    EXPECT_TRUE(scan.element_tag_runs.empty());
  }
}

// Many batches of ids that repeat across them and within them, settled on
// pools of several sizes, against the tags taken one record after another;
// and a second settling, of batches handed over after the first, where the
// table's tags stay decided. The ids all of 32 bits, or some below zero.
TEST(ClassTagSettling, ManyBatchesOnAnyPoolGiveTheTagsTakenInOrder) {
  for (const std::int64_t least : {std::int64_t{-100}, std::int64_t{0}}) {
    SCOPED_TRACE(least);
    std::vector<Tags> batches(40);
    std::uint32_t next = 1;
    for (std::size_t b = 0; b < batches.size(); ++b)
      for (std::int64_t k = 0; k < 700; ++k) {
        next = next * 1103515245u + 12345u;
        const auto id = static_cast<std::int64_t>(next % 9000) + least;
        batches[b].emplace_back(id, (next >> 16) % 2 ? kTypeTag : kWallTag);
      }
    std::map<std::int64_t, std::uint16_t> expected;
    std::set<std::int64_t> types;
    const auto take = [&](const std::vector<Tags>& all) {
      for (const Tags& batch : all)
        for (const auto& [id, tag] : batch)
          if (expected.try_emplace(id, tag).second && tag == kTypeTag) types.insert(id);
    };
    const std::vector<Tags> first(batches.begin(), batches.begin() + 30);
    const std::vector<Tags> later(batches.begin() + 30, batches.end());
    take(first);
    take(later);
    for (const int threads : {1, 3, 8}) {
      SCOPED_TRACE(threads);
      GeometryScan scan;
      Tags settled;
      tbb::task_arena(threads).execute([&] {
        scan = scan_of_batches(first);
        for (const Tags& tags : later) {
          ElementBatch batch;
          batch.element_tags = tags;
          merge_element_tables(scan, batch);
        }
        settled = settled_class_tags(scan);
        link_class_tags(scan, settled);
      });
      EXPECT_EQ(scan.class_tags, expected);
      EXPECT_EQ(scan.types, types);
      // Ascending by id, as the finish reads them beside the ids of the
      // graphics.
      EXPECT_EQ(settled, Tags(expected.begin(), expected.end()));
    }
  }
}

// The finish makes the types of the tags settled whether its model keeps
// the tags or not: a scan told to keep none (as the editor's is) gets no
// table of them, and the same types, the tags its table held before the
// batches deciding as they do when the table is kept. On one thread and on
// several, as the types are made beside the finish's other steps.
TEST(ClassTagSettling, AFinishKeepingNoTagsMakesTheSameTypes) {
  testing::TableBuilder builder;
  builder.add("GRep", {});
  const std::uint16_t wall = builder.add("Wall", {});
  const std::uint16_t symbol = builder.add("Symbol", {});
  const std::uint16_t type = builder.add("WallType", {}, symbol);
  const auto table = std::make_shared<const ClassTable>(builder.build());
  const std::vector<Tags> batches = {{{7, type}, {3, type}, {5, wall}},
                                     {{3, wall}, {9, type}, {-2, type}}};
  // Held by the table before the batches: a wall, whatever a batch says.
  constexpr std::int64_t kHeld = 7;
  for (const bool keep : {true, false})
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(::testing::Message() << "keep " << keep << ", threads " << threads);
      std::optional<GeometryScan> scan = GeometryScan::create(table);
      ASSERT_TRUE(scan);
      scan->class_tags.emplace(kHeld, wall);
      for (const Tags& tags : batches) {
        ElementBatch batch;
        batch.element_tags = tags;
        merge_element_tables(*scan, batch);
      }
      const ModelGeometry model =
          tbb::task_arena(threads).execute([&] { return std::move(*scan).finish({}, keep); });
      EXPECT_EQ(model.types, (std::set<std::int64_t>{-2, 3, 9}));
      using TagTable = std::map<std::int64_t, std::uint16_t>;
      const TagTable tags = {{-2, type}, {3, type}, {5, wall}, {kHeld, wall}, {9, type}};
      EXPECT_EQ(model.class_tags, keep ? tags : TagTable());
    }
}

}  // namespace
}  // namespace quelmar
