#include "quelmar/base/arena_vector.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "quelmar/base/block_arena.hpp"

namespace quelmar {
namespace {

// An element that owns heap memory and counts the live ones: a missed or a
// doubled destruction shows in the count, and a use of a destroyed or
// freed one under the sanitizers.
struct Item {
  static inline int live = 0;
  std::string text;

  Item() : text("default item, long enough to live on the heap") { ++live; }
  Item(std::string t) : text(std::move(t)) { ++live; }  // NOLINT: built from text in the tables
  Item(const Item& other) : text(other.text) { ++live; }
  Item(Item&& other) noexcept : text(std::move(other.text)) { ++live; }
  Item& operator=(const Item&) = default;
  Item& operator=(Item&&) noexcept = default;
  ~Item() { --live; }
  friend bool operator==(const Item&, const Item&) = default;
};

std::string long_text(int i) { return "item " + std::to_string(i) + " with a heap-sized tail"; }

std::vector<std::string> texts(const ArenaVector<Item>& v) {
  std::vector<std::string> out;
  for (const Item& item : v) out.push_back(item.text);
  return out;
}

// Each edit done to an ArenaVector and to a std::vector of the same
// elements, in arena storage and on the heap: the two agree after every
// edit, and no element is leaked or destroyed twice.
TEST(ArenaVector, EditsAgreeWithStdVectorInArenaAndOnTheHeap) {
  using Edit = std::function<void(ArenaVector<Item>&, std::vector<std::string>&)>;
  struct Case {
    const char* what;
    Edit edit;
  };
  const Case cases[] = {
      {"push past the capacity",
       [](auto& v, auto& s) {
         for (int i = 0; i < 9; ++i) {
           v.push_back(Item(long_text(i)));
           s.push_back(long_text(i));
         }
       }},
      {"push an element of its own when full",
       [](auto& v, auto& s) {
         while (v.size() < v.capacity()) {
           v.push_back(v.front());
           s.push_back(s.front());
         }
         v.push_back(v.front());
         s.push_back(s.front());
       }},
      {"insert at the front, in the middle, at the end",
       [](auto& v, auto& s) {
         v.insert(v.begin(), Item("front"));
         s.insert(s.begin(), "front");
         v.insert(v.begin() + 2, Item("middle"));
         s.insert(s.begin() + 2, "middle");
         v.insert(v.end(), Item("end"));
         s.insert(s.end(), "end");
       }},
      {"insert a range of its own",
       [](auto& v, auto& s) {
         v.insert(v.begin() + 1, v.begin(), v.end());
         const std::vector<std::string> before = s;
         s.insert(s.begin() + 1, before.begin(), before.end());
       }},
      {"erase one and a range",
       [](auto& v, auto& s) {
         v.erase(v.begin() + 1);
         s.erase(s.begin() + 1);
         v.erase(v.begin(), v.begin() + 2);
         s.erase(s.begin(), s.begin() + 2);
       }},
      {"erase_if",
       [](auto& v, auto& s) {
         EXPECT_EQ(erase_if(v, [](const Item& i) { return i.text.find('1') != std::string::npos; }),
                   1u);
         std::erase_if(s, [](const std::string& t) { return t.find('1') != std::string::npos; });
       }},
      {"resize down and up, pop, clear and refill",
       [](auto& v, auto& s) {
         v.resize(2);
         s.resize(2);
         v.resize(5, Item("filler"));
         s.resize(5, "filler");
         v.pop_back();
         s.pop_back();
         v.clear();
         s.clear();
         v.emplace_back("again");
         s.emplace_back("again");
       }},
      {"assign copies of an element of its own",
       [](auto& v, auto& s) {
         v.assign(5, v[1]);
         s.assign(5, s[1]);
       }},
      {"assign from an element's copy and shrink",
       [](auto& v, auto& s) {
         v = ArenaVector<Item>{v.back(), v.front()};
         s = {s.back(), s.front()};
         v.shrink_to_fit();
         EXPECT_EQ(v.capacity(), v.size());
       }},
  };
  for (const bool in_arena : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (in_arena ? " in an arena" : " on the heap"));
      {
        BlockArena arena(64);
        ArenaVector<Item> v;
        if (in_arena) {
          v.reserve_in(arena, 4);
          EXPECT_TRUE(v.in_arena());
        }
        std::vector<std::string> s;
        for (int i = 0; i < 4; ++i) {
          v.emplace_back(long_text(i));
          s.push_back(long_text(i));
        }
        EXPECT_EQ(v.in_arena(), in_arena);
        c.edit(v, s);
        EXPECT_EQ(texts(v), s);
        EXPECT_EQ(Item::live, static_cast<int>(v.size()));
      }
      EXPECT_EQ(Item::live, 0);
    }
  }
}

