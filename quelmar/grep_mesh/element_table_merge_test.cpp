// The element pass's names and element information handed over batch by
// batch and made into the scan's tables when it finishes: each batch's ids
// ascend, but a batch's ids may fall before, between and after those of the
// batches before it, and a later batch's entry for an id replaces the
// earlier one, as does any batch's an entry the scan held before.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/geometry_scan.hpp"
#include "quelmar/grep_mesh/record_pass_batches.hpp"

namespace quelmar {
namespace {

using Names = std::map<std::int64_t, std::string>;

// What tells one batch's information for an id from another's.
std::int64_t marker(std::int64_t id, const std::string& name) { return id * 1000 + name.back(); }

TEST(ElementTableMerge, LaterBatchesReplaceAndInterleaveWithEarlierOnes) {
  struct Case {
    const char* what;
    std::vector<Names> batches;
    Names names;
    Names before = {};  // what the scan held before the batches
  };
  const std::vector<Case> cases = {
      {"batches one after another",
       {{{1, "a"}, {2, "b"}}, {{3, "c"}, {4, "d"}}},
       {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}}},
      {"a batch wholly before the earlier one",
       {{{10, "j"}, {11, "k"}}, {{1, "a"}, {2, "b"}}},
       {{1, "a"}, {2, "b"}, {10, "j"}, {11, "k"}}},
      {"a batch between, before and after the earlier ids",
       {{{10, "j"}, {20, "t"}, {30, "x"}}, {{5, "e"}, {12, "l"}, {13, "m"}, {25, "y"}, {40, "z"}}},
       {{5, "e"}, {10, "j"}, {12, "l"}, {13, "m"}, {20, "t"}, {25, "y"}, {30, "x"}, {40, "z"}}},
      {"a later copy of an id replaces the earlier one",
       {{{1, "old"}, {5, "kept"}, {9, "old"}}, {{1, "new"}, {6, "f"}, {9, "new"}}},
       {{1, "new"}, {5, "kept"}, {6, "f"}, {9, "new"}}},
      {"copies and new ids alternating",
       {{{2, "b"}, {4, "d"}, {6, "f"}}, {{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}, {7, "G"}}},
       {{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}, {6, "f"}, {7, "G"}}},
      {"many batches, each a stride through the ids",
       {{{1, "a"}, {4, "d"}, {7, "g"}},
        {{2, "b"}, {5, "e"}, {8, "h"}},
        {{3, "c"}, {6, "f"}},
        {{4, "D"}, {9, "i"}}},
       {{1, "a"}, {2, "b"}, {3, "c"}, {4, "D"}, {5, "e"}, {6, "f"}, {7, "g"}, {8, "h"}, {9, "i"}}},
      {"empty batches among them",
       {{}, {{3, "c"}}, {}, {{1, "a"}, {3, "C"}}, {}},
       {{1, "a"}, {3, "C"}}},
      {"entries the scan held before the batches",
       {{{2, "b"}, {5, "e"}}},
       {{1, "x"}, {2, "b"}, {5, "e"}, {8, "y"}},
       {{1, "x"}, {2, "old"}, {8, "y"}}},
      {"ids past 32 bits and below zero, after others and before",
       {{{2, "b"}, {std::int64_t{1} << 40, "w"}}, {{-3, "n"}, {2, "B"}}, {{-3, "N"}, {4, "d"}}},
       {{-3, "N"}, {1, "a"}, {2, "B"}, {4, "d"}, {std::int64_t{1} << 40, "w"}},
       {{1, "a"}}},
      {"the largest id of 32 bits",
       {{{4294967295, "m"}}, {{0, "z"}, {4294967295, "M"}}},
       {{0, "z"}, {4294967295, "M"}}},
      {"an id held before and in two later batches, the last batch's",
       {{{3, "p"}, {7, "q"}}, {{0, "o"}, {3, "r"}}, {{3, "s"}, {9, "t"}}},
       {{0, "o"}, {3, "s"}, {5, "v"}, {7, "q"}, {9, "t"}},
       {{3, "u"}, {5, "v"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GeometryScan scan;
    for (const auto& [id, name] : c.before) {
      scan.names.emplace(id, name);
      ElementInfo info;
      info.level = marker(id, name);
      scan.infos.emplace(id, std::move(info));
    }
    for (const Names& names : c.batches) {
      ElementBatch batch;
      batch.name_entries = names;
      for (const auto& [id, name] : names) {
        ElementInfo info;
        info.level = marker(id, name);
        batch.info_entries.emplace(id, std::move(info));
      }
      merge_element_tables(scan, batch);
      EXPECT_TRUE(batch.name_entries.empty());
      EXPECT_TRUE(batch.info_entries.empty());
    }
    settle_element_tables(scan);
    EXPECT_TRUE(scan.name_runs.empty());
    EXPECT_TRUE(scan.info_runs.empty());
    EXPECT_EQ(scan.names, c.names);
    ASSERT_EQ(scan.infos.size(), c.names.size());
    auto info = scan.infos.begin();
    for (const auto& [id, name] : c.names) {
      ASSERT_EQ(info->first, id);
      // The information came with the name: the same batch's.
      EXPECT_EQ(info->second.level, marker(id, name));
      ++info;
    }
  }
}

// The decode's results handed over to the batch's tables: each element's
// information comes as a node of its own, which a table that holds the id
// already does not take, and the later result must still win there.
TEST(ElementTableMerge, HandOverKeepsTheLastResultOfAnIdAndLeavesHeldFactsWithThem) {
  enum class Kind { Element, Appearance, HeldTypeClass };
  struct Result {
    std::int64_t id;
    std::optional<std::int64_t> level;  // the information, when the result has one
    std::optional<std::string> name;
    Kind kind = Kind::Element;
  };
  struct Case {
    const char* what;
    std::vector<std::optional<Result>> results;
    std::map<std::int64_t, std::int64_t> levels;  // the batch's information, by id
    Names names;
    std::vector<std::size_t> keeping_info;  // results that keep their information
  };
  const std::vector<Case> cases = {
      {"ids ascending",
       {Result{1, 10, "a"}, Result{2, 20, "b"}},
       {{1, 10}, {2, 20}},
       {{1, "a"}, {2, "b"}},
       {}},
      {"a later copy of an id replaces the earlier one's information and name",
       {Result{5, 50, "old"}, Result{3, 30, "c"}, Result{5, 51, "new"}},
       {{3, 30}, {5, 51}},
       {{3, "c"}, {5, "new"}},
       {}},
      {"a copy without information leaves the earlier one's",
       {Result{4, 40, "d"}, Result{4, std::nullopt, "D"}},
       {{4, 40}},
       {{4, "D"}},
       {}},
      {"a copy with information after one without",
       {Result{4, std::nullopt, std::nullopt}, Result{4, 41, std::nullopt}},
       {{4, 41}},
       {},
       {}},
      {"no result, an appearance and a held type's class stay out",
       {std::nullopt, Result{7, 70, "x", Kind::Appearance}, Result{8, 80, "y", Kind::HeldTypeClass},
        Result{9, 90, "z"}},
       {{9, 90}},
       {{9, "z"}},
       {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ElementBatch batch;
    for (const auto& result : c.results) {
      auto& facts = batch.results.emplace_back();
      if (!result) continue;
      facts.emplace();
      facts->id = result->id;
      facts->name = result->name;
      facts->appearance_asset = result->kind == Kind::Appearance;
      facts->held_type_class = result->kind == Kind::HeldTypeClass;
      if (result->level) {
        ElementInfo info;
        info.level = result->level;
        facts->info = element_info_entry(result->id, std::move(info));
      }
    }
    hand_over_element_tables(batch);
    std::map<std::int64_t, std::int64_t> levels;
    for (const auto& [id, info] : batch.info_entries) levels.emplace(id, info.level.value_or(-1));
    EXPECT_EQ(levels, c.levels);
    EXPECT_EQ(batch.name_entries, c.names);
    for (std::size_t i = 0; i < c.results.size(); ++i) {
      const auto& facts = batch.results[i];
      const bool kept = std::ranges::find(c.keeping_info, i) != c.keeping_info.end();
      EXPECT_EQ(facts && !facts->info.empty(), kept) << "result " << i;
      if (kept) {
        EXPECT_EQ(facts->info.key(), c.results[i]->id);
      }
    }
  }
}

// The lists of the information handed over are shared as sharing each in
// turn shares them: an element that holds the very list of the element
// before it takes that one's answer, and only then. A list of equal items
// but a block of its own, another list between two of one block, or an
// empty one must each be shared on its own: taken for the list before it,
// an element would hold another element's parameters or references.
TEST(ElementTableMerge, ListsAreSharedAsSharingEachInTurnShares) {
  using Params = std::vector<std::pair<std::int64_t, ParamValue>>;
  using Refs = std::vector<std::pair<std::string, std::int64_t>>;
  const auto params_of = [](std::int64_t n) {
    return ParamList(Params{{-1001203, ParamValue{ParamValue::Int{n}}}});
  };
  const auto refs_of = [](std::int64_t n) { return ElementRefs(Refs{{"m_typeId", n}}); };
  // Each element by a letter: 'A' and 'B' one block each, handed on from
  // element to element; 'a' a list of A's items in a block of its own;
  // '-' no list.
  const ParamList a_params = params_of(1);
  const ParamList b_params = params_of(2);
  const ElementRefs a_refs = refs_of(1);
  const ElementRefs b_refs = refs_of(2);
  struct Case {
    const char* what;
    std::vector<std::string> batches;
  };
  const Case cases[] = {
      {"the very list of the element before, again and again", {"AAAA"}},
      {"a list of equal items after the very one", {"AAaA"}},
      {"equal lists, each its own block", {"aaa"}},
      {"another list between two of one block", {"ABAB"}},
      {"no list between two of one block", {"A-A-"}},
      {"one block through batches", {"AA", "AB", "aA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GeometryScan scan;
    AlikeParamLists alike_params;
    AlikeRefs alike_refs;
    std::int64_t id = 0;
    for (const std::string& elements : c.batches) {
      ElementBatch batch;
      std::vector<std::pair<ParamList, ElementRefs>> expected;
      for (const char element : elements) {
        ElementInfo info;
        if (element == 'A') info.params = a_params, info.refs = a_refs;
        if (element == 'B') info.params = b_params, info.refs = b_refs;
        if (element == 'a') info.params = params_of(1), info.refs = refs_of(1);
        expected.emplace_back(alike_params.shared(info.params), alike_refs.shared(info.refs));
        batch.info_entries.emplace(++id, std::move(info));
      }
      merge_element_tables(scan, batch);
      ASSERT_FALSE(scan.info_runs.empty());
      const auto& run = scan.info_runs.back();
      ASSERT_EQ(run.size(), expected.size());
      auto entry = run.begin();
      for (std::size_t i = 0; i < expected.size(); ++i, ++entry) {
        SCOPED_TRACE(i);
        const ElementInfo& info = entry->second;
        EXPECT_EQ(info.params.items(), expected[i].first.items());
        EXPECT_EQ(info.refs.items(), expected[i].second.items());
        // The block sharing each in turn gives, where there is one.
        EXPECT_EQ(info.params.empty() ? nullptr : &info.params.items(),
                  expected[i].first.empty() ? nullptr : &expected[i].first.items());
        EXPECT_EQ(info.refs.empty() ? nullptr : &info.refs.items(),
                  expected[i].second.empty() ? nullptr : &expected[i].second.items());
      }
    }
  }
}

// The information of every element of a document is kept in a node of the
// scan's table: past 160 bytes a node takes the allocator's next class, of
// 192. The facts few elements carry are boxed to keep it there, and a flag
// put between the wider members costs a word of its own.
TEST(ElementTableMerge, AnElementsInformationFitsItsNodesSizeClass) {
  constexpr std::size_t kTreeNodeLinks = 32;  // colour, parent, left, right
  EXPECT_LE(kTreeNodeLinks + sizeof(ElementInfoEntries::value_type), 160U);
}

}  // namespace
}  // namespace quelmar
