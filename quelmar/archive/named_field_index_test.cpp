#include "quelmar/archive/named_field_index.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/archive/named_field_values.hpp"
#include "quelmar/archive/record_builder_test_support.hpp"

namespace quelmar {
namespace {

// Qualified where another test of the archive, built in one unit with
// this one, has a helper of the same name.
using testing::boolean;
using testing::integer;
using testing::named;
using testing::text;
using B = testing::RecordBuilder;

// The names every case asks for, whether its root holds them or not.
const std::vector<std::string> kAsked = {"m_a", "m_b", "m_set", "m_shape", "m_info", "m_absent"};

std::vector<FieldName> asked_names() {
  std::vector<FieldName> names;
  for (const std::string& name : kAsked) names.push_back(FieldName::of(name));
  return names;
}

ArchiveValue null_pointer() { return av::Ptr{0, 12}; }

// Every target the index hands for the name at `place`.
std::vector<std::uint64_t> all(const NamedFieldIndex& index, std::size_t place) {
  std::vector<std::uint64_t> targets;
  index.for_each_pointer_target(place, [&](std::uint64_t target) {
    targets.push_back(target);
    return true;
  });
  return targets;
}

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
                        named("m_embedded", testing::obj({named("m_own", B::ptr(2))})),
                        named("m_id", testing::obj({named("m_id", integer(7))})),
                        named("m_shape", B::ptr(1)), named("m_info", B::ptrs({2, 1}))};
     }},
    {"pointers between each asked name and the next, asked names pointing too",
     [] {
       return FieldList{named("m_lead", B::ptr(2)),
                        named("m_set", B::ptr(1)),
                        named("m_mid", B::ptrs({1, 2})),
                        named("m_shape", B::ptr(2)),
                        named("m_tail", testing::obj({named("m_own", B::ptr(1))})),
                        named("m_info", B::ptrs({1, 2})),
                        named("m_a", B::ptr(1))};
     }},
    {"a null pointer and a list that begins with one",
     [] {
       return FieldList{named("m_shape", null_pointer()),
                        named("m_info", testing::list({null_pointer(), B::ptr(2)})),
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
       return FieldList{named("m_a", testing::obj({named("m_id", integer(5))})),
                        named("m_b", testing::obj({named("m_id", integer(-1))})),
                        named("m_info", integer(9)), named("m_set", boolean(false)),
                        named("m_shape", text("no flag"))};
     }},
    {"a root without fields", [] { return FieldList{}; }},
};

// Each name is found as the lookups by name find it, in every case, in
// whatever order the names are asked: the pointers are counted only as far
// as the one asked, and a name asked after a later one must find its count
// from the same walk.
TEST(NamedFieldIndex, FindsWhatTheLookupsByNameFind) {
  const std::vector<FieldName> names = asked_names();
  const FieldNameSet set(names);
  std::vector<std::size_t> forward(names.size());
  for (std::size_t place = 0; place < names.size(); ++place) forward[place] = place;
  const std::vector<std::size_t> backward(forward.rbegin(), forward.rend());
  // The middle first, then outwards: a count resumed past some firsts and
  // one asked before the furthest.
  const std::vector<std::size_t> inside_out{3, 2, 4, 1, 5, 0};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.behaviour);
    B b;
    const auto root = b.reserve();
    b.add(1, {named("m_x", integer(1))});
    b.add(1, {named("m_y", integer(2))});
    b.set(root, 1, c.root());
    DecodedRecord record = b.finish();
    if (c.undecoded_target)
      for (auto& target : record.pointer_targets[0]) target = kNoPosition;
    if (c.no_targets) record.pointer_targets.clear();
    const Object& object = record.objects[0].object;
    for (const std::vector<std::size_t>* order :
         {&std::as_const(forward), &backward, &inside_out}) {
      const NamedFieldIndex index(record, 0, set);
      for (const std::size_t place : *order) {
        SCOPED_TRACE(kAsked[place]);
        EXPECT_EQ(all(index, place), pointer_targets_named(record, 0, names[place]));
        EXPECT_EQ(index.first_pointer_target(place),
                  first_pointer_target_named(record, 0, names[place]));
        EXPECT_EQ(index.single_pointer_target(place),
                  single_pointer_target_named(record, 0, names[place]));
        EXPECT_EQ(index.last(place), last_field_named(object, names[place]));
        EXPECT_EQ(index.last_named(names[place]), index.last(place));
        EXPECT_EQ(index.positive_id(place), positive_field_element_id(object, names[place]));
        EXPECT_EQ(index.flag(place), bool_field(object, names[place]));
      }
    }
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