// Copies go to the heap and outlive the arena; a growth moves arena storage
// to the heap; moves take the storage where it lies. Read after the arena
// is gone, a copy still left in it would be a use after free.
TEST(ArenaVector, CopiesAndGrowthLeaveTheArenaMovesKeepTheirStorage) {
  ArenaVector<Item> copied;
  ArenaVector<Item> grown;
  {
    BlockArena arena;
    ArenaVector<Item> v;
    v.reserve_in(arena, 2);
    v.emplace_back(long_text(1));
    v.emplace_back(long_text(2));
    copied = v;
    EXPECT_FALSE(copied.in_arena());
    EXPECT_EQ(copied, v);

    ArenaVector<Item> moved(std::move(v));
    EXPECT_TRUE(moved.in_arena());
    EXPECT_TRUE(v.empty());
    EXPECT_FALSE(v.in_arena());

    moved.push_back(Item(long_text(3)));
    EXPECT_FALSE(moved.in_arena());
    grown = std::move(moved);
  }
  EXPECT_EQ(texts(copied), (std::vector<std::string>{long_text(1), long_text(2)}));
  EXPECT_EQ(texts(grown), (std::vector<std::string>{long_text(1), long_text(2), long_text(3)}));
}

// An object's fields replaced by those of an object it holds: the source
// lies inside the elements the assignment gives up.
TEST(ArenaVector, AssignmentFromInsideItsOwnElements) {
  struct Node {
    std::string name;
    ArenaVector<Node> children;
  };
  for (const bool by_move : {false, true}) {
    SCOPED_TRACE(by_move ? "moved" : "copied");
    ArenaVector<Node> top;
    top.push_back(Node{long_text(0), {}});
    top.front().children.push_back(Node{long_text(1), {}});
    top.front().children.push_back(Node{long_text(2), {}});
    if (by_move)
      top = std::move(top.front().children);
    else
      top = top.front().children;
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].name, long_text(1));
    EXPECT_EQ(top[1].name, long_text(2));
  }
}

// An element with or without a heap text, which says when it holds
// nothing to release.
struct Mixed {
  static inline int owners = 0;  // live elements that hold a text
  std::string text;              // empty: nothing to release
  explicit Mixed(std::string t) : text(std::move(t)) { owners += text.empty() ? 0 : 1; }
  // A move hands the text on: the element moved from holds nothing.
  Mixed(Mixed&& other) noexcept : text(std::exchange(other.text, {})) {}
  Mixed& operator=(Mixed&& other) noexcept {
    owners -= text.empty() ? 0 : 1;
    text = std::exchange(other.text, {});
    return *this;
  }
  ~Mixed() {
    EXPECT_FALSE(text.empty()) << "a plain element's destructor ran";
    --owners;
  }
  bool holds_nothing_to_release() const noexcept { return text.empty(); }
};

// Elements that say they hold nothing to release are not destroyed; every
// other one is, exactly once, whichever way it goes (the vector's end, a
// clear, an erase, the move of a growth), so nothing is leaked (the
// sanitizers see the heap text of a skipped owner) or destroyed twice.
TEST(ArenaVector, SkipsOnlyTheElementsThatHoldNothingToRelease) {
  using Edit = std::function<void(ArenaVector<Mixed>&)>;
  const std::pair<const char*, Edit> cases[] = {
      {"the vector's end", [](ArenaVector<Mixed>&) {}},
      {"clear", [](ArenaVector<Mixed>& v) { v.clear(); }},
      {"erase", [](ArenaVector<Mixed>& v) { v.erase(v.begin() + 1, v.begin() + 4); }},
      {"growth", [](ArenaVector<Mixed>& v) { v.reserve(v.capacity() * 4); }},
  };
  for (const auto& [what, edit] : cases) {
    for (const bool in_arena : {false, true}) {
      SCOPED_TRACE(std::string(what) + (in_arena ? " in the arena" : " on the heap"));
      BlockArena arena;
      {
        ArenaVector<Mixed> v;
        if (in_arena) v.reserve_in(arena, 8);
        for (int i = 0; i < 8; ++i) v.emplace_back(i % 3 == 0 ? long_text(i) : std::string());
        edit(v);
        EXPECT_EQ(Mixed::owners, std::count_if(v.begin(), v.end(),
                                               [](const Mixed& m) { return !m.text.empty(); }));
      }
      EXPECT_EQ(Mixed::owners, 0);
    }
  }
}

