// The element categories the finish takes from what the walks met: by id,
// of an id met more than once its first, however the partitions' walks
// interleaved their ids and whatever ids a damaged file gave.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/grep_mesh/geometry_scan.hpp"

namespace quelmar {
namespace {

using Entries = std::vector<std::pair<std::int64_t, std::int64_t>>;

// The walks of `parts` partitions, each meeting its ids ascending, the ids
// of all of them interleaved; every `repeat`-th id met again by a later
// partition with another category.
Entries interleaved(std::size_t parts, std::size_t per_part, std::size_t repeat) {
  Entries entries;
  for (std::size_t p = 0; p < parts; ++p)
    for (std::size_t k = 0; k < per_part; ++k) {
      const auto id = static_cast<std::int64_t>(k * parts + (parts - 1 - p));
      entries.emplace_back(id, -2000000 - static_cast<std::int64_t>(p));
      // An id of the first partition's, met again.
      if (p > 0 && k % repeat == 0)
        entries.emplace_back(static_cast<std::int64_t>(k * parts + parts - 1), 7);
    }
  return entries;
}

TEST(GeometryFinish, ElementCategoriesAreEachIdsFirstInIdOrder) {
  constexpr std::int64_t kPast32 = std::int64_t{UINT32_MAX} + 1;
  struct Case {
    std::string what;
    Entries entries;
  };
  const std::vector<Case> cases = {
      {"none met", {}},
      {"met in id order", {{2, 10}, {5, 11}, {9, 12}}},
      {"a few out of order, one met twice", {{9, 1}, {3, 2}, {9, 3}, {4, 4}}},
      {"many partitions interleaved, ids met again", interleaved(8, 2000, 5)},
      {"ids in 32 bits past their low half", {{UINT32_MAX, 1}, {1 << 20, 2}, {UINT32_MAX, 3}}},
      {"an id past 32 bits among many",
       [&] {
         Entries e = interleaved(4, 3000, 7);
         e.emplace_back(kPast32, 5);
         e.emplace_back(3, 6);
         return e;
       }()},
      {"a negative id among many",
       [&] {
         Entries e = interleaved(4, 3000, 7);
         e.emplace_back(-1, 5);
         e.emplace_back(-1, 6);
         return e;
       }()},
  };
  testing::TableBuilder builder;
  builder.add("GRep", {});
  const auto table = std::make_shared<const ClassTable>(builder.build());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::int64_t, std::int64_t> first;
    for (const auto& [id, category] : c.entries) first.try_emplace(id, category);
    std::optional<GeometryScan> scan = GeometryScan::create(table);
    ASSERT_TRUE(scan);
    scan->element_category = c.entries;
    const ModelGeometry model = std::move(*scan).finish();
    EXPECT_EQ(model.element_categories.entries(), Entries(first.begin(), first.end()));
  }
}

}  // namespace
}  // namespace quelmar
