#include "quelmar/archive/class_slot_table.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

namespace quelmar {
namespace {

struct Value {
  std::uint16_t tag;
};

// A table of few entries, its values made on the third ask, counting the
// values it makes.
using SmallTable = ClassSlotTable<Value, 8, 6, 3>;

struct Maker {
  std::uint16_t tag;
  int* made;
  bool none = false;  // a class without a value
  std::unique_ptr<const Value> operator()() const {
    ++*made;
    return none ? nullptr : std::make_unique<const Value>(Value{tag});
  }
};

// Each class's value is made once, on its third ask, and kept: every later
// ask, in whatever turn the classes are asked, gives the same one; a class
// without a value is made again at each ask past the third and never kept;
// a class asked once the entries are taken gets none and is never made.
TEST(ClassSlotTable, EachClassIsMadeOnceOnItsAskAndKept) {
  const SmallTable table;
  int made = 0;
  const auto ask = [&](std::uint16_t tag, bool none = false) {
    return table.of_class(tag, Maker{tag, &made, none});
  };
  EXPECT_EQ(ask(40), nullptr);
  EXPECT_EQ(ask(41), nullptr);
  EXPECT_EQ(ask(40), nullptr);
  EXPECT_EQ(made, 0);
  const Value* forty = ask(40);
  ASSERT_NE(forty, nullptr);
  EXPECT_EQ(forty->tag, 40);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(ask(41), nullptr);
  const Value* forty_one = ask(41);
  ASSERT_NE(forty_one, nullptr);
  EXPECT_EQ(forty_one->tag, 41);
  EXPECT_EQ(ask(40), forty);
  EXPECT_EQ(ask(41), forty_one);
  EXPECT_EQ(made, 2);
  // Tags that share a first slot (8 apart here) each find their own.
  for (int round = 0; round < 3; ++round) {
    ask(48);
    ask(56);
  }
  EXPECT_EQ(ask(48)->tag, 48);
  EXPECT_EQ(ask(56)->tag, 56);
  EXPECT_EQ(made, 4);
  // No value: asked again and again, made each time past the third ask.
  for (int round = 0; round < 4; ++round) EXPECT_EQ(ask(7, true), nullptr);
  EXPECT_EQ(made, 6);
  // The sixth class takes the last entry; a seventh finds none.
  for (int round = 0; round < 3; ++round) ask(9);
  EXPECT_EQ(ask(9)->tag, 9);
  EXPECT_EQ(made, 7);
  for (int round = 0; round < 5; ++round) EXPECT_EQ(ask(10), nullptr);
  EXPECT_EQ(made, 7);
  EXPECT_EQ(ask(40), forty);
}

// Made at the first ask, a class without a value takes no entry: asked
// first, classes a damaged table cannot trace leave every entry to the
// classes that have one, which are made and kept as before.
TEST(ClassSlotTable, ClassesWithoutAValueTakeNoEntryWhenMadeAtTheFirstAsk) {
  const ClassSlotTable<Value, 8, 2> table;
  int made = 0;
  const auto ask = [&](std::uint16_t tag, bool none = false) {
    return table.of_class(tag, Maker{tag, &made, none});
  };
  for (std::uint16_t tag = 20; tag < 30; ++tag) EXPECT_EQ(ask(tag, true), nullptr);
  EXPECT_EQ(made, 10);
  const Value* first = ask(40);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->tag, 40);
  const Value* second = ask(41);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->tag, 41);
  EXPECT_EQ(ask(40), first);
  EXPECT_EQ(made, 12);
  // The entries are the two valued classes': a third is never made.
  EXPECT_EQ(ask(42), nullptr);
  EXPECT_EQ(made, 12);
}

// The pass's threads ask one table at once, each probing without the lock
// while others enter and make classes: every class is made once and each
// thread gets that very value, the same on its first ask as on its last.
TEST(ClassSlotTable, ClassesAskedFromManyThreadsAreEachMadeOnce) {
  constexpr std::size_t kClasses = 48;
  const ClassSlotTable<Value, 128, 64> table;
  std::array<std::atomic<int>, kClasses> made{};
  constexpr std::size_t kAskers = 16;
  std::array<std::vector<const Value*>, kAskers> seen;
  tbb::parallel_for(std::size_t{0}, kAskers, [&](std::size_t asker) {
    seen[asker].resize(kClasses);
    for (std::size_t i = 0; i < 4 * kClasses; ++i) {
      const std::size_t c = (i + asker * 7) % kClasses;
      const auto tag = static_cast<std::uint16_t>(100 + c);
      const Value* value = table.of_class(tag, [&] {
        made[c].fetch_add(1);
        return std::make_unique<const Value>(Value{tag});
      });
      if (!value || value->tag != tag || (seen[asker][c] && seen[asker][c] != value))
        seen[asker][c] = nullptr, ADD_FAILURE() << "class " << tag << " asker " << asker;
      else
        seen[asker][c] = value;
    }
  });
  for (std::size_t c = 0; c < kClasses; ++c) {
    EXPECT_EQ(made[c].load(), 1) << c;
    for (std::size_t asker = 1; asker < kAskers; ++asker)
      EXPECT_EQ(seen[asker][c], seen[0][c]) << c;
  }
}

}  // namespace
}  // namespace quelmar