// A growth in the arena moves the elements there from wherever they lie
// (nowhere yet, the heap, an earlier room in the arena), each once, and
// gives heap storage back; a room already large enough stays. A drop ends
// elements that hold nothing without a destructor (a plain element's would
// fail) and gives heap storage back (the sanitizers see a leaked block).
TEST(ArenaVector, GrowsInTheArenaAndDropsItsElementsWithoutDestroyingThem) {
  enum class From { Nothing, Heap, Arena };
  for (const From from : {From::Nothing, From::Heap, From::Arena}) {
    SCOPED_TRACE(static_cast<int>(from));
    BlockArena arena(64);
    {
      ArenaVector<Item> v;
      if (from == From::Arena) v.reserve_in(arena, 3);
      std::vector<std::string> s;
      for (int i = 0; i < (from == From::Nothing ? 0 : 3); ++i) {
        v.emplace_back(long_text(i));
        s.push_back(long_text(i));
      }
      EXPECT_EQ(v.in_arena(), from == From::Arena);
      v.grow_in(arena, 10);
      EXPECT_TRUE(v.in_arena());
      EXPECT_EQ(v.capacity(), 10u);
      const Item* room = v.data();
      for (int i = 3; i < 10; ++i) {
        v.emplace_back(long_text(i));
        s.push_back(long_text(i));
      }
      v.grow_in(arena, 8);
      EXPECT_EQ(v.data(), room);
      EXPECT_EQ(texts(v), s);
      EXPECT_EQ(Item::live, static_cast<int>(s.size()));
    }
    EXPECT_EQ(Item::live, 0);
    for (const bool in_arena : {false, true}) {
      ArenaVector<Mixed> plain;
      if (in_arena) plain.grow_in(arena, 8);
      for (int i = 0; i < 6; ++i) plain.emplace_back(std::string());
      EXPECT_EQ(plain.in_arena(), in_arena);
      plain.drop_elements();
      EXPECT_TRUE(plain.empty());
      EXPECT_EQ(plain.capacity(), 0u);
      plain.emplace_back(long_text(1));
      EXPECT_EQ(Mixed::owners, 1);
    }
    EXPECT_EQ(Mixed::owners, 0);
  }
}

// Appends one at a time into room reserved in an arena beside another
// list, and on the heap: each stays where it is while there is room, and
// the one past the room (exactly at capacity) moves the list rather than
// writing past its end, into the neighbour's first element. Then on, after
// the grow, each further grow comes only when the new room is full.
TEST(ArenaVector, AppendsFillTheRoomExactlyAndGrowOnlyPastIt) {
  for (const std::size_t room : {1u, 3u, 4u, 7u}) {
    for (const bool in_arena : {true, false}) {
      SCOPED_TRACE(std::to_string(room) + (in_arena ? " in an arena" : " on the heap"));
      BlockArena arena(256);
      ArenaVector<std::uint64_t> v;
      ArenaVector<std::uint64_t> neighbour;
      if (in_arena) {
        v.reserve_in(arena, room);
        neighbour.reserve_in(arena, 1);
        ASSERT_EQ(neighbour.data(), v.data() + room);  // adjacent: an overrun lands there
        neighbour.push_back(0xABCD);
      } else {
        v.reserve(room);
      }
      std::vector<std::uint64_t> model;
      std::size_t capacity = room;
      const std::uint64_t* storage = v.data();
      for (std::uint64_t i = 0; i < 40; ++i) {
        const bool full = model.size() == capacity;
        const std::uint64_t& added =
            i % 2 == 0 ? v.emplace_back(i * 3) : (v.push_back(i * 3), v.back());
        model.push_back(i * 3);
        if (full) {
          capacity = std::max<std::size_t>(capacity * 2, 4);
          EXPECT_NE(v.data(), storage) << "append " << i;
          EXPECT_FALSE(v.in_arena());
          storage = v.data();
        } else {
          EXPECT_EQ(v.data(), storage) << "append " << i;
          EXPECT_EQ(v.in_arena(), in_arena && i < room);
        }
        EXPECT_EQ(&added, v.data() + i);
        ASSERT_EQ(v.size(), model.size());
        ASSERT_EQ(v.capacity(), capacity) << "append " << i;
      }
      EXPECT_EQ(v, model);
      if (in_arena) {
        EXPECT_EQ(neighbour, (std::vector<std::uint64_t>{0xABCD}));
      }
    }
  }
}

