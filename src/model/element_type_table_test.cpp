#include "src/model/element_type_table.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

using Entries = std::vector<std::pair<ElementId, ElementId>>;
using InOrder = std::vector<std::pair<ElementId, std::optional<ElementId>>>;

Entries entries_of(const ElementTypeTable& table) { return {table.begin(), table.end()}; }

// The table a build's entries make is what assigning them to a map one
// after another leaves, in id order: the later entry of an id decides, one
// without a type takes the id out, whether the entries ascend or not.
TEST(ElementTypeTable, TakesEntriesInOrderAsAMapAssignedThemWould) {
  struct Case {
    const char* what;
    InOrder given;
    Entries expected;
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"ascending, some untyped", {{3, 30}, {5, std::nullopt}, {9, 90}}, {{3, 30}, {9, 90}}},
      {"a later run's lower ids",
       {{3, 30}, {9, 90}, {1, 10}, {4, 40}},
       {{1, 10}, {3, 30}, {4, 40}, {9, 90}}},
      {"an id given again", {{3, 30}, {9, 90}, {3, 31}}, {{3, 31}, {9, 90}}},
      {"given again untyped", {{3, 30}, {9, 90}, {3, std::nullopt}}, {{9, 90}}},
      {"given again typed", {{3, std::nullopt}, {9, 90}, {3, 32}}, {{3, 32}, {9, 90}}},
      {"thrice, side by side", {{7, 70}, {7, 71}, {7, 72}}, {{7, 72}}},
      {"negative ids", {{-5, 1}, {-9, 2}, {0, 3}}, {{-9, 2}, {-5, 1}, {0, 3}}},
  };
  for (const Case& c : cases) {
    const ElementTypeTable table = ElementTypeTable::in_order(c.given);
    EXPECT_EQ(entries_of(table), c.expected) << c.what;
    for (const auto& [element, type] : c.expected) {
      const auto found = table.find(element);
      ASSERT_NE(found, table.end()) << c.what << " " << element;
      EXPECT_EQ(found->second, type) << c.what << " " << element;
    }
    for (const auto& [element, type] : c.given) {
      if (std::ranges::find(c.expected, element, &std::pair<ElementId, ElementId>::first) ==
          c.expected.end()) {
        EXPECT_FALSE(table.contains(element)) << c.what << " " << element;
      }
    }
  }
}

// The writes of models made by hand land where the id sorts, before, among
// and after the entries, and each does what the map's write it stands for
// does: `[]` makes an untyped entry, `emplace` keeps a type given, and
// `insert_or_assign` and a braced list's later entry replace it.
TEST(ElementTypeTable, WritesKeepTheIdsInOrder) {
  ElementTypeTable table = {{20, 2}, {10, 1}, {20, 3}};
  EXPECT_EQ(entries_of(table), (Entries{{10, 1}, {20, 3}}));
  table[15] = 5;
  table[5];
  table[30] = 9;
  EXPECT_EQ(entries_of(table), (Entries{{5, 0}, {10, 1}, {15, 5}, {20, 3}, {30, 9}}));
  EXPECT_FALSE(table.emplace(10, 7));
  EXPECT_TRUE(table.emplace(12, 7));
  table.insert_or_assign(20, 4);
  table.insert_or_assign(1, 6);
  EXPECT_EQ(entries_of(table),
            (Entries{{1, 6}, {5, 0}, {10, 1}, {12, 7}, {15, 5}, {20, 4}, {30, 9}}));
  EXPECT_EQ(table.erase(15), 1u);
  EXPECT_EQ(table.erase(15), 0u);
  EXPECT_EQ(table.erase(31), 0u);
  EXPECT_EQ(entries_of(table), (Entries{{1, 6}, {5, 0}, {10, 1}, {12, 7}, {20, 4}, {30, 9}}));
  EXPECT_EQ(table.find(15), table.end());
  EXPECT_EQ(table.find(0), table.end());
  EXPECT_EQ(table.find(99), table.end());
  EXPECT_EQ(table, (ElementTypeTable{{30, 9}, {20, 4}, {12, 7}, {10, 1}, {5, 0}, {1, 6}}));
  EXPECT_NE(table, ElementTypeTable{});
  table.clear();
  EXPECT_TRUE(table.empty());
}

}  // namespace
}  // namespace dorvek
