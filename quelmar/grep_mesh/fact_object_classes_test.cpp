#include "quelmar/grep_mesh/fact_object_classes.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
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

// The two-step ask gives a class's answer once its facts are kept, and no
// facts before (the one-step ask works them out) or for a tag past the
// table: a caller that took a class not yet asked for one that keeps
// nothing would leave out the values its readers take.
TEST(FactObjectClasses, KeptFactsAnswerAsTheAskOnceKept) {
  const Classes c = classes();
  const std::span<const NestedFieldRead> reads[] = {kReads};
  const FactObjectClasses facts(c.table, reads);
  const FactObjectClasses::ForRoot valued = facts.for_root(c.root);
  for (const std::uint16_t tag : {c.read, c.derived, c.anywhere, c.unread}) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(valued.kept_facts(tag), nullptr);
    const bool answer = valued.valued(tag);
    const std::uint64_t* kept = valued.kept_facts(tag);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(valued.valued_by(*kept), answer);
  }
  // Another root tells the kept facts by its own pointers.
  const FactObjectClasses::ForRoot other = facts.for_root(c.anywhere);
  for (const std::uint16_t tag : {c.read, c.derived, c.anywhere, c.unread})
    EXPECT_EQ(other.valued_by(*other.kept_facts(tag)), other.valued(tag)) << tag;
  EXPECT_EQ(valued.kept_facts(0xFFFF), nullptr);
  EXPECT_FALSE(valued.valued(0xFFFF));
}

// A read of any object made only of records whose root declares a field
// (an instance's group cells, asked only where the root points to its
// instance information) keeps the objects of a class that declares the
// field read in those records alone: a wall's cells, which no reader
// takes, are read over. A field read so and also in every record, and the
// fields read in every record, keep their objects in every record; the
// field read in every object is still told by its holders.
TEST(FactObjectClasses, AReadOfTheRecordsWhoseRootDeclaresAFieldKeepsObjectsInThoseAlone) {
  TableBuilder b;
  const auto instance = b.add("Instance", {field("m_pInfo", type_word(0, 2))});
  const auto derived = b.add("DerivedInstance", {field("m_z", type_word(4))}, instance);
  const auto wall = b.add("Wall", {field("m_w", type_word(4))});
  const auto cells = b.add("CellList", {field("m_cells", type_word(4))});
  const auto marked = b.add("Marked", {field("m_mark", type_word(4))});
  const auto both = b.add("Both", {field("m_shared", type_word(4))});
  const auto table = std::make_shared<const ClassTable>(b.build());
  constexpr NestedFieldRead scoped[] = {
      {{}, "m_cells", "m_pInfo"}, {{}, "m_mark"}, {{}, "m_shared", "m_pInfo"}, {{}, "m_shared"}};
  const std::span<const NestedFieldRead> reads[] = {scoped};
  const FactObjectClasses facts(table, reads);
  struct Case {
    const char* what;
    std::uint16_t root;
    bool cells, marked, both;
  };
  const Case cases[] = {{"a root that declares the field", instance, true, true, true},
                        {"a root whose base declares it", derived, true, true, true},
                        {"a root without it", wall, false, true, true},
                        {"the first root again", instance, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FactObjectClasses::ForRoot valued = facts.for_root(c.root);
    EXPECT_EQ(valued.valued(cells), c.cells);
    EXPECT_EQ(valued.valued(marked), c.marked);
    EXPECT_EQ(valued.valued(both), c.both);
    EXPECT_FALSE(valued.valued(wall));
  }
  const FactObjectClasses::Holders holders = facts.holders_of("m_mark");
  EXPECT_TRUE(holders.may_hold(marked));
  EXPECT_FALSE(holders.may_hold(cells));
  // Told by a class's kept facts, each field's holders are those its own
  // ask names: a bit of another field's would keep a class that cannot
  // hold it, or pass one by that can.
  const FactObjectClasses::ForRoot valued = facts.for_root(instance);
  for (const std::string_view read : {"m_mark", "m_shared"}) {
    const FactObjectClasses::Holders of_read = facts.holders_of(read);
    for (const std::uint16_t tag : {instance, wall, cells, marked, both}) {
      SCOPED_TRACE(std::string(read) + " of " + std::to_string(tag));
      const std::uint64_t* kept = valued.kept_facts(tag);
      ASSERT_NE(kept, nullptr);
      EXPECT_EQ(of_read.may_hold_by(*kept), of_read.may_hold(tag));
      EXPECT_EQ(of_read.may_hold(tag), tag == (read == "m_mark" ? marked : both));
    }
  }
}

// A table of many classes, each asked in turn and again: every answer,
// found as the class is numbered or later by its byte, is the class's own.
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
  // The pass's threads ask one table at once, each reading the bytes
  // without the lock while another numbers a class: a fresh table asked the
  // same classes from many threads, each starting elsewhere, answers each
  // the class's own.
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

// Classes whose facts take more distinct values than are kept (each
// declares another set of the reads' pointers): a class past them has its
// facts worked out at each ask, from one thread or many at once, and every
// root tells the pointers of its own class, not those of the class whose
// facts were kept last or the one asked before it.
TEST(FactObjectClasses, FactsPastTheKeptValuesAreEachClasssOwn) {
  constexpr std::array<const char*, 7> kPointers = {"m_p0", "m_p1", "m_p2", "m_p3",
                                                    "m_p4", "m_p5", "m_p6"};
  constexpr NestedFieldRead reads_list[] = {
      {kPointers[0], "m_x"}, {kPointers[1], "m_x"}, {kPointers[2], "m_x"}, {kPointers[3], "m_x"},
      {kPointers[4], "m_x"}, {kPointers[5], "m_x"}, {kPointers[6], "m_x"}};
  TableBuilder b;
  std::vector<std::pair<std::uint16_t, unsigned>> classes;  // with the pointers it declares
  for (unsigned set = 0; set < (1u << kPointers.size()); ++set) {
    std::vector<FieldDef> fields;
    for (std::size_t k = 0; k < kPointers.size(); ++k)
      if ((set >> k) & 1) fields.push_back(field(kPointers[k], type_word(0, 2)));
    classes.emplace_back(b.add("Class" + std::to_string(set), std::move(fields)), set);
  }
  const auto table = std::make_shared<const ClassTable>(b.build());
  const std::span<const NestedFieldRead> reads[] = {reads_list};
  const auto declared = [&](const FactObjectClasses& facts, std::uint16_t tag) {
    const FactObjectClasses::ForRoot root = facts.for_root(tag);
    unsigned set = 0;
    for (std::size_t k = 0; k < kPointers.size(); ++k)
      set |= root.declares(facts.through(kPointers[k])) ? 1u << k : 0u;
    return set;
  };
  const FactObjectClasses facts(table, reads);
  for (int round = 0; round < 2; ++round)
    for (const auto& [tag, set] : classes) ASSERT_EQ(declared(facts, tag), set) << tag;
  const FactObjectClasses shared(table, reads);
  constexpr std::size_t kAskers = 16;
  std::array<std::size_t, kAskers> wrong{};
  tbb::parallel_for(std::size_t{0}, kAskers, [&](std::size_t asker) {
    for (std::size_t i = 0; i < classes.size(); ++i) {
      const auto& [tag, set] = classes[(i + asker * 37) % classes.size()];
      if (declared(shared, tag) != set) ++wrong[asker];
    }
  });
  for (std::size_t asker = 0; asker < kAskers; ++asker) EXPECT_EQ(wrong[asker], 0u) << asker;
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