// Lists kept to one length, appended to in turn at the length their caller
// knows, as a decoder appends an object's entries: each element lands at that
// length, in the room reserved (the arena's neighbour after it untouched),
// each list ends one longer, and elements that own memory, or are lists
// themselves, live once and are destroyed with their list.
TEST(ArenaVector, AppendsAtAKnownSizeFillLockstepListsInPlace) {
  for (const bool in_arena : {true, false}) {
    SCOPED_TRACE(in_arena ? "in an arena" : "on the heap");
    constexpr std::size_t kRoom = 5;
    {
      BlockArena arena(1024);
      ArenaVector<Item> items;
      ArenaVector<ArenaVector<std::uint64_t>> lists;
      ArenaVector<std::uint64_t> neighbour;
      if (in_arena) {
        items.reserve_in(arena, kRoom);
        lists.reserve_in(arena, kRoom);
        neighbour.reserve_in(arena, 1);
        neighbour.push_back(0xABCD);
      } else {
        items.reserve(kRoom);
        lists.reserve(kRoom);
      }
      const Item* item_storage = items.data();
      const ArenaVector<std::uint64_t>* list_storage = lists.data();
      for (std::size_t at = 0; at < kRoom; ++at) {
        Item& item = items.emplace_back_in_room_at(at, long_text(static_cast<int>(at)));
        ArenaVector<std::uint64_t>& list = lists.emplace_back_in_room_at(at);
        for (std::uint64_t k = 0; k < at; ++k) list.push_back(k);
        EXPECT_EQ(&item, item_storage + at);
        EXPECT_EQ(&list, list_storage + at);
        ASSERT_EQ(items.size(), at + 1);
        ASSERT_EQ(lists.size(), at + 1);
      }
      EXPECT_EQ(items.data(), item_storage);
      EXPECT_EQ(items.in_arena(), in_arena);
      EXPECT_EQ(Item::live, static_cast<int>(kRoom));
      for (std::size_t at = 0; at < kRoom; ++at) {
        EXPECT_EQ(items[at].text, long_text(static_cast<int>(at)));
        EXPECT_EQ(lists[at].size(), at);
      }
      if (in_arena) {
        EXPECT_EQ(neighbour, (std::vector<std::uint64_t>{0xABCD}));
      }
    }
    EXPECT_EQ(Item::live, 0);
  }
}

// Elements made in room past the size, as a decoder fills lists in step
// with one that alone counts them: each lands at the place it is given,
// none counts (nor is read back, nor destroyed) before the list ends past
// it, and the list's end may be moved on in runs. Once ended, they live
// once and go with their list, which kept its storage (the arena's
// neighbour after it untouched).
TEST(ArenaVector, ElementsMadeInRoomCountOnceTheListEndsPastThem) {
  struct Case {
    const char* name;
    bool in_arena;
    std::vector<std::size_t> ends;  // where the list ends after each run
  };
  const std::vector<Case> cases = {
      {"in an arena, ended once", true, {5}},
      {"in an arena, ended in runs", true, {2, 2, 4, 5}},
      {"on the heap, ended in runs", false, {1, 3, 5}},
      {"nothing made", true, {0}},
  };
  constexpr std::size_t kRoom = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      BlockArena arena(1024);
      ArenaVector<Item> items;
      ArenaVector<std::uint64_t> neighbour;
      if (c.in_arena) {
        items.reserve_in(arena, kRoom);
        neighbour.reserve_in(arena, 1);
        neighbour.push_back(0xABCD);
      } else {
        items.reserve(kRoom);
      }
      const Item* storage = items.data();
      std::size_t made = 0;
      std::size_t ended = 0;
      for (const std::size_t end : c.ends) {
        for (; made < end; ++made) {
          Item& item = items.construct_in_room(made, long_text(static_cast<int>(made)));
          EXPECT_EQ(&item, storage + made);
        }
        EXPECT_EQ(Item::live, static_cast<int>(made));
        EXPECT_EQ(items.size(), ended);  // made, not yet counted
        items.end_at(end);
        ended = end;
        ASSERT_EQ(items.size(), end);
      }
      EXPECT_EQ(items.data(), storage);
      EXPECT_EQ(items.in_arena(), c.in_arena);
      std::vector<std::string> expected;
      for (std::size_t at = 0; at < c.ends.back(); ++at)
        expected.push_back(long_text(static_cast<int>(at)));
      EXPECT_EQ(texts(items), expected);
      if (c.in_arena) {
        EXPECT_EQ(neighbour, (std::vector<std::uint64_t>{0xABCD}));
      }
    }
    EXPECT_EQ(Item::live, 0);
  }
}

