#include "quelmar/grep_mesh/fact_object_classes.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/archive/archive_test_support.hpp"

namespace quelmar {
namespace {

using namespace testing;

// A root reading `m_x` through its pointer `m_p`, and `m_any` in any
// object; a class read through the pointer and one derived from it, one
// read in any object, one not read.
struct Classes {
  std::shared_ptr<const ClassTable> table;
  std::uint16_t root = 0, read = 0, derived = 0, unread = 0, anywhere = 0;
};

Classes classes() {
  TableBuilder b;
  Classes c;
  c.root = b.add("Root", {field("m_p", type_word(0, 2))});
  c.read = b.add("Read", {field("m_x", type_word(4))});
  c.anywhere = b.add("Anywhere", {field("m_any", type_word(4))});
  c.derived = b.add("ReadChild", {field("m_z", type_word(4))}, c.read);
  c.unread = b.add("Unread", {field("m_y", type_word(4))});
  c.table = std::make_shared<const ClassTable>(b.build());
  return c;
}

constexpr NestedFieldRead kReads[] = {{"m_p", "m_x"}, {{}, "m_any"}};

// A root's objects keep their values when their class declares a field the
// readers take through one of the root's pointers or in any object, and
// each class keeps its answer however often and in whatever turn it is
// asked.
TEST(FactObjectClasses, AnObjectKeepsItsValuesWhenItsClassAnswersARead) {
  const Classes c = classes();
  const std::span<const NestedFieldRead> reads[] = {kReads};
  const FactObjectClasses facts(c.table, reads);
  const FactObjectClasses::ForRoot valued = facts.for_root(c.root);
  struct Ask {
    std::uint16_t tag;
    bool valued;
  };
  const std::vector<Ask> asks = {{c.read, true},     {c.unread, false}, {c.read, true},
                                 {c.anywhere, true}, {c.unread, false}, {c.unread, false},
                                 {c.read, true},     {c.derived, true}, {c.root, false}};
  for (const Ask& ask : asks) EXPECT_EQ(valued.valued(ask.tag), ask.valued) << ask.tag;
  // A root without the pointer keeps only what is read in any object.
  const FactObjectClasses::ForRoot other = facts.for_root(c.anywhere);
  EXPECT_FALSE(other.valued(c.read));
  EXPECT_TRUE(other.valued(c.anywhere));
  EXPECT_FALSE(other.valued(c.read));
}

// A table of more classes than the answers have room for: each class past
// the room is worked out again at every ask, and every answer, kept or
// not, found at its first look or after others, is the class's own.
TEST(FactObjectClasses, AnswersPastTheirRoomAreEachClasssOwn) {
  TableBuilder b;
  const auto root = b.add("Root", {field("m_p", type_word(0, 2))});
  std::vector<std::pair<std::uint16_t, bool>> classes;
  for (int i = 0; i < 700; ++i) {
    const bool read = i % 3 == 0;
    classes.emplace_back(
        b.add("Class" + std::to_string(i), {field(read ? "m_x" : "m_y", type_word(4))}), read);
  }
  const auto table = std::make_shared<const ClassTable>(b.build());
  const std::span<const NestedFieldRead> reads[] = {kReads};
  const FactObjectClasses facts(table, reads);
  const FactObjectClasses::ForRoot valued = facts.for_root(root);
  for (int round = 0; round < 2; ++round)
    for (const auto& [tag, read] : classes) ASSERT_EQ(valued.valued(tag), read) << tag;
  // The pass's threads ask one table at once, each probing without the lock
  // while another enters a class: a fresh table asked the same classes from
  // many threads, each starting elsewhere, answers each the class's own.
  const FactObjectClasses shared(table, reads);
  const FactObjectClasses::ForRoot asked = shared.for_root(root);
  constexpr std::size_t kAskers = 16;
  std::array<std::size_t, kAskers> wrong{};
  tbb::parallel_for(std::size_t{0}, kAskers, [&](std::size_t asker) {
    for (std::size_t i = 0; i < classes.size(); ++i) {
      const auto& [tag, read] = classes[(i + asker * 37) % classes.size()];
      if (asked.valued(tag) != read) ++wrong[asker];
    }
  });
  for (std::size_t asker = 0; asker < kAskers; ++asker) EXPECT_EQ(wrong[asker], 0u) << asker;
}

// A root's class tells which of the reads' pointers it declares, its own or
// a base's: a reader asks it in the place of a walk of the root, so a wrong
// answer would leave a root's pointer unfollowed (a marked shape read
// partially) or follow one its class cannot hold.
TEST(FactObjectClasses, ARootDeclaresThePointersOfItsLineage) {
  TableBuilder b;
  const auto base = b.add("Base", {field("m_p", type_word(0, 2))});
  const auto derived = b.add("Derived", {field("m_q", type_word(0, 2))}, base);
  const auto plain = b.add("Plain", {field("m_x", type_word(4))});
  const auto table = std::make_shared<const ClassTable>(b.build());
  constexpr NestedFieldRead reads_list[] = {{"m_p", "m_x"}, {"m_q", "m_x"}, {{}, "m_any"}};
  const std::span<const NestedFieldRead> reads[] = {reads_list};
  const FactObjectClasses facts(table, reads);
  struct Case {
    const char* what;
    std::uint16_t root;
    bool p, q;
  };
  const Case cases[] = {{"a class with one pointer", base, true, false},
                        {"its own and its base's", derived, true, true},
                        {"a class with none", plain, false, false},
                        {"again, its answer kept", base, true, false}};
  const FactObjectClasses::Through q = facts.through("m_q");
  const FactObjectClasses::Through p = facts.through("m_p");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FactObjectClasses::ForRoot root = facts.for_root(c.root);
    EXPECT_EQ(root.declares("m_p"), c.p);
    EXPECT_EQ(root.declares("m_q"), c.q);
    // Found once and held, each pointer tells its own answer, not the
    // other's.
    EXPECT_EQ(root.declares(p), c.p);
    EXPECT_EQ(root.declares(q), c.q);
  }
}

// A pointer found by one pass's classes is asked of the roots of those
// alone: its bit is its place among their reads' pointers, and the same
// place among another's reads holds another pointer, whose answer it would
// give.
TEST(FactObjectClassesDeathTest, APointerAskedOfAnotherPassesRootIsABug) {
#ifdef NDEBUG
  GTEST_SKIP() << "checked in debug builds only";
#endif
  TableBuilder b;
  const auto root = b.add("Root", {field("m_p", type_word(0, 2))});
  const auto table = std::make_shared<const ClassTable>(b.build());
  constexpr NestedFieldRead p_first[] = {{"m_p", "m_x"}, {"m_q", "m_x"}};
  constexpr NestedFieldRead q_first[] = {{"m_q", "m_x"}, {"m_p", "m_x"}};
  const std::span<const NestedFieldRead> reads_p[] = {p_first};
  const std::span<const NestedFieldRead> reads_q[] = {q_first};
  const FactObjectClasses facts(table, reads_p);
  const FactObjectClasses other(table, reads_q);
  const FactObjectClasses::ForRoot asked = facts.for_root(root);
  EXPECT_TRUE(asked.declares(facts.through("m_p")));
  EXPECT_DEATH((void)asked.declares(other.through("m_q")), "found by these classes");
}

}  // namespace
}  // namespace quelmar
