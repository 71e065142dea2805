// Merging the plain records' categories into the scan: an element's first
// category met holds, whatever order a batch's ids come in, however the
// batches' ids interleave and in whichever order the batches merge.

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/base/sorted_id_map.hpp"
#include "quelmar/grep_mesh/geometry_scan.hpp"
#include "quelmar/grep_mesh/record_pass_batches.hpp"

namespace quelmar {
namespace {

using Given = std::pair<std::int64_t, std::int64_t>;  // id, category

// The records of one batch, each of an element with graphics giving its
// category; `spans` holds the records the batch points into.
PlainBatch batch_of(const std::vector<Given>& given, std::vector<RecordSpan>& spans) {
  spans.clear();
  for (const auto& [id, category] : given) spans.push_back({static_cast<std::uint64_t>(id)});
  PlainBatch batch;
  for (std::size_t i = 0; i < given.size(); ++i) {
    batch.candidates.push_back(&spans[i]);
    batch.standing.push_back({.movable = false, .graphics = true});
    batch.results.push_back({.category = given[i].second});
  }
  return batch;
}

TEST(PlainRecordMerge, AnElementsFirstCategoryHoldsInAnyOrderOfIdsAndBatches) {
  struct Case {
    const char* name;
    std::vector<std::vector<Given>> batches;
  };
  const std::vector<Case> cases = {
      {"ascending batches interleaved",
       {{{10, -1}, {40, -2}, {70, -3}}, {{20, -4}, {50, -5}, {80, -6}}, {{5, -7}, {90, -8}}}},
      {"descending within a batch",
       {{{70, -1}, {40, -2}, {10, -3}}, {{80, -4}, {20, -5}}, {{60, -6}, {30, -7}}}},
      {"an id again in a later batch",
       {{{10, -1}, {20, -2}, {30, -3}}, {{20, -4}, {25, -5}, {30, -6}}, {{10, -7}}}},
      {"an id again within a batch",
       {{{10, -1}, {10, -2}, {15, -3}, {12, -4}, {15, -5}}, {{12, -6}, {11, -7}}, {}}},
      {"runs that go up and down", {{{1, -1}, {3, -2}, {2, -3}, {9, -4}, {4, -5}}, {{8, -6}}, {}}},
  };
  for (const Case& c : cases) {
    std::array<std::size_t, 3> order{0, 1, 2};
    do {
      SCOPED_TRACE(::testing::Message()
                   << c.name << ", merged " << order[0] << order[1] << order[2]);
      GeometryScan scan;
      std::map<std::int64_t, std::int64_t> first_met;
      std::vector<RecordSpan> spans;
      for (const std::size_t b : order) {
        merge_plain_records(scan, batch_of(c.batches[b], spans));
        for (const auto& [id, category] : c.batches[b]) first_met.try_emplace(id, category);
      }
      EXPECT_EQ(
          SortedIdMap<std::int64_t>::first_of_each(scan.element_category).entries(),
          (std::vector<std::pair<std::int64_t, std::int64_t>>(first_met.begin(), first_met.end())));
    } while (std::ranges::next_permutation(order).found);
  }
}

}  // namespace
}  // namespace quelmar