// A list that reads another's arena elements: both see them, an edit of
// either list's length leaves the other's as it was (an append past the
// shared room moves that list alone to the heap, with its own copy), and
// neither teardown gives the arena's storage to the heap (the sanitizers
// would report it).
TEST(ArenaVector, SharedArenaElementsStayTheSourcesUntilAListGrows) {
  enum class Edit { None, AppendToSharer, AppendToSource, PopSharer, ClearSource };
  struct Case {
    const char* name;
    Edit edit;
    std::vector<std::uint64_t> source;
    std::vector<std::uint64_t> sharer;
    bool sharer_in_arena;
  };
  const std::vector<Case> cases = {
      {"read alike", Edit::None, {4, 5, 6}, {4, 5, 6}, true},
      {"an append moves the sharer alone", Edit::AppendToSharer, {4, 5, 6}, {4, 5, 6, 9}, false},
      {"an append to the source leaves the sharer",
       Edit::AppendToSource,
       {4, 5, 6, 9},
       {4, 5, 6},
       true},
      {"a shorter sharer", Edit::PopSharer, {4, 5, 6}, {4, 5}, true},
      {"an emptied source", Edit::ClearSource, {}, {4, 5, 6}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockArena arena(256);
    ArenaVector<std::uint64_t> source;
    source.reserve_in(arena, 4);  // room for one append past what is shared
    for (const std::uint64_t v : {4, 5, 6}) source.emplace_back_in_room(v);
    ArenaVector<std::uint64_t> sharer;
    sharer.share_arena_elements(source);
    EXPECT_EQ(sharer.data(), source.data());
    EXPECT_EQ(sharer.capacity(), 3u);
    switch (c.edit) {
      case Edit::None: break;
      case Edit::AppendToSharer: sharer.push_back(9); break;
      case Edit::AppendToSource: source.push_back(9); break;
      case Edit::PopSharer: sharer.pop_back(); break;
      case Edit::ClearSource: source.clear(); break;
    }
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(sharer, c.sharer);
    EXPECT_EQ(sharer.in_arena(), c.sharer_in_arena);
    EXPECT_TRUE(source.in_arena());
  }
  // A change in place is seen through both: the one the record walk makes
  // of targets never decoded, which the children then drop.
  BlockArena arena(256);
  ArenaVector<std::uint64_t> source;
  source.reserve_in(arena, 2);
  source.emplace_back_in_room(1);
  source.emplace_back_in_room(2);
  ArenaVector<std::uint64_t> sharer;
  sharer.share_arena_elements(source);
  source[1] = 7;
  EXPECT_EQ(sharer, (std::vector<std::uint64_t>{1, 7}));
}

// Elements appended together, each made from its index: into the room left
// they go in place and end exactly there (the neighbour after an arena's room
// is untouched), past it they all move to the heap together, and every
// element made lives once, whether or not the list moved.
TEST(ArenaVector, ElementsMadeTogetherFillTheRoomLeftOrMoveOnce) {
  struct Case {
    const char* what;
    std::size_t room;
    std::size_t before;  // elements already in the list
    std::size_t made;
  };
  const Case cases[] = {
      {"none", 4, 2, 0},
      {"into an empty list's room", 4, 0, 4},
      {"the rest of the room", 5, 2, 3},
      {"one past the room", 4, 2, 3},
      {"far past the room", 2, 1, 9},
  };
  for (const bool in_arena : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (in_arena ? " in an arena" : " on the heap"));
      {
        BlockArena arena(512);
        ArenaVector<Item> v;
        ArenaVector<std::uint64_t> neighbour;
        if (in_arena) {
          v.reserve_in(arena, c.room);
          neighbour.reserve_in(arena, 1);
          ASSERT_EQ(static_cast<void*>(neighbour.data()), static_cast<void*>(v.data() + c.room));
          neighbour.push_back(0xABCD);
        } else {
          v.reserve(c.room);
        }
        std::vector<std::string> model;
        for (std::size_t i = 0; i < c.before; ++i) {
          v.emplace_back(long_text(static_cast<int>(i)));
          model.push_back(long_text(static_cast<int>(i)));
        }
        const Item* storage = v.data();
        v.append_made(c.made,
                      [&](std::size_t i) { return Item(long_text(static_cast<int>(100 + i))); });
        for (std::size_t i = 0; i < c.made; ++i)
          model.push_back(long_text(static_cast<int>(100 + i)));
        EXPECT_EQ(texts(v), model);
        EXPECT_EQ(Item::live, static_cast<int>(model.size()));
        const bool fits = c.before + c.made <= c.room;
        EXPECT_EQ(v.data() == storage, fits);
        EXPECT_EQ(v.in_arena(), in_arena && fits);
        EXPECT_GE(v.capacity(), v.size());
        if (in_arena) {
          EXPECT_EQ(neighbour, (std::vector<std::uint64_t>{0xABCD}));
        }
      }
      EXPECT_EQ(Item::live, 0);
    }
  }
}

