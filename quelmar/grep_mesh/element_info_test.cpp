#include "quelmar/grep_mesh/element_info.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

// One rare fact each, set through its setter and read through its reader,
// with an element of its own to set it on.
struct RareCase {
  const char* behaviour;
  std::function<void(ElementInfo&)> set;
  std::function<void(ElementInfo&)> clear;
  std::function<bool(const ElementInfo&)> is_set;
};

std::vector<RareCase> rare_cases() {
  return {
      {"direct-shape category", [](ElementInfo& i) { i.set_direct_shape_category(-2000011); },
       [](ElementInfo& i) { i.set_direct_shape_category(std::nullopt); },
       [](const ElementInfo& i) { return i.direct_shape_category() == -2000011; }},
      {"direct-shape anchor",
       [](ElementInfo& i) {
         i.set_direct_shape_anchor(std::array<double, 3>{1, 2, 3});
       },
       [](ElementInfo& i) { i.set_direct_shape_anchor(std::nullopt); },
       [](const ElementInfo& i) {
         return i.direct_shape_anchor() == std::array<double, 3>{1, 2, 3};
       }},
      {"editor's data", [](ElementInfo& i) { i.set_direct_shape_app_data("dorvek wall"); },
       [](ElementInfo& i) { i.set_direct_shape_app_data(std::nullopt); },
       [](const ElementInfo& i) { return i.direct_shape_app_data() == "dorvek wall"; }},
      {"demolition phase", [](ElementInfo& i) { i.set_demolished_phase(31); },
       [](ElementInfo& i) { i.set_demolished_phase(std::nullopt); },
       [](const ElementInfo& i) { return i.demolished_phase() == 31; }},
      {"design option", [](ElementInfo& i) { i.set_design_option(44); },
       [](ElementInfo& i) { i.set_design_option(std::nullopt); },
       [](const ElementInfo& i) { return i.design_option() == 44; }},
      {"neighbours at the start",
       [](ElementInfo& i) {
         i.set_wall_end_neighbors({{5, 6}, {}});
       },
       [](ElementInfo& i) { i.set_wall_end_neighbors({}); },
       [](const ElementInfo& i) {
         return i.wall_end_neighbors().first == std::vector<std::int64_t>{5, 6};
       }},
      {"neighbours at the end",
       [](ElementInfo& i) {
         i.set_wall_end_neighbors({{}, {7}});
       },
       [](ElementInfo& i) { i.set_wall_end_neighbors({}); },
       [](const ElementInfo& i) {
         return i.wall_end_neighbors().second == std::vector<std::int64_t>{7};
       }},
  };
}

ElementInfo common_facts() {
  ElementInfo info;
  info.level = 3;
  info.created_phase = 30;
  info.pinned = false;
  info.refs = {{"m_symId", 12}};
  return info;
}

TEST(ElementInfo, ARareFactIsReadBackAndCountsInEquality) {
  for (const RareCase& c : rare_cases()) {
    ElementInfo info = common_facts();
    c.set(info);
    EXPECT_TRUE(c.is_set(info)) << c.behaviour;
    EXPECT_NE(info, common_facts()) << c.behaviour;
    // Each fact is its own: none of the others reads as set.
    for (const RareCase& other : rare_cases())
      if (std::string_view(other.behaviour) != c.behaviour) {
        EXPECT_FALSE(other.is_set(info)) << c.behaviour << " set, " << other.behaviour << " read";
      }
  }
}

// The box goes with the last fact it held: an element whose rare facts
// were set and emptied again is equal to one that never had any (the
// comparison sees the box, so one left behind, empty, would differ).
TEST(ElementInfo, EmptiedRareFactsEqualNoneEverSet) {
  for (const RareCase& c : rare_cases()) {
    ElementInfo info = common_facts();
    c.set(info);
    c.clear(info);
    EXPECT_EQ(info, common_facts()) << c.behaviour;
    ElementInfo never_set = common_facts();
    c.clear(never_set);
    EXPECT_EQ(never_set, common_facts()) << c.behaviour;
  }
  ElementInfo two = common_facts();
  two.set_design_option(44);
  two.set_demolished_phase(31);
  two.set_design_option(std::nullopt);
  EXPECT_EQ(two.demolished_phase(), 31) << "a fact stays while another is emptied";
  two.set_rare_facts({});
  EXPECT_EQ(two, common_facts());
}

// A copy holds a box of its own: writing the copy's rare facts leaves the
// original's as they were, and the reverse.
TEST(ElementInfo, ACopyNeverSharesTheBoxItWrites) {
  for (const RareCase& c : rare_cases()) {
    ElementInfo original = common_facts();
    c.set(original);
    ElementInfo copy = original;
    EXPECT_EQ(copy, original) << c.behaviour;
    c.clear(copy);
    copy.set_design_option(99);
    EXPECT_TRUE(c.is_set(original)) << c.behaviour;
    EXPECT_NE(original.design_option(), 99) << c.behaviour;

    ElementInfo assigned = common_facts();
    assigned = original;
    EXPECT_EQ(assigned, original) << c.behaviour;
    c.clear(original);
    EXPECT_TRUE(c.is_set(assigned)) << c.behaviour;
  }
}

TEST(ElementInfo, AMoveTakesTheRareFacts) {
  for (const RareCase& c : rare_cases()) {
    ElementInfo from = common_facts();
    c.set(from);
    const ElementInfo kept = from;
    ElementInfo to = std::move(from);
    EXPECT_EQ(to, kept) << c.behaviour;
    EXPECT_TRUE(c.is_set(to)) << c.behaviour;

    ElementInfo assigned;
    assigned.set_design_option(1);
    assigned = std::move(to);
    EXPECT_EQ(assigned, kept) << c.behaviour;
  }
}

}  // namespace
}  // namespace quelmar
