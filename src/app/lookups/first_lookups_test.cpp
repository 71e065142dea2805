/*
 * Checks the three first-hit lookups mostly through tables of cases, each named so that a failure
 * tells which row broke. The probe test also records which items were visited, because stopping
 * early and skipping excluded items do not show in the result alone.
 */
#include "src/app/lookups/first_lookups.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

TEST(FirstKnownElement, FirstIdInEitherMap) {
  Model model;
  model.elements[10] = Element{10, {}};
  model.extra_elements[20] = Element{20, {MeshPlacement{7, {}}}};
  struct Case {
    const char* name;
    std::vector<std::int64_t> ids;
    std::optional<std::int64_t> expected;
  };
  // In the third row 3 is in neither map and 20 is in the extra one, so the search ends there and
  // never reaches 10, although 10 is in the first map.
  const Case cases[] = {
      {"no ids", {}, std::nullopt},
      {"unknown ids", {1, 2}, std::nullopt},
      {"extra map found before a later first-map id", {3, 20, 10}, 20},
      {"first map", {10, 20}, 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(first_known_element_id(c.ids, model), c.expected) << c.name;
    const Element* element = first_known_element(c.ids, model);
    // Has to be an ASSERT: the expected id is dereferenced below, which is valid only if both
    // sides agree that there is one.
    ASSERT_EQ(element != nullptr, c.expected.has_value()) << c.name;
    if (element) {
      EXPECT_EQ(element->id, *c.expected) << c.name;
    }
  }
  // The same id in both maps: the first map wins.
  model.extra_elements[10] = Element{10, {MeshPlacement{}}};
  const std::vector<std::int64_t> ten{10};
  // The entry in the first map has no parts and the extra one has one, so an empty list tells
  // which map answered.
  EXPECT_TRUE(first_known_element(ten, model)->parts.empty());
}

TEST(FirstEntryByPrefix, FirstKeyInByteOrder) {
  // Key order is Lev, Level, Level 1, Level 2, b, then the non-ASCII key, since strings compare as
  // unsigned bytes. The prefix "Level 10" lands on "Level 2", which does not start with it, so
  // nothing is found.
  const std::map<std::string, int> map{{"Level", 1}, {"Level 2", 2},  {"Level 1", 3},
                                       {"Lev", 4},   {"\xD0\xA3", 5}, {"b", 6}};
  struct Case {
    const char* name;
    const char* prefix;
    std::optional<int> expected;
  };
  const Case cases[] = {
      {"empty prefix takes the first key", "", 4},
      {"exact key", "Level", 1},
      {"first of several", "Level ", 3},
      {"key shorter than the prefix", "Level 10", std::nullopt},
      {"bytes above ASCII", "\xD0", 5},
      {"after every key", "z", std::nullopt},
      {"case matters", "level", std::nullopt},
  };
  for (const Case& c : cases) {
    const int* found = first_entry_by_prefix(map, c.prefix);
    EXPECT_EQ(found ? std::optional<int>(*found) : std::nullopt, c.expected) << c.name;
  }
}

// The lookup itself needs only the id; reach is read by the test's own probe.
struct PlanItem {
  std::int64_t id = 0;
  double reach = 0;
};

TEST(FirstProbeResult, SkipsExcludedItemsAndStopsAtTheFirstResult) {
  const std::vector<PlanItem> items{{100, 1}, {200, 2}, {300, 3}};
  const std::vector<double> entries{0.5, 1.5, 2.5};
  const std::unordered_set<std::int64_t> excluded{200};
  std::vector<std::int64_t> probed;
  auto probe = [&](const PlanItem& item, double entry) -> std::optional<double> {
    probed.push_back(item.id);
    if (item.id == 100) return std::nullopt;
    return item.reach + entry;
  };
  // Index 0 probes item 100 and gets nothing, index 1 is excluded before the probe, and index 2
  // gives 3 + 2.5 = 5.5. The last index is never looked at.
  const std::vector<std::uint32_t> indexes{0, 1, 2, 1};
  EXPECT_EQ(first_probe_result(std::span<const std::uint32_t>(indexes),
                               std::span<const PlanItem>(items), entries, excluded, probe),
            5.5);
  EXPECT_EQ(probed, (std::vector<std::int64_t>{100, 300}));
  EXPECT_EQ(first_probe_result(std::span<const std::uint32_t>(), std::span<const PlanItem>(items),
                               entries, excluded, probe),
            std::nullopt);
}

TEST(FirstProbeResultDeathTest, IndexOutsideAListStops) {
  const std::vector<PlanItem> items{{1, 0}, {2, 0}};
  // One entry for two items: index 1 fits the items but not the entries, so the check has to cover
  // both lists.
  const std::vector<double> entries{0};
  const std::vector<std::uint32_t> indexes{1};
  auto probe = [](const PlanItem&, double) -> std::optional<int> { return 1; };
  EXPECT_DEATH((void)first_probe_result(std::span<const std::uint32_t>(indexes),
                                        std::span<const PlanItem>(items), entries, {}, probe),
               "probe index outside the plan item lists");
}

}  // namespace
}  // namespace dorvek