// A making that throws part way: the elements made before it stay in the
// list, exactly those, and are destroyed with it (a size raised only after
// the loop lost them, which the sanitizer reports as their texts leaked);
// the elements there before are kept as they were, moved or not.
TEST(ArenaVector, ElementsMadeBeforeAMakingThrowsStayInTheList) {
  struct Case {
    const char* what;
    std::size_t room;
    std::size_t before;
    std::size_t made;
    std::size_t throws_at;  // the making that throws
  };
  const Case cases[] = {
      {"the first making, in the room", 8, 2, 4, 0},
      {"a middle making, in the room", 8, 2, 4, 2},
      {"the last making, in the room", 8, 2, 4, 3},
      {"a making past the room, once grown", 3, 2, 6, 4},
  };
  for (const bool in_arena : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (in_arena ? " in an arena" : " on the heap"));
      {
        BlockArena arena(512);
        ArenaVector<Item> v;
        if (in_arena)
          v.reserve_in(arena, c.room);
        else
          v.reserve(c.room);
        std::vector<std::string> model;
        for (std::size_t i = 0; i < c.before; ++i) {
          v.emplace_back(long_text(static_cast<int>(i)));
          model.push_back(long_text(static_cast<int>(i)));
        }
        bool thrown = false;
        try {
          v.append_made(c.made, [&](std::size_t i) {
            if (i == c.throws_at) throw std::runtime_error("making refused");
            return Item(long_text(static_cast<int>(100 + i)));
          });
        } catch (const std::runtime_error&) {
          thrown = true;
        }
        EXPECT_TRUE(thrown);
        for (std::size_t i = 0; i < c.throws_at; ++i)
          model.push_back(long_text(static_cast<int>(100 + i)));
        EXPECT_EQ(texts(v), model);
        EXPECT_EQ(Item::live, static_cast<int>(model.size()));
        // The list stays usable: one more append lands after the made ones.
        v.emplace_back(long_text(7));
        model.push_back(long_text(7));
        EXPECT_EQ(texts(v), model);
      }
      EXPECT_EQ(Item::live, 0);
    }
  }
}

// A value whose moves are counted.
struct Counted {
  static inline std::size_t moves = 0;
  std::uint64_t value = 0;
  explicit Counted(std::uint64_t v) : value(v) {}
  Counted(Counted&& other) noexcept : value(other.value) { ++moves; }
  Counted& operator=(Counted&&) noexcept = default;
};

