#include "quelmar/ifc/element_join.hpp"

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/base/pool_test_support.hpp"

namespace quelmar {
namespace {

// An element named for its group and place: "f3" the fourth found one, "m0"
// the first made one, "l1" the second later one. Its type says whether its
// decider keeps it ("K"), takes it for a type ("T") or drops its category
// ("C"), so that a fate given to the wrong element shows.
BuildingElement named(const std::string& name, char fate) {
  BuildingElement e;
  e.name = name;
  e.ifc_type = std::string(1, fate);
  return e;
}

ElementFate fate_of(char fate) {
  return fate == 'T'   ? ElementFate::IsType
         : fate == 'C' ? ElementFate::CategoryDropped
                       : ElementFate::Kept;
}

struct Case {
  const char* behaviour;
  std::string found, made, later;  // a fate letter per element of each group
};

struct Joined {
  std::vector<IfcEntity> entities;
  JoinedElements counts;
};

// Joins the groups `c` gives after a project entity, on `threads` threads,
// each made element made once and decided once (or the test fails).
Joined join_case(const Case& c, int threads) {
  std::vector<BuildingElement> found, later;
  for (std::size_t k = 0; k < c.found.size(); ++k)
    found.push_back(named("f" + std::to_string(k), c.found[k]));
  for (std::size_t k = 0; k < c.later.size(); ++k)
    later.push_back(named("l" + std::to_string(k), c.later[k]));
  std::vector<std::atomic<int>> decided(c.made.size()), made(c.made.size());
  Joined out;
  out.entities.push_back(Project{std::string("head"), std::nullopt, std::nullopt});
  const auto deciders = [&] {
    return [&](BuildingElement* e, std::size_t index) {
      if (e != nullptr) return fate_of(e->ifc_type.view().front());
      ++decided[index];
      return fate_of(c.made[index]);
    };
  };
  const auto makers = [&] {
    return [&](std::size_t index, BuildingElement& e) {
      ++made[index];
      EXPECT_EQ(e, BuildingElement()) << "made into an element not new";
      e = named("m" + std::to_string(index), c.made[index]);
    };
  };
  testing::run_on_pool_of(threads, [&] {
    out.counts = join_elements(out.entities, {found, c.made.size(), later}, deciders, makers);
  });
  for (std::size_t k = 0; k < c.made.size(); ++k) {
    EXPECT_EQ(decided[k].load(), 1) << "made element " << k << " decided";
    EXPECT_EQ(made[k].load(), c.made[k] == 'K' ? 1 : 0) << "made element " << k << " made";
  }
  return out;
}

// The kept elements follow the project in the groups' order, each once, the
// left-out ones counted by their fate; the same on any number of threads.
// The elements given by the table (names "f", "m" and "l" with their place
// in the group) are compared whole, so that an element lost, doubled, moved
// out of the wrong place or made for the wrong index shows.
TEST(ElementJoin, TheKeptElementsFollowInTheGroupsOrder) {
  const std::vector<Case> cases = {
      {"nothing to join", "", "", ""},
      {"only found ones", "KKK", "", ""},
      {"only made ones", "", "KKKK", ""},
      {"only later ones", "", "", "KK"},
      {"all three groups", "KK", "KKK", "KK"},
      {"a type and a dropped category in each group", "TKC", "KTCK", "CKT"},
      {"the first and last of each group left out", "TKKC", "CKKT", "TKC"},
      {"all of the made ones left out", "KK", "TCTC", "K"},
      {"every element left out", "TC", "CT", "TT"},
      {"more than the pool's pieces", std::string(700, 'K') + "T" + std::string(299, 'K'),
       std::string(450, 'K') + "CT" + std::string(800, 'K'), "K" + std::string(600, 'C')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    std::vector<IfcEntity> expected = {Project{std::string("head"), std::nullopt, std::nullopt}};
    JoinedElements counts;
    for (const auto& [group, fates] :
         {std::pair{'f', c.found}, std::pair{'m', c.made}, std::pair{'l', c.later}})
      for (std::size_t k = 0; k < fates.size(); ++k) switch (fate_of(fates[k])) {
          case ElementFate::Kept:
            expected.push_back(named(std::string(1, group) + std::to_string(k), fates[k]));
            ++counts.kept;
            break;
          case ElementFate::IsType: ++counts.removed_types; break;
          case ElementFate::CategoryDropped: ++counts.removed_by_category; break;
        }
    for (const int threads : {1, 3, 8}) {
      SCOPED_TRACE(threads);
      const Joined joined = join_case(c, threads);
      EXPECT_TRUE(joined.entities == expected);
      ASSERT_EQ(joined.entities.size(), expected.size());
      for (std::size_t k = 0; k < expected.size(); ++k)
        if (!(joined.entities[k] == expected[k])) {
          ADD_FAILURE() << "first difference at entity " << k;
          break;
        }
      EXPECT_EQ(joined.counts.kept, counts.kept);
      EXPECT_EQ(joined.counts.removed_types, counts.removed_types);
      EXPECT_EQ(joined.counts.removed_by_category, counts.removed_by_category);
    }
  }
}

// A found or later element is decided through itself, so that what its
// decider changes (the annotation's type and properties) is what joins.
TEST(ElementJoin, WhatTheDeciderChangesInAnElementJoinsWithIt) {
  std::vector<BuildingElement> found = {named("f0", 'K'), named("f1", 'K')};
  std::vector<BuildingElement> later = {named("l0", 'K')};
  std::vector<IfcEntity> entities;
  const auto deciders = [] {
    return [](BuildingElement* e, std::size_t) {
      if (e != nullptr) e->ifc_type = "IFCWALL " + e->name;
      return ElementFate::Kept;
    };
  };
  const auto makers = [] { return [](std::size_t, BuildingElement&) {}; };
  const JoinedElements joined = join_elements(entities, {found, 0, later}, deciders, makers);
  EXPECT_EQ(joined.kept, 3u);
  ASSERT_EQ(entities.size(), 3u);
  for (const auto& [k, name] : {std::pair<std::size_t, const char*>{0, "f0"}, {1, "f1"}, {2, "l0"}})
    EXPECT_EQ(std::get<BuildingElement>(entities[k]).ifc_type, std::string("IFCWALL ") + name);
}

}  // namespace
}  // namespace quelmar
