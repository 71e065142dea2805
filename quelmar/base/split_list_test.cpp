/*
 * Checks that a list cut into an own run and two shared runs reads, compares and changes as one
 * plain sequence. The read and comparison tests set differently cut lists against one fixed
 * vector, so a wrong step from one run to the next shows up as a wrong item. The write tests keep
 * separate handles on the shared runs and look at them again afterwards, since a write must first
 * gather the items into the writer's own vector.
 */
#include "quelmar/base/split_list.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

using Split = SplitList<std::string>;
using Shared = SharedList<std::string>;

const std::vector<std::string> kItems = {"ElementId", "Level", "a text longer than the buffer",
                                         "Type", "Width"};

// The same five items, split every way the three runs allow.
std::vector<Split> every_split() {
  // Two cuts with a <= b give 21 lists, empty runs included. With a = 1 and b = 3 the runs hold 1,
  // 2 and 2 items; with a = b the first shared run is empty, so indexing must pass straight
  // through it.
  std::vector<Split> out;
  for (std::size_t a = 0; a <= kItems.size(); ++a)
    for (std::size_t b = a; b <= kItems.size(); ++b)
      out.emplace_back(std::vector<std::string>(kItems.begin(), kItems.begin() + a),
                       Shared(std::vector<std::string>(kItems.begin() + a, kItems.begin() + b)),
                       Shared(std::vector<std::string>(kItems.begin() + b, kItems.end())));
  return out;
}

TEST(SplitList, ReadsAsOneSequenceHoweverItIsSplit) {
  for (const Split& list : every_split()) {
    // The tens digit is the own run's length and the units digit the first shared run's: 12 means
    // 1, 2 and, by remainder, 2 items.
    SCOPED_TRACE(list.own().size() * 10 + list.shared(0).size());
    ASSERT_EQ(list.size(), kItems.size());
    EXPECT_EQ(list, kItems);
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), kItems);
    for (std::size_t i = 0; i < kItems.size(); ++i) EXPECT_EQ(list[i], kItems[i]);
    EXPECT_EQ(list.front(), kItems.front());
    EXPECT_EQ(list.back(), kItems.back());
    EXPECT_EQ(list.end() - list.begin(), static_cast<std::ptrdiff_t>(kItems.size()));
    EXPECT_EQ(std::find(list.begin(), list.end(), "Type") - list.begin(), 3);
    for (const Split& other : every_split()) EXPECT_EQ(list, other);
  }
}

// The own items taken out keep their room; the list keeps its shared runs
// and whoever shares them sees them as they were.
TEST(SplitList, TakesItsOwnItemsOutWithTheirRoom) {
  std::vector<std::string> own = {"ElementId"};
  own.reserve(4);
  // Moving a vector hands over its buffer, so this address must survive both the move into the
  // list and the move out; a copy on the way would change it.
  const std::string* room = own.data();
  const Shared run({"Level", "a text longer than the buffer"});
  Split list(std::move(own), run);
  const std::vector<std::string> taken = list.take_own();
  EXPECT_EQ(taken, std::vector<std::string>{"ElementId"});
  EXPECT_EQ(taken.data(), room);
  EXPECT_EQ(taken.capacity(), 4u);
  EXPECT_TRUE(list.own().empty());
  // With no own items left, index 0 now falls to the first shared run.
  EXPECT_EQ(list, run.items());
  EXPECT_EQ(run.size(), 2u);
}

TEST(SplitList, TellsListsApartByTheirItemsNotTheirRuns) {
  const Split whole(kItems);
  const struct {
    const char* name;
    Split list;
  } cases[] = {
      {"one item fewer",
       Split({"ElementId"}, Shared({"Level", "a text longer than the buffer", "Type"}))},
      {"one more", Split(kItems, Shared({"Width"}))},
      {"one other", Split({"ElementId"}, Shared({"Level", "a text longer than the buffer", "Type"}),
                          Shared({"Height"}))},
      {"the same items in another order",
       Split({"Level"}, Shared({"ElementId", "a text longer than the buffer", "Type", "Width"}))},
      {"empty", Split()},
  };
  // Sizes of 4, 6 and 0 against 5 are settled by the size check; the other two cases have five
  // items and need the item-by-item walk, "one other" up to its last item.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.list == whole);
    EXPECT_FALSE(whole == c.list);
    EXPECT_FALSE(c.list == kItems);
  }
  EXPECT_TRUE(Split().empty());
  EXPECT_TRUE(Split({}, Shared(), Shared()).empty());
  EXPECT_FALSE(Split({}, Shared(), Shared({"x"})).empty());
}

// Every way of writing a list, each of which leaves the lists that share
// its runs as they were.
TEST(SplitList, AWriteLeavesTheListsThatShareItsRunsAsTheyWere) {
  const Shared alike({"Level", "a text longer than the buffer"});
  const Shared params({"Type", "Width"});
  const struct {
    const char* name;
    void (*write)(Split&);
    std::vector<std::string> expected;
  } cases[] = {
      {"edit",
       [](Split& l) { l.edit()[2] = "edited"; },
       {"ElementId", "Level", "edited", "Type", "Width"}},
      {"push_back",
       [](Split& l) { l.push_back("x"); },
       {"ElementId", "Level", "a text longer than the buffer", "Type", "Width", "x"}},
      {"emplace_back",
       [](Split& l) { l.emplace_back(2, 'y'); },
       {"ElementId", "Level", "a text longer than the buffer", "Type", "Width", "yy"}},
      {"erase_if",
       [](Split& l) { erase_if(l, [](const std::string& s) { return s == "Type"; }); },
       {"ElementId", "Level", "a text longer than the buffer", "Width"}},
      {"clear", [](Split& l) { l.clear(); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Split written({"ElementId"}, alike, params);
    const Split other({"ElementId 2"}, alike, params);
    c.write(written);
    EXPECT_EQ(written, c.expected);
    EXPECT_EQ(other, (std::vector<std::string>{"ElementId 2", "Level",
                                               "a text longer than the buffer", "Type", "Width"}));
    // Equal text alone would not show whether `other` had been given a copy of its own; this does.
    EXPECT_TRUE(other.shared(0).shares_with(alike));
    EXPECT_TRUE(other.shared(1).shares_with(params));
  }
}

// A removal that removes nothing keeps the runs shared: an export that
// drops a property most elements lack copies no element's list.
TEST(SplitList, ARemovalOfNothingKeepsTheRunsShared) {
  const Shared alike({"Level", "Type"});
  Split list({"ElementId"}, alike);
  EXPECT_EQ(erase_if(list, [](const std::string& s) { return s == "Category"; }), 0u);
  EXPECT_TRUE(list.shared(0).shares_with(alike));
  // The scan meets a match, so `edit()` joins the runs before erasing: the shared run ends up
  // empty here, while `alike` keeps both items.
  EXPECT_EQ(erase_if(list, [](const std::string& s) { return s == "Level"; }), 1u);
  EXPECT_EQ(list, (std::vector<std::string>{"ElementId", "Type"}));
  EXPECT_TRUE(list.shared(0).empty());
  EXPECT_EQ(alike, (std::vector<std::string>{"Level", "Type"}));
}

}  // namespace
}  // namespace quelmar