// One element appended at a time to a full list, each append its own
// `append_made`: the list grows by doubling, so its grows move fewer
// elements than twice as many as it holds in all. Grown to the exact
// count, every append moved the whole list (some n²/2 moves).
TEST(ArenaVector, OneElementAppendsMadeTogetherGrowGeometrically) {
  constexpr std::size_t kAppends = 1000;
  for (const std::size_t room : {0u, 1u, 5u}) {
    for (const bool in_arena : {true, false}) {
      SCOPED_TRACE(std::to_string(room) + (in_arena ? " in an arena" : " on the heap"));
      BlockArena arena(256);
      ArenaVector<Counted> v;
      if (in_arena)
        v.reserve_in(arena, room);
      else
        v.reserve(room);
      Counted::moves = 0;
      for (std::size_t i = 0; i < kAppends; ++i)
        v.append_made(1, [i](std::size_t) { return Counted(i * 7); });
      ASSERT_EQ(v.size(), kAppends);
      for (std::size_t i = 0; i < kAppends; ++i) ASSERT_EQ(v[i].value, i * 7) << i;
      // Each made element moves into its place once; the rest are the grows'.
      EXPECT_LT(Counted::moves - kAppends, 2 * kAppends);
      EXPECT_LT(v.capacity(), 2 * kAppends);
    }
  }
}

// Requests that end exactly at a block's end, one byte past it, or past it
// only once aligned: the first is served from the block, the others from a
// new one; each aligned, and after the one before it without overlap. (A
// first request takes a block of 256 bytes when it leaves room for its
// alignment: the cases open with one that does.)
TEST(BlockArena, ServesARequestUpToTheBlocksLastByteAndNoFurther) {
  struct Request {
    std::size_t bytes;
    std::size_t align;
    bool new_block;  // served from a block taken for it
    std::size_t at;  // else: the offset from the first request's start
  };
  struct Case {
    const char* what;
    std::vector<Request> requests;
  };
  const Case cases[] = {
      {"the rest of it in one request, then a byte",
       {{16, 1, true, 0}, {240, 1, false, 16}, {1, 1, true, 0}}},
      {"two requests ending at its end", {{200, 1, true, 0}, {56, 1, false, 200}, {1, 1, true, 0}}},
      {"a byte past its end", {{200, 1, true, 0}, {57, 1, true, 0}}},
      {"ending at its end once aligned", {{247, 1, true, 0}, {8, 8, false, 248}, {1, 1, true, 0}}},
      {"past its end only once aligned", {{249, 1, true, 0}, {7, 8, true, 0}}},
      {"aligned between requests",
       {{1, 1, true, 0},
        {2, 2, false, 2},
        {4, 4, false, 4},
        {1, 1, false, 8},
        {16, 16, false, 16}}},
      {"nothing, at its end", {{16, 1, true, 0}, {240, 1, false, 16}, {0, 1, false, 256}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlockArena arena(256);
    const unsigned char* first = nullptr;
    for (std::size_t k = 0; k < c.requests.size(); ++k) {
      const Request& q = c.requests[k];
      SCOPED_TRACE(k);
      const std::size_t before = arena.reserved_bytes();
      auto* p = static_cast<unsigned char*>(arena.allocate(q.bytes, q.align));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % q.align, 0u);
      EXPECT_EQ(arena.reserved_bytes() != before, q.new_block);
      if (first == nullptr) first = p;
      if (!q.new_block) {
        EXPECT_EQ(static_cast<std::size_t>(p - first), q.at);
      }
      if (q.bytes != 0) {
        p[0] = 1;
        p[q.bytes - 1] = 2;
      }
    }
  }
}

TEST(BlockArena, AlignsEveryRequestAndHoldsLittleRoomUnused) {
  BlockArena arena(256);
  std::size_t asked = 0;
  for (int i = 0; i < 5000; ++i) {
    const std::size_t align = std::size_t{1} << (i % 5);  // 1 .. 16
    const std::size_t bytes = static_cast<std::size_t>(1 + (i * 37) % 300);
    auto* p = static_cast<unsigned char*>(arena.allocate(bytes, align));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % align, 0u);
    p[0] = 1;
    p[bytes - 1] = 2;
    asked += bytes + align;
  }
  // One large request gets a block of its own and the current block goes
  // on: the next small request still comes from it.
  const std::size_t before = arena.reserved_bytes();
  auto* big = static_cast<unsigned char*>(arena.allocate(4 * BlockArena::kMostBlock, 8));
  big[4 * BlockArena::kMostBlock - 1] = 3;
  EXPECT_LT(arena.reserved_bytes() - before, 4 * BlockArena::kMostBlock + 1024);
  arena.allocate(8, 8);
  EXPECT_LT(arena.reserved_bytes() - before, 4 * BlockArena::kMostBlock + 1024);
  // Later blocks take an eighth of what is held: at most a ninth unused,
  // plus the first block and the headers.
  EXPECT_LE(before, asked + asked / 8 + 4096);
}

