#include "quelmar/grep_mesh/named_field_index.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"
#include "quelmar/grep_mesh/named_field_values.hpp"

namespace quelmar {
namespace {

using namespace testing;
using B = RecordBuilder;

// The names every case asks for, whether its root holds them or not.
const std::vector<std::string> kAsked = {"m_a", "m_b", "m_set", "m_shape", "m_info", "m_absent"};

std::vector<FieldName> asked_names() {
  std::vector<FieldName> names;
  for (const std::string& name : kAsked) names.push_back(FieldName::of(name));
  return names;
}

ArchiveValue null_pointer() { return av::Ptr{0, 12}; }

struct Case {
  const char* behaviour;
  // The root's fields, given the positions of the two objects it may own
  // (1 and 2; a third, 3, is left undecoded).
  FieldList (*root)();
  bool undecoded_target = false;  // the root's pointers lead nowhere decoded
  bool no_targets = false;        // the record lists no pointer targets at all
};

const Case kCases[] = {
    {"plain values, some names absent",
     [] {
       return FieldList{named("m_a", integer(1)), named("m_other", integer(2))};
     }},
    {"a name twice: the last value, the pointers of both in order",
     [] {
       return FieldList{named("m_a", integer(1)), named("m_set", null_pointer()),
                        named("m_b", boolean(true)), named("m_set", B::ptr(2)),
                        named("m_a", integer(3))};
     }},
    {"pointers counted before a pointer: in lists and in embedded objects",
     [] {
       return FieldList{named("m_list", B::ptrs({2, 1})),
                        named("m_embedded", obj({named("m_own", B::ptr(2))})),
                        named("m_id", obj({named("m_id", integer(7))})),
                        named("m_shape", B::ptr(1)), named("m_info", B::ptrs({2, 1}))};
     }},
    {"a null pointer and a list that begins with one",
     [] {
       return FieldList{named("m_shape", null_pointer()),
                        named("m_info", list({null_pointer(), B::ptr(2)})),
                        named("m_set", B::ptr(1))};
     }},
    {"a pointer to an object not decoded",
     [] {
       return FieldList{named("m_shape", B::ptr(3)), named("m_set", B::ptr(1))};
     },
     true},
    {"a record without pointer targets",
     [] {
       return FieldList{named("m_shape", B::ptr(1)), named("m_a", integer(4))};
     },
     false, true},
    {"element ids embedded, negative, as integers, and flags",
     [] {
       return FieldList{named("m_a", obj({named("m_id", integer(5))})),
                        named("m_b", obj({named("m_id", integer(-1))})),
                        named("m_info", integer(9)), named("m_set", boolean(false)),
                        named("m_shape", text("no flag"))};
     }},
    {"a root without fields", [] { return FieldList{}; }},
    // Alike by their names but for one, to the case before the one above
    // them: what an index learned of a class must not be taken for them.
    {"the names of the pointers' case, other pointers before them",
     [] {
       return FieldList{
           named("m_list", B::ptrs({1})),
           named("m_embedded", obj({named("m_own", B::ptr(1)), named("m_more", B::ptr(2))})),
           named("m_id", obj({named("m_id", integer(8))})), named("m_shape", B::ptr(2)),
           named("m_info", B::ptrs({1, 2}))};
     }},
    {"the pointers' case lacking a field",
     [] {
       return FieldList{named("m_list", B::ptrs({2, 1})),
                        named("m_id", obj({named("m_id", integer(7))})),
                        named("m_shape", B::ptr(1)), named("m_info", B::ptrs({2, 1}))};
     }},
    {"the pointers' case with one name another",
     [] {
       return FieldList{named("m_list", B::ptrs({2, 1})),
                        named("m_embedded", obj({named("m_own", B::ptr(2))})),
                        named("m_set", obj({named("m_id", integer(7))})),
                        named("m_shape", B::ptr(1)), named("m_info", B::ptrs({2, 1}))};
     }},
    {"the pointers' case, a damaged id",
     [] {
       return FieldList{named("m_list", B::ptrs({2, 1})),
                        named("m_embedded", obj({named("m_own", B::ptr(2))})),
                        named("m_id", obj({named("m_id", text("7"))})), named("m_shape", B::ptr(1)),
                        named("m_info", B::ptrs({2, 1}))};
     }},
};

DecodedRecord record_of(const Case& c, std::uint16_t root_tag = 1) {
  B b;
  const auto root = b.reserve();
  b.add(1, {named("m_x", integer(1))});
  b.add(1, {named("m_y", integer(2))});
  b.set(root, root_tag, c.root());
  DecodedRecord record = b.finish();
  if (c.undecoded_target)
    for (auto& target : record.pointer_targets[0]) target = kNoPosition;
  if (c.no_targets) record.pointer_targets.clear();
  return record;
}

void expect_as_lookups(const DecodedRecord& record, const FieldNameSet& set,
                       const std::vector<FieldName>& names) {
  const NamedFieldIndex index(record, 0, set);
  const Object& object = record.objects[0].object;
  for (std::size_t place = 0; place < names.size(); ++place) {
    SCOPED_TRACE(kAsked[place]);
    EXPECT_EQ(index.last(place), last_field_named(object, names[place]));
    EXPECT_EQ(index.first_pointer_target(place),
              first_pointer_target_named(record, 0, names[place]));
    EXPECT_EQ(index.single_pointer_target(place),
              single_pointer_target_named(record, 0, names[place]));
    EXPECT_EQ(index.positive_id(place), positive_field_element_id(object, names[place]));
    EXPECT_EQ(index.flag(place), bool_field(object, names[place]));
  }
}

// Each name is found as the lookups by name find it, in every case.
TEST(NamedFieldIndex, FindsWhatTheLookupsByNameFind) {
  const std::vector<FieldName> names = asked_names();
  const FieldNameSet set(names);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.behaviour);
    expect_as_lookups(record_of(c), set, names);
  }
}

