/*
 * Checks the readers and the equality of archive values, and the packing of a field's name into
 * its value's padding. Values are built through two small helpers, `obj` and `list`, then read
 * back through the public accessors. Several tests are tables of cases whose first member is a
 * label printed on failure, so a new form needs only a new row. The id and pointer tests mix
 * shapes answered inline in the header with shapes handed to out-of-line code, because both paths
 * must give one answer. The last test puts values of many alternatives through copy, move, emplace
 * and list growth, checking that names survive.
 */
#include "quelmar/archive/archive_value.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"

namespace quelmar {
namespace {

using testing::named;

// Structural equality compares tags, so two objects built with the default tag differ only by
// their fields; pass a tag to make them differ by class.
ArchiveValue obj(FieldList fields, std::uint16_t tag = 20) {
  Object o;
  o.tag = tag;
  o.fields = std::move(fields);
  return o;
}

ArchiveValue list(std::vector<ArchiveValue> items) { return av::List{std::move(items)}; }

TEST(ArchiveValue, ElementIdsFromIntegersAndIdentifierObjects) {
  EXPECT_EQ(element_id_of_value(av::Int{42}), 42);
  // Two fields rule out the inline shortcut, which wants exactly one, so this goes to the walk,
  // where the integer "m_id64" wins over the "m_id" beside it: 9, not 7.
  EXPECT_EQ(element_id_of_value(obj({named("m_id", av::Int{7}), named("m_id64", av::Int{9})})), 9);
  // A non-integer m_id64 falls through to m_id.
  EXPECT_EQ(element_id_of_value(obj({named("m_id64", av::Str{"x"}), named("m_id", av::Int{7})})),
            7);
  EXPECT_EQ(element_id_of_value(obj({named("m_id", obj({named("m_id", av::Int{3})}))})), 3);
  // One field, but not named "m_id", so the shortcut passes it on to the walk.
  EXPECT_EQ(element_id_of_value(obj({named("m_linkInstOrHostId", av::Int{5})})), 5);
  // A bare float is neither an integer nor an object, and is refused before any walk.
  EXPECT_EQ(element_id_of_value(av::F64{1.0}), std::nullopt);
  // The later of two fields of one name wins.
  EXPECT_EQ(element_id_of_value(obj({named("m_id", av::Int{1}), named("m_id", av::Int{2})})), 2);
}

// An identifier of a single field, the form nearly every stored id takes:
// only an integer "m_id" (or "m_id64") reads as the id, a damaged one as
// none, nested ones as their own.
TEST(ArchiveValue, ElementIdsOfIdentifiersOfOneField) {
  struct Case {
    const char* what;
    ArchiveValue value;
    std::optional<std::int64_t> id;
  };
  // The shortcut answers only one "m_id" holding an integer, directly or one object deeper. The
  // text, null and F64 rows fail its integer test and must still come out as none after the walk,
  // while "nested twice" is one level too deep for it and gets its 4 from the walk. An id of -1 is
  // a real result, distinct from none, and 1 << 40 shows that ids keep more than 32 bits.
  const Case cases[] = {
      {"an integer m_id", obj({named("m_id", av::Int{-1})}), -1},
      {"a text m_id", obj({named("m_id", av::Str{"12"})}), std::nullopt},
      {"a null m_id", obj({named("m_id", av::Null{})}), std::nullopt},
      {"a number m_id", obj({named("m_id", av::F64{4})}), std::nullopt},
      {"a nested link", obj({named("m_id", obj({named("m_linkInstOrHostId", av::Int{6})}))}), 6},
      // A reference's usual form: an identifier of one identifier of one
      // integer, read as the walk of each would read it.
      {"a nested integer", obj({named("m_id", obj({named("m_id", av::Int{-1})}))}), -1},
      {"a nested text", obj({named("m_id", obj({named("m_id", av::Str{"5"})}))}), std::nullopt},
      {"a nested m_id64 beside its m_id",
       obj({named("m_id", obj({named("m_id", av::Int{2}), named("m_id64", av::Int{8})}))}), 8},
      {"nested twice", obj({named("m_id", obj({named("m_id", obj({named("m_id", av::Int{4})}))}))}),
       4},
      {"a nested other name", obj({named("m_id", obj({named("m_idx", av::Int{3})}))}),
       std::nullopt},
      {"a nested identifier of no field", obj({named("m_id", obj({}))}), std::nullopt},
      {"an integer m_id64", obj({named("m_id64", av::Int{1LL << 40})}), 1LL << 40},
      {"another name", obj({named("m_idx", av::Int{3})}), std::nullopt},
      {"no field", obj({}), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(element_id_of_value(c.value), c.id) << c.what;
}

TEST(ArchiveValue, FixedCountNumberReaders) {
  // Exactly three numbers lie inside, at two depths: 1 and 2.5 in the list, then 3 in "b". The
  // text and the pointer's index 3 do not count as numbers.
  const ArchiveValue nested =
      obj({named("a", list({av::Int{1}, av::F64{2.5}})), named("b", av::F32{3.0f}),
           named("skip", av::Str{"t"}), named("p", av::Ptr{3, 20})});
  EXPECT_EQ(nested.xyz(), (std::array<double, 3>{1, 2.5, 3}));
  // Three numbers are not cut down to two: a count that does not match gives none.
  EXPECT_EQ(nested.xy(), std::nullopt);
  const ArchiveValue four = list({av::Int{1}, av::Int{2}, av::Int{3}, av::Int{4}});
  EXPECT_EQ(four.xyz(), std::nullopt);
  EXPECT_EQ(four.collect_numbers(), (std::vector<double>{1, 2, 3, 4}));
  // Both are carried from call to call, so the count must start at zero. The first call fills all
  // four slots, and the single number of the second is then the fifth, which is refused.
  std::array<double, 4> slots{};
  std::size_t count = 0;
  EXPECT_TRUE(collect_numbers4_into(four, slots, count));
  EXPECT_FALSE(collect_numbers4_into(av::Int{5}, slots, count));
  EXPECT_EQ(ArchiveValue(av::Str{"x"}).first_number(), std::nullopt);
  EXPECT_EQ(nested.first_number(), 1.0);
  const double nan = std::nan("");
  EXPECT_EQ(list({av::F64{1}, av::F64{nan}, av::F64{2}}).finite_xyz(), std::nullopt);
  EXPECT_EQ(list({av::F64{1}, av::Int{2}, av::F32{3}}).finite_xyz(),
            (std::array<double, 3>{1, 2, 3}));
}

TEST(ArchiveValue, FinitePointsAreListsOfExactlyThatManyFiniteNumbers) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  using P3 = std::optional<std::array<double, 3>>;
  using P2 = std::optional<std::array<double, 2>>;
  struct Case {
    const char* what;
    ArchiveValue value;
    P3 xyz;
    P2 xy;
  };
  // These readers are stricter than `xyz` and `xy`: they want a list whose direct items are the
  // numbers. "Nested numbers" holds two numbers in all, yet gives none because its first item is a
  // list. In the last row 2^53 + 1 has no exact double and rounds to 2^53, so a large integer is
  // accepted but loses its last unit.
  const Case cases[] = {
      {"int, f32, f64", list({av::Int{1}, av::F32{2.5f}, av::F64{-3}}), P3{{1, 2.5, -3}}, {}},
      {"two numbers", list({av::Int{1}, av::F64{2}}), {}, P2{{1, 2}}},
      {"a NaN", list({av::F64{1}, av::F64{nan}, av::F64{2}}), {}, {}},
      {"an f32 infinity", list({av::F64{1}, av::F32{static_cast<float>(inf)}}), {}, {}},
      {"four numbers", list({av::Int{1}, av::Int{2}, av::Int{3}, av::Int{4}}), {}, {}},
      {"empty", list({}), {}, {}},
      {"texts", list({av::Str{"1"}, av::Str{"2"}, av::Str{"3"}}), {}, {}},
      {"a bare number", av::F64{1}, {}, {}},
      {"nested numbers", list({list({av::Int{1}}), av::Int{2}}), {}, {}},
      {"2^53 + 1",
       list({av::Int{9007199254740993}, av::Int{0}, av::Int{0}}),
       P3{{9007199254740992.0, 0, 0}},
       {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.finite_xyz(), c.xyz) << c.what;
    EXPECT_EQ(c.value.finite_xy(), c.xy) << c.what;
  }
}

// The count in the header and the one out of line are one count, through
// every level: an owning pointer of a non-zero index counts, a null one
// and a reference do not, however deep in objects and lists.
TEST(ArchiveValue, PointerCountsInlineAndOutOfLineAgreeAtEveryDepth) {
  struct Case {
    const char* what;
    ArchiveValue value;
    std::size_t count;
  };
  // In "three levels down" the pointers 8, 9 and 10 count and the reference 1 does not. The inline
  // count sums the object's two fields, taking 2 from "a" and 1 from "b", each through the
  // out-of-line count.
  const Case cases[] = {
      {"a pointer", av::Ptr{3, 20}, 1},
      {"a null pointer", av::Ptr{0, 20}, 0},
      {"a reference", av::Ref{4}, 0},
      {"a number", av::Int{7}, 0},
      {"an identifier of one integer", obj({named("m_id", av::Int{7})}), 0},
      {"an object of a pointer and a null one",
       obj({named("a", av::Ptr{5, 20}), named("b", av::Ptr{0, 20})}), 1},
      {"a list of pointers and references", list({av::Ptr{1, 20}, av::Ref{2}, av::Ptr{6, 20}}), 2},
      {"three levels down",
       obj({named("a", list({obj({named("p", av::Ptr{8, 20})}), av::Ptr{9, 20}})),
            named("b", obj({named("c", list({av::Ref{1}, av::Ptr{10, 20}}))}))}),
       3},
      {"an empty list", list({}), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.count_pointers(), c.count) << c.what;
    EXPECT_EQ(count_pointers_inline(c.value), c.count) << c.what;
    EXPECT_EQ(pointers_in(c.value), c.count) << c.what;
  }
}

TEST(ArchiveValue, PointerCountsAndEntries) {
  EXPECT_EQ(ArchiveValue(av::Ptr{0, 20}).count_pointers(), 0u);
  EXPECT_EQ(ArchiveValue(av::Ref{5}).count_pointers(), 0u);
  // Only the index decides whether a pointer counts, so the blob tag makes no difference.
  EXPECT_EQ(ArchiveValue(av::Ptr{4, kBlobPointerTag}).count_pointers(), 1u);
  const ArchiveValue v = obj({named("a", list({av::Ptr{3, 20}, av::Ref{2}, av::Null{}})),
                              named("b", av::Ptr{0xFFFFFFFF, 21})});
  // Two pointers count, but three entries follow below, since a weak reference also gets an entry.
  EXPECT_EQ(v.count_pointers(), 2u);
  std::vector<std::uint64_t> entries;
  v.collect_pointer_entries(entries);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], make_pointer_entry(3, true, 20));
  EXPECT_TRUE(pointer_entry_owning(entries[0]));
  EXPECT_EQ(pointer_entry_tag(entries[0]), 20);
  EXPECT_EQ(entries[1], 2u);  // weak: kind 0, tag 0
  // The largest index fills its 32 bits without spilling into the kind above them.
  EXPECT_EQ(pointer_entry_index(entries[2]), 0xFFFFFFFFu);
}

TEST(ArchiveValue, StructuralEquality) {
  const double nan = std::nan("");
  EXPECT_EQ(ArchiveValue(av::Null{}), ArchiveValue(av::Null{}));
  EXPECT_FALSE(ArchiveValue(av::F64{nan}) == ArchiveValue(av::F64{nan}));
  // Equal here does not mean equal bits: the two zeros differ in their sign bit.
  EXPECT_EQ(ArchiveValue(av::F64{0.0}), ArchiveValue(av::F64{-0.0}));
  EXPECT_FALSE(ArchiveValue(av::Ptr{3, 20}) == ArchiveValue(av::Ptr{3, 21}));
  // The same number in different alternatives is not equal.
  EXPECT_FALSE(ArchiveValue(av::Int{1}) == ArchiveValue(av::Ref{1}));
  EXPECT_EQ(obj({named("a", av::Int{1})}), obj({named("a", av::Int{1})}));
  EXPECT_FALSE(obj({named("a", av::Int{1})}) == obj({named("b", av::Int{1})}));
  EXPECT_FALSE(obj({named("a", av::Int{1})}, 20) == obj({named("a", av::Int{1})}, 21));
  EXPECT_FALSE(list({av::Int{1}}) == list({av::Int{1}, av::Int{2}}));
}

TEST(ArchiveValue, LockedFlagAndLowerBound) {
  Object o;
  o.fields = {named("m_locked", av::Int{1})};
  // An integer 1 is not taken for true; only a `Bool` gives a flag.
  EXPECT_EQ(o.locked_flag(), std::nullopt);
  o.fields.push_back(named("m_locked", av::Bool{true}));
  EXPECT_EQ(o.locked_flag(), true);

  // The ids must be sorted already. For the repeated 4 the position is that of the first one, 1;
  // for 5 it is past both, 3; for 10 it is the list's size, 4.
  const std::vector<ArchiveValue> ids = {av::Int{2}, av::Int{4}, av::Int{4}, av::Int{9}};
  EXPECT_EQ(lower_bound_by_element_id(ids, 1), 0u);
  EXPECT_EQ(lower_bound_by_element_id(ids, 4), 1u);
  EXPECT_EQ(lower_bound_by_element_id(ids, 5), 3u);
  EXPECT_EQ(lower_bound_by_element_id(ids, 10), 4u);
  EXPECT_EQ(lower_bound_by_element_id({}, 10), 0u);
}

// A field's name lives in the padding after its value's alternative index:
// whatever replaces the value (assigned, moved in, emplaced, grown out of
// line) must leave the name as it was, and moving fields must carry names.
TEST(ObjectField, NameOutlivesEveryChangeOfItsValue) {
  // Three numbers is the most that stays inside the value, while the 40 below take a heap block,
  // so both storage forms are exercised.
  av::Numbers inline_numbers(av::Numbers::Kind::F64, 3);
  av::Numbers heap_numbers(av::Numbers::Kind::Int, 40);
  // Read as two's complement, ~i is -(i + 1), so the items run from -1 to -40.
  for (std::size_t i = 0; i < 40; ++i) heap_numbers.data()[i] = ~std::uint64_t{i};
  // Keep NaN out of this list: it is unequal to itself, so the value comparisons below would fail
  // even when the name is intact.
  const std::vector<ArchiveValue> values = {
      av::Null{},
      av::Bool{true},
      av::Int{-1},
      av::F64{-0.0},
      av::Str{std::string(100, '\xff')},
      av::Str{"short"},
      av::Ptr{0xFFFFFFFF, kBlobPointerTag},
      av::Ref{0xFFFFFFFF},
      list({av::Int{1}, av::Str{std::string(40, 'x')}}),
      obj({named("inner", av::Int{7})}, 0xFFFF),
      inline_numbers,
      heap_numbers,
  };
  for (const ArchiveValue& from : values) {
    for (const ArchiveValue& to : values) {
      ObjectField copied = named("m_first", from);
      copied.value = to;
      EXPECT_TRUE(copied.named("m_first"));
      EXPECT_EQ(copied.value, to);

      ObjectField moved = named("m_second", from);
      // `to` is const and moving from it would only copy, so a local copy is made to reach the
      // move assignment.
      ArchiveValue taken = to;
      moved.value = std::move(taken);
      EXPECT_TRUE(moved.named("m_second"));
      EXPECT_EQ(moved.value, to);

      ObjectField emplaced = named("m_third", from);
      // Emplacing destroys the old alternative and builds the new one in place, without going
      // through the value's assignment operators.
      emplaced.value.emplace<av::Numbers>(heap_numbers);
      EXPECT_TRUE(emplaced.named("m_third"));
      emplaced.value = to;
      EXPECT_TRUE(emplaced.named("m_third"));
    }
  }
  // Grown item by item, the list moves its fields several times over.
  Object o;
  for (std::size_t i = 0; i < 100; ++i)
    o.fields.push_back(named("m_" + std::to_string(i), values[i % values.size()]));
  // The swap moves whole fields, so name and value travel together: slot 0 now holds "m_1" with
  // the `Bool`, slot 1 "m_0" with the null.
  std::swap(o.fields[0], o.fields[1]);
  EXPECT_TRUE(o.fields[0].named("m_1"));
  EXPECT_TRUE(o.fields[1].named("m_0"));
  EXPECT_EQ(o.fields[0].value, values[1]);
  // Starts at 2 because the first two were swapped. Values repeat with the list's length of 12, so
  // field 14 holds `values[2]`, the integer -1.
  for (std::size_t i = 2; i < 100; ++i) {
    EXPECT_TRUE(o.fields[i].named("m_" + std::to_string(i))) << i;
    EXPECT_EQ(o.fields[i].value, values[i % values.size()]) << i;
  }
  // A default field has a null name, which tests false yet reads as the empty text.
  EXPECT_FALSE(ObjectField().name);
  EXPECT_TRUE(ObjectField().named(""));
}

}  // namespace
}  // namespace quelmar
