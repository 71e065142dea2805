#include "quelmar/base/shared_list.hpp"

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

using Entry = std::pair<int, std::string>;
using List = SharedList<Entry>;

const std::vector<Entry> kRead = {{1, "Level 1"}, {2, "a text longer than the small buffer"}};

// Every way of writing a copy, each of which must leave the list it was
// copied from as it was read.
struct WriteCase {
  const char* name;
  void (*write)(List&);
  std::vector<Entry> expected;
};

TEST(SharedList, AWriteToOneCopyLeavesTheOthersAsRead) {
  const WriteCase cases[] = {
      {"edit", [](List& l) { l.edit()[1].second = "edited"; }, {{1, "Level 1"}, {2, "edited"}}},
      {"push_back",
       [](List& l) {
         l.push_back({3, "x"});
       },
       {kRead[0], kRead[1], {3, "x"}}},
      {"emplace_back", [](List& l) { l.emplace_back(3, "x"); }, {kRead[0], kRead[1], {3, "x"}}},
      {"erase one", [](List& l) { l.erase(l.begin()); }, {kRead[1]}},
      {"erase a range", [](List& l) { l.erase(l.begin(), l.end()); }, {}},
      {"insert",
       [](List& l) {
         l.insert(l.begin() + 1, {9, "y"});
       },
       {kRead[0], {9, "y"}, kRead[1]}},
      {"erase_if",
       [](List& l) { erase_if(l, [](const Entry& e) { return e.first == 1; }); },
       {kRead[1]}},
      {"clear", [](List& l) { l.clear(); }, {}},
      {"assign",
       [](List& l) {
         l = std::vector<Entry>{{7, "z"}};
       },
       {{7, "z"}}},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const List read(kRead);
    List copy = read;
    List other = read;
    EXPECT_TRUE(copy.shares_with(read));
    c.write(copy);
    EXPECT_EQ(copy, c.expected);
    EXPECT_EQ(read, kRead);
    EXPECT_EQ(other, kRead);
    EXPECT_TRUE(other.shares_with(read));
    EXPECT_FALSE(copy.shares_with(read));
  }
}

TEST(SharedList, AListNoOneSharesIsWrittenInPlaceAndAWriteThatChangesNothingCopiesNothing) {
  List alone(kRead);
  const Entry* const first = alone.data();
  alone.edit()[0].second = "renamed";
  EXPECT_EQ(alone.data(), first);
  alone.push_back({3, "x"});
  EXPECT_EQ(alone.size(), 3u);

  const List read(kRead);
  List copy = read;
  EXPECT_EQ(erase_if(copy, [](const Entry& e) { return e.first == 5; }), 0u);
  EXPECT_TRUE(copy.shares_with(read));
  copy.shrink_to_fit();
  EXPECT_TRUE(copy.shares_with(read));
}

TEST(SharedList, ReadsAsTheVectorItHoldsAndTheEmptyListHoldsNothing) {
  const List empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(empty.begin(), empty.end());
  EXPECT_EQ(empty, List(std::vector<Entry>{}));
  EXPECT_FALSE(empty.shares_with(List()));

  const List read(kRead);
  const std::vector<Entry>& as_vector = read;
  EXPECT_EQ(as_vector, kRead);
  EXPECT_EQ(read[1], kRead[1]);
  EXPECT_EQ(read.front(), kRead.front());
  EXPECT_EQ(read.back(), kRead.back());
  // Equal by content, whether made apart or shared.
  EXPECT_EQ(read, List(kRead));
  EXPECT_NE(read, List({kRead[0]}));

  List moved_from(kRead);
  const List moved(std::move(moved_from));
  EXPECT_EQ(moved, kRead);
}

// One block is the very list, not an equal one: a reader that hands back
// the answer it kept for a list given again would hand an answer for the
// list before to one made apart, or to a copy written since. The empty
// lists held without a block are one; one emptied with its room kept is not.
TEST(SharedList, SameBlockIsTheVeryListNotAnEqualOne) {
  const List read(kRead);
  List written = read;
  written.edit()[0].first = 1;  // the same items, in a block of its own
  List kept_room(kRead);
  kept_room.clear_keeping_room();
  const struct {
    const char* what;
    List a;
    List b;
    bool same;
  } cases[] = {
      {"a copy", read, read, true},
      {"the same items made apart", read, List(kRead), false},
      {"a copy written since", read, written, false},
      {"two empty lists", List(), List(std::vector<Entry>{}), true},
      {"an empty list and one emptied with its room kept", List(), kept_room, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a.same_block(c.b), c.same);
    EXPECT_EQ(c.b.same_block(c.a), c.same);
  }
}

// Copies made and dropped on many threads at once while each writes its
// own: no copy sees another's writes, and the counts stay right (a wrong
// count frees a list still read, which the sanitized build reports).
TEST(SharedList, CopiesAreReadAndWrittenOnManyThreads) {
  const List read(kRead);
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&read, &wrong, t] {
      for (int round = 0; round < 2000; ++round) {
        List copy = read;
        if (round % 2 == 0) copy.edit()[0].first = t;
        if (read != kRead || (round % 2 == 0 && copy[0].first != t)) ++wrong[t];
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
  EXPECT_EQ(read, kRead);
}

// Copies made into many holders at once count one reference each, whatever
// the holders held before: a holder of a list of its own lets it go, one
// that shared the list already keeps one reference, and the empty list
// leaves its holders empty. A count too low frees the list while a holder
// still reads it (the sanitized build reports it); one too high keeps the
// last holder from writing in place.
TEST(SharedList, CopiesIntoManyHoldersCountOneReferenceEach) {
  List shared(kRead);
  std::vector<List> holders = {List{}, List({{3, "its own"}}), shared, List({{4, "another"}})};
  std::vector<List*> into;
  for (List& holder : holders) into.push_back(&holder);
  shared.copy_into(into);
  for (const List& holder : holders) {
    EXPECT_TRUE(holder.shares_with(shared));
    EXPECT_EQ(holder, kRead);
  }
  shared.clear();
  holders.erase(holders.begin(), holders.begin() + 3);
  const Entry* before = holders[0].data();
  holders[0].edit()[0].first = 9;
  EXPECT_EQ(holders[0].data(), before) << "the last holder should write in place";

  const List empty;
  List own(kRead);
  List* const one[] = {&own};
  empty.copy_into(one);
  EXPECT_TRUE(own.empty());
}

}  // namespace
}  // namespace quelmar