// Where the names lie is learned per class: an object of a class indexed
// before finds them as the lookups do, whether its names are the ones
// learned (its values others) or not, and an object of another class or
// asked of another set of the same names learns its own.
TEST(NamedFieldIndex, AClassIndexedBeforeFindsWhatTheLookupsFind) {
  const std::vector<FieldName> names = asked_names();
  const FieldNameSet set(names);
  const FieldNameSet same_names(names);
  for (const Case& first : kCases) {
    for (const Case& then : kCases) {
      SCOPED_TRACE(std::string(first.behaviour) + ", then " + then.behaviour);
      const DecodedRecord learned = record_of(first);
      expect_as_lookups(learned, set, names);
      expect_as_lookups(record_of(then), set, names);
      expect_as_lookups(record_of(then), same_names, names);
      expect_as_lookups(record_of(then, 2), set, names);
      // And the class learned again, as the first case's own.
      expect_as_lookups(learned, set, names);
    }
  }
}

// A set copied keeps what was learned under it: its names are the same.
TEST(NamedFieldIndex, ACopiedSetFindsAsItsOriginal) {
  const std::vector<FieldName> names = asked_names();
  const FieldNameSet set(names);
  const FieldNameSet copy = set;
  EXPECT_EQ(copy.serial(), set.serial());
  EXPECT_NE(FieldNameSet(names).serial(), set.serial());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.behaviour);
    const DecodedRecord record = record_of(c);
    expect_as_lookups(record, set, names);
    expect_as_lookups(record, copy, names);
  }
}

// A set of other names over the same class learns apart from the first.
TEST(NamedFieldIndex, SetsOfOtherNamesOverOneClassLearnApart) {
  const std::vector<FieldName> names = asked_names();
  const std::vector<FieldName> reversed(names.rbegin(), names.rend());
  const FieldNameSet set(names);
  const FieldNameSet other(reversed);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.behaviour);
    const DecodedRecord record = record_of(c);
    expect_as_lookups(record, set, names);
    const NamedFieldIndex index(record, 0, other);
    for (std::size_t place = 0; place < reversed.size(); ++place)
      EXPECT_EQ(index.last(place), last_field_named(record.objects[0].object, reversed[place]));
  }
}

// An object past the record's end holds nothing.
TEST(NamedFieldIndex, AnObjectPastTheRecordHoldsNoName) {
  const FieldNameSet set(asked_names());
  B b;
  b.add(1, {named("m_a", integer(1))});
  const DecodedRecord record = b.finish();
  const NamedFieldIndex index(record, 1, set);
  EXPECT_EQ(index.last(0), nullptr);
  EXPECT_EQ(index.first_pointer_target(0), std::nullopt);
}

// A full set tells each of its names by its place, also where their slots
// collide, and finds no other name.
TEST(NamedFieldIndex, ASetTellsEachNameByItsPlace) {
  std::vector<FieldName> names;
  for (std::size_t i = 0; i < FieldNameSet::kMostNames; ++i)
    names.push_back(FieldName::of("m_set_name_" + std::to_string(i)));
  const FieldNameSet set(names);
  EXPECT_EQ(set.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(set.find(names[i]), i);
    EXPECT_EQ(set.name(i), names[i]);
  }
  for (std::size_t i = 0; i < 200; ++i)
    EXPECT_EQ(set.find(FieldName::of("m_not_in_set_" + std::to_string(i))),
              FieldNameSet::kNotFound);
  EXPECT_EQ(set.find(FieldName()), FieldNameSet::kNotFound);
}

}  // namespace
}  // namespace quelmar