// Arenas that go one after the other on a thread hand their blocks on: the
// next arena's block of the same size is the one the last arena held, and
// a block kept from a larger arena serves a smaller one as a fresh block
// of the smaller size would, with requests up to that size's end and no
// further, and the same bytes said to be held. On a thread of its own, so
// that the blocks kept are this test's alone; those earlier tests left kept
// on this thread, which count against what all threads together keep, are
// taken up first by arenas held until the cases are done.
TEST(BlockArena, TakesTheBlocksOfArenasGoneOnItsThreadAsFreshOnes) {
  std::vector<std::unique_ptr<BlockArena>> holding;
  for (int i = 0; i < 16; ++i) holding.emplace_back(std::make_unique<BlockArena>())->allocate(1, 1);
  struct Case {
    const char* what;
    std::size_t before;  // the first block of the arena that went before
    std::size_t block;   // this arena's
    bool same_block;     // it takes the block the one before held
  };
  const Case cases[] = {
      {"the same size", 3000, 3000, true},
      {"a smaller one", 6000, 3000, true},
      {"a larger one", 3000, 6000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::thread([&c] {
      const void* held = nullptr;
      {
        BlockArena gone(c.before);
        held = gone.allocate(16, 16);
      }
      BlockArena arena(c.block);
      BlockArena fresh(c.block);  // no arena went before it with a block of its size
      auto* first = static_cast<unsigned char*>(arena.allocate(16, 16));
      fresh.allocate(16, 16);
      EXPECT_EQ(first == held, c.same_block);
      EXPECT_EQ(arena.reserved_bytes(), fresh.reserved_bytes());
      // Up to the end of its own size, and no further.
      auto* last = static_cast<unsigned char*>(arena.allocate(c.block - 16, 1));
      EXPECT_EQ(last, first + 16);
      last[c.block - 17] = 1;
      EXPECT_EQ(arena.reserved_bytes(), fresh.reserved_bytes());
      arena.allocate(1, 1);
      EXPECT_GT(arena.reserved_bytes(), fresh.reserved_bytes());
    }).join();
  }
}

#if defined(__SANITIZE_ADDRESS__)
// A block kept from a larger arena serves a smaller one as far as it asks:
// a read past it is told by the sanitizer as past a fresh block.
TEST(BlockArena, ALargerKeptBlockStaysPoisonedPastWhatTheArenaAsked) {
  std::thread([] {
    {
      BlockArena gone(6000);
      gone.allocate(16, 16);
    }
    BlockArena arena(3000);
    auto* first = static_cast<unsigned char*>(arena.allocate(16, 16));
    EXPECT_FALSE(__asan_address_is_poisoned(first + 2000));
    EXPECT_TRUE(__asan_address_is_poisoned(first + 3010));
  }).join();
}
#endif

// An open bounds the blocks kept for its time: past its bound a block goes
// back to the heap (within it the block is kept, as above), a bound is never
// above the arena's own, and the bound before comes back when the open ends.
TEST(BlockArena, KeepsBlocksWithinTheBoundSetForTheTime) {
  const std::size_t own = BlockArena::kept_bytes_bound();
  std::thread([own] {
    const auto kept_after_one_goes = [] {
      const std::size_t before = BlockArena::kept_bytes();
      {
        BlockArena gone(3000);
        gone.allocate(16, 16);
      }
      return BlockArena::kept_bytes() - before;
    };
    {
      const BlockArena::KeptBlocksBound none(0);
      EXPECT_EQ(BlockArena::kept_bytes_bound(), 0u);
      EXPECT_EQ(kept_after_one_goes(), 0u);
      {
        const BlockArena::KeptBlocksBound roomy(8000);
        EXPECT_EQ(BlockArena::kept_bytes_bound(), 8000u);
        const BlockArena::KeptBlocksBound past(own + 1);
        EXPECT_EQ(BlockArena::kept_bytes_bound(), own);
      }
      EXPECT_EQ(BlockArena::kept_bytes_bound(), 0u) << "the bound before comes back";
      EXPECT_EQ(kept_after_one_goes(), 0u);
    }
    EXPECT_EQ(BlockArena::kept_bytes_bound(), own);
  }).join();
}

}  // namespace
}  // namespace quelmar
