#include "quelmar/archive/named_field_index.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/archive/named_field_values.hpp"
#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/archive/record_builder_test_support.hpp"
#include "quelmar/archive/record_decoder.hpp"

namespace quelmar {
namespace {

// Qualified where another test of the archive, built in one unit with
// this one, has a helper of the same name.
using testing::boolean;
using testing::field;
using testing::integer;
using testing::named;
using testing::TableBuilder;
using testing::text;
using testing::type_word;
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

// The orders names are asked in: in field order, backward, and from the
// middle outwards (a count resumed past some firsts, one asked before the
// furthest, and one near the end asked first, which is counted from the
// end).
std::vector<std::vector<std::size_t>> ask_orders(std::size_t names) {
  std::vector<std::size_t> forward(names);
  for (std::size_t place = 0; place < names; ++place) forward[place] = place;
  std::vector<std::size_t> inside_out;
  for (std::size_t step = 0; step < names; ++step)
    inside_out.push_back(step % 2 == 0 ? names / 2 + step / 2 : names / 2 - 1 - step / 2);
  return {forward, {forward.rbegin(), forward.rend()}, inside_out};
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
    {"names held once that hold no pointer: null, an empty list, a number, an object without one",
     [] {
       return FieldList{named("m_shape", null_pointer()), named("m_info", testing::list({})),
                        named("m_a", integer(2)),
                        named("m_set", testing::obj({named("m_id", integer(3))})),
                        named("m_b", B::ptr(1))};
     }},
};

// Each name is found as the lookups by name find it, in every case, in
// whatever order the names are asked: the pointers are counted only as far
// as the one asked, and a name asked after a later one must find its count
// from the same walk.
TEST(NamedFieldIndex, FindsWhatTheLookupsByNameFind) {
  const std::vector<FieldName> names = asked_names();
  const FieldNameSet set(names);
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
    for (const std::vector<std::size_t>& order : ask_orders(names.size())) {
      const NamedFieldIndex index(record, 0, set);
      for (const std::size_t place : order) {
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

// A root of pointers of every kind the index counts, as the decoder leaves
// it: put together here, written by the encoder and decoded again, so that
// its pointer targets are the decoder's own, not the builder's. A pointer
// past pointers in a list and in an embedded object, a second pointer to an
// object, one without an index, a null one, the fields of a name a class
// declares again below its base's, and a decode cut short before the
// objects they lead to: each is found as the lookups by name find it.
TEST(NamedFieldIndex, FindsTheDecodersOwnPointerTargets) {
  TableBuilder t;
  const auto leaf = t.add("Leaf", {field("m_value", type_word(4))});
  const auto frame = t.add("Frame", {field("m_own", type_word(0, 2))});
  const auto base = t.add("Base", {field("m_twice", type_word(0, 2))});
  const auto root_tag =
      t.add("Root",
            {field("m_list", type_word(0, 2, 5)), field("m_frame", type_word(14), {}, frame),
             field("m_first", type_word(0, 2)), field("m_again", type_word(0, 2)),
             field("m_last", type_word(0, 2)), field("m_loose", type_word(0, 2)),
             field("m_none", type_word(0, 2)), field("m_twice", type_word(0, 2))},
            base);
  const ClassTable table = t.build();
  B b;
  const auto root = b.reserve();
  for (int i = 0; i < 4; ++i) b.add(leaf, {named("m_value", integer(i))});
  const auto last = b.add(leaf, {named("m_value", integer(10))});
  // Without an index: last, as it takes none of the indexes after it.
  const auto loose = b.add(leaf, {named("m_value", integer(9))}, false);
  b.set(root, root_tag,
        {named("m_twice", ArchiveValue(av::Null{})), named("m_list", B::ptrs({1, 2})),
         named("m_frame", testing::obj({named("m_own", B::ptr(3, leaf))}, frame)),
         named("m_first", B::ptr(4, leaf)), named("m_again", B::ptr(1, leaf)),
         named("m_last", B::ptr(last, leaf)),
         named("m_loose", ArchiveValue(av::Ptr{0xFFFFFFFF, leaf})),
         named("m_none", ArchiveValue(av::Null{})), named("m_twice", B::ptr(2, leaf))});
  ASSERT_EQ(loose, 6u);
  const auto body = encode_record_body(table, {}, b.finish());
  ASSERT_TRUE(body) << body.error();
  std::vector<FieldName> names;
  for (const char* name :
       {"m_list", "m_frame", "m_first", "m_again", "m_last", "m_loose", "m_none", "m_twice"})
    names.push_back(FieldName::of(name));
  const FieldNameSet set(names);
  // The whole body, then cut short before each of the last leaves, and
  // before the root's end.
  for (const std::size_t cut :
       {std::size_t{0}, std::size_t{6}, std::size_t{12}, body->size() / 2}) {
    SCOPED_TRACE(cut);
    const std::span<const std::uint8_t> bytes(body->data(), body->size() - cut);
    const DecodedRecord record = decode_record(table, {}, bytes, 2, root_tag, 2);
    if (cut == 0) {
      ASSERT_TRUE(record.complete());
      ASSERT_EQ(record.objects.size(), 7u);
    }
    // Each order on an index of its own: one asked first near the root's
    // end is counted from the end, the rest from where the count has come.
    for (const std::vector<std::size_t>& order : ask_orders(names.size())) {
      const NamedFieldIndex index(record, 0, set);
      for (const std::size_t place : order) {
        SCOPED_TRACE(names[place].text());
        EXPECT_EQ(all(index, place), pointer_targets_named(record, 0, names[place]));
        EXPECT_EQ(index.single_pointer_target(place),
                  single_pointer_target_named(record, 0, names[place]));
      }
    }
    if (cut == 0) {
      const NamedFieldIndex index(record, 0, set);
      EXPECT_EQ(index.single_pointer_target(2), 4u);
      EXPECT_EQ(index.single_pointer_target(3), 1u);
      EXPECT_EQ(index.single_pointer_target(4), 5u);
      EXPECT_EQ(index.single_pointer_target(5), 6u);
      EXPECT_EQ(index.single_pointer_target(6), std::nullopt);
      EXPECT_EQ(index.single_pointer_target(7), 2u);
    }
  }
}

// A root whose own pointers stop short: an owned index out of sequence
// after its early pointers ends the decode there, and the root's targets
// are those before it, not one for each of its owning pointers. A name near
// the root's end asked first must not be counted from the end of that list.
TEST(NamedFieldIndex, CountsFromTheStartWhereTheRootsTargetsStopShort) {
  TableBuilder t;
  const auto leaf = t.add("Leaf", {field("m_value", type_word(4))});
  const auto root_tag =
      t.add("Root", {field("m_list", type_word(0, 2, 5)), field("m_first", type_word(0, 2)),
                     field("m_again", type_word(0, 2)), field("m_mid", type_word(4)),
                     field("m_last", type_word(0, 2)), field("m_none", type_word(0, 2))});
  const ClassTable table = t.build();
  B b;
  const auto root = b.reserve();
  b.add(leaf, {named("m_value", integer(1))});
  b.add(leaf, {named("m_value", integer(2))});
  const auto last = b.add(leaf, {named("m_value", integer(3))});
  b.set(root, root_tag,
        {named("m_list", B::ptrs({1, 2})),
         // An index past every one the root has yet introduced.
         named("m_first", ArchiveValue(av::Ptr{B::index_of(last) + 40, leaf})),
         named("m_again", B::ptr(1, leaf)), named("m_mid", integer(5)),
         named("m_last", B::ptr(last, leaf)), named("m_none", ArchiveValue(av::Null{}))});
  const auto body = encode_record_body(table, {}, b.finish());
  ASSERT_TRUE(body) << body.error();
  const DecodedRecord record = decode_record(table, {}, *body, 2, root_tag, 2);
  ASSERT_TRUE(record.error);
  ASSERT_FALSE(record.complete());
  ASSERT_EQ(record.objects.size(), 1u);
  ASSERT_EQ(record.pointer_targets[0].size(), 2u);
  std::vector<FieldName> names;
  for (const char* name : {"m_last", "m_again", "m_first", "m_list", "m_none"})
    names.push_back(FieldName::of(name));
  const FieldNameSet set(names);
  const NamedFieldIndex index(record, 0, set);
  for (std::size_t place = 0; place < names.size(); ++place) {
    SCOPED_TRACE(names[place].text());
    EXPECT_EQ(all(index, place), pointer_targets_named(record, 0, names[place]));
    EXPECT_EQ(index.first_pointer_target(place),
              first_pointer_target_named(record, 0, names[place]));
    EXPECT_EQ(index.single_pointer_target(place),
              single_pointer_target_named(record, 0, names[place]));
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

// What an index answers for every name of its set, and the fields it
// handed its reader with their places.
struct Answers {
  std::vector<const ArchiveValue*> last;
  std::vector<std::vector<std::uint64_t>> targets;
  std::vector<std::optional<std::uint64_t>> single;
  std::vector<std::optional<std::int64_t>> id;
  std::vector<std::optional<bool>> flag;
  std::vector<std::pair<const ObjectField*, std::size_t>> visited;

  friend bool operator==(const Answers&, const Answers&) = default;
};

// Over the root of `record`, from `layout` where it is given.
Answers answers(const DecodedRecord& record, const FieldNameSet& set,
                const FieldNameLayout* layout) {
  Answers out;
  const auto visit = [&](const ObjectField& field, std::size_t place) {
    out.visited.emplace_back(&field, place);
  };
  const NamedFieldIndex index = layout ? NamedFieldIndex(record, 0, set, layout, visit)
                                       : NamedFieldIndex(record, 0, set, visit);
  for (std::size_t place = 0; place < set.size(); ++place) {
    out.last.push_back(index.last(place));
    out.targets.push_back(all(index, place));
    out.single.push_back(index.single_pointer_target(place));
    out.id.push_back(index.positive_id(place));
    out.flag.push_back(index.flag(place));
  }
  return out;
}

// The same answers with only the fields handed that hold an embedded
// object.
Answers with_objects_visited(Answers answers) {
  std::erase_if(answers.visited, [](const auto& visited) {
    return visited.first->value.template get_if<av::Obj>() == nullptr;
  });
  return answers;
}

std::vector<std::string> visited_names(const Answers& answers) {
  std::vector<std::string> names;
  for (const auto& [field, place] : answers.visited) names.emplace_back(field->name.text());
  return names;
}

DecodedRecord record_of(FieldList root) {
  B b;
  const auto at = b.reserve();
  b.add(1, {named("m_x", integer(1))});
  b.add(1, {named("m_y", integer(2))});
  b.set(at, 1, std::move(root));
  return b.finish();
}

FieldList shaped(int value) {
  return {named("m_lead", B::ptr(2)),
          named("m_a", testing::obj({named("m_id", integer(value))})),
          named("m_other", integer(value)),
          named("m_set", B::ptr(1)),
          named("m_b", boolean(value % 2 == 0)),
          named("m_info", B::ptrs({2, 1})),
          named("m_shape", null_pointer())};
}

struct LayoutCase {
  const char* behaviour;
  FieldList (*worked_out_from)();
  FieldList (*read)();
  bool fits;
};

const LayoutCase kLayoutCases[] = {
    {"the same names with other values", [] { return shaped(4); }, [] { return shaped(7); }, true},
    {"a field fewer at the end, as a root cut short", [] { return shaped(4); },
     [] {
       FieldList fields = shaped(7);
       fields.pop_back();
       return fields;
     },
     false},
    {"a field more", [] { return shaped(4); },
     [] {
       FieldList fields = shaped(7);
       fields.push_back(named("m_a", integer(3)));
       return fields;
     },
     false},
    {"two names in the other order, as another release stores them", [] { return shaped(4); },
     [] {
       FieldList fields = shaped(7);
       std::swap(fields[1], fields[4]);
       return fields;
     },
     false},
    {"one name put for another at the same place", [] { return shaped(4); },
     [] {
       FieldList fields = shaped(7);
       fields[2] = named("m_absent", integer(1));
       return fields;
     },
     false},
    {"a name a class declares again below its base's, with other values",
     [] {
       return FieldList{named("m_set", null_pointer()), named("m_a", integer(1)),
                        named("m_set", B::ptr(2)), named("m_info", B::ptr(1))};
     },
     [] {
       return FieldList{named("m_set", B::ptr(1)), named("m_a", integer(2)),
                        named("m_set", B::ptr(2)), named("m_info", null_pointer())};
     },
     true},
    {"worked out from a root without fields, read over one with some", [] { return FieldList{}; },
     [] { return shaped(7); }, false},
    {"worked out from a root with fields, read over one without", [] { return shaped(4); },
     [] { return FieldList{}; }, false},
};

// An index taken from a layout answers every name as the walk of the same
// root does, and hands its reader the same fields that hold an embedded
// object, with the same places:
// from the layout only where the root's names are those it was worked out
// from, in their order; walked where they are not (a root cut short, one of
// another release, a name put for another).
TEST(FieldNameLayout, AnIndexFromALayoutAnswersAsTheWalk) {
  const std::vector<FieldName> names = asked_names();
  const FieldNameSet set(names);
  for (const LayoutCase& c : kLayoutCases) {
    SCOPED_TRACE(c.behaviour);
    const DecodedRecord first = record_of(c.worked_out_from());
    const FieldNameLayout layout(first, 0, set);
    const DecodedRecord read = record_of(c.read());
    EXPECT_EQ(layout.fits(read.objects[0].object.fields), c.fits);
    EXPECT_TRUE(layout.fits(first.objects[0].object.fields));
    EXPECT_EQ(answers(read, set, &layout), with_objects_visited(answers(read, set, nullptr)));
    EXPECT_EQ(answers(first, set, &layout), with_objects_visited(answers(first, set, nullptr)));
  }
}

// A root of many fields fits only with every name at its place: a name put
// for another is told at any place, the first, one at the end of a few
// compared together, one in the few past the last such, and the last.
TEST(FieldNameLayout, ALongRootFitsOnlyWithEveryNameInPlace) {
  const FieldNameSet set(asked_names());
  const auto long_root = [] {
    FieldList fields;
    for (int i = 0; i < 19; ++i) fields.push_back(named("m_f" + std::to_string(i), integer(i)));
    fields.push_back(named("m_set", B::ptr(1)));
    return fields;
  };
  const DecodedRecord first = record_of(long_root());
  const FieldNameLayout layout(first, 0, set);
  EXPECT_TRUE(layout.fits(record_of(long_root()).objects[0].object.fields));
  for (std::size_t place = 0; place < 20; ++place) {
    SCOPED_TRACE(place);
    FieldList fields = long_root();
    fields[place] = named("m_absent", integer(0));
    const DecodedRecord read = record_of(std::move(fields));
    EXPECT_FALSE(layout.fits(read.objects[0].object.fields));
    EXPECT_EQ(answers(read, set, &layout), with_objects_visited(answers(read, set, nullptr)));
  }
}

// A layout worked out over another set of names is never taken: its places
// would name that set's names.
TEST(FieldNameLayout, ALayoutOfAnotherSetIsNotTaken) {
  const FieldNameSet set(asked_names());
  std::vector<FieldName> reversed = asked_names();
  std::ranges::reverse(reversed);
  const FieldNameSet other(reversed);
  const DecodedRecord record = record_of(shaped(4));
  const FieldNameLayout layout(record, 0, other);
  EXPECT_EQ(answers(record, set, &layout), with_objects_visited(answers(record, set, nullptr)));
}

// A table whose root class holds every kind of field the pointer count
// passes: element ids embedded (which hold none), an embedded object that
// holds one, a list of pointers, a counted list of numbers, compounds of
// pointers and of numbers, single pointers, a name its base declares too;
// and the same root in another release, its fields in another order.
struct PointerTable {
  std::uint16_t leaf, id, frame, root;
  ClassTable table;
};

PointerTable pointer_table(bool other_release) {
  TableBuilder t;
  const auto leaf = t.add("Leaf", {field("m_value", type_word(4))});
  const auto id = t.add("Id", {field("m_id", type_word(11))});
  const auto frame = t.add("Frame", {field("m_own", type_word(0, 2))});
  const auto base =
      t.add("Base", {field("m_set", type_word(0, 2)), field("m_a", type_word(14), {}, id)});
  std::vector<FieldDef> fields{
      field("m_b", type_word(14), {}, id),
      field("m_lead", type_word(0, 2, 5)),
      field("m_frame", type_word(14), {}, frame),
      field("m_owned", type_word(13, 0, 5), {}, {}, field("p", type_word(0, 2))),
      field("m_counts", type_word(13, 0, 5), {}, {}, field("n", type_word(4))),
      field("m_other", type_word(4, 0, 5)),
      field("m_info", type_word(0, 2)),
      field("m_shape", type_word(0, 2)),
      field("m_set", type_word(0, 2))};
  if (other_release) std::swap(fields[0], fields[6]);
  const auto root = t.add("Root", std::move(fields), base);
  return {leaf, id, frame, root, t.build()};
}

// A root of that table with values of its own, written by the encoder and
// decoded again, so that its fields and pointer targets are the decoder's.
std::vector<std::uint8_t> pointer_root_body(const PointerTable& p, std::int64_t value) {
  B b;
  const auto root = b.reserve();
  std::vector<std::uint64_t> leaves;
  for (int i = 0; i < 6; ++i) leaves.push_back(b.add(p.leaf, {named("m_value", integer(i))}));
  const auto id = [&](std::int64_t v) { return testing::obj({named("m_id", integer(v))}, p.id); };
  b.set(root, p.root,
        {named("m_set", B::ptr(leaves[0], p.leaf)), named("m_a", id(value)),
         named("m_b", id(-value)), named("m_lead", B::ptrs({leaves[1], leaves[2]})),
         named("m_frame", testing::obj({named("m_own", B::ptr(leaves[3], p.leaf))}, p.frame)),
         named("m_owned", B::ptrs({leaves[4]})),
         named("m_counts", testing::list({integer(3), integer(4)})),
         named("m_other", testing::list({integer(1), integer(2)})),
         named("m_info", value % 2 == 0 ? ArchiveValue(av::Null{}) : B::ptr(leaves[5], p.leaf)),
         named("m_shape", ArchiveValue(av::Null{})), named("m_set", ArchiveValue(av::Null{}))});
  const auto body = encode_record_body(p.table, {}, b.finish());
  if (!body) ADD_FAILURE() << body.error();
  if (!body) return {};
  return *body;
}

// A layout worked out from the table answers a root decoded with that
// table as the walk of its fields does, counting pointers only in the
// fields that can hold one (past embedded ids, into an embedded object that
// holds one): whole, and cut short before the objects the root owns (its
// targets lead nowhere decoded), in any order of asks. A root of another
// release, its fields in another order, is walked; so is a root read with
// a layout of a class the table cannot trace.
TEST(FieldNameLayout, ALayoutFromTheTableCountsAsTheWalk) {
  const PointerTable p = pointer_table(false);
  const PointerTable other = pointer_table(true);
  std::vector<FieldName> names;
  for (const char* name : {"m_set", "m_a", "m_lead", "m_frame", "m_info", "m_shape", "m_b"})
    names.push_back(FieldName::of(name));
  const FieldNameSet set(names);
  const FieldNameLayout layout(p.table, p.root, set);
  const FieldNameLayout other_layout(other.table, other.root, set);
  const FieldNameLayout untraced(p.table, 999, set);
  for (const std::int64_t value : {std::int64_t{4}, std::int64_t{7}, std::int64_t{1} << 40}) {
    const std::vector<std::uint8_t> body = pointer_root_body(p, value);
    for (const std::size_t cut : {std::size_t{0}, std::size_t{4}, std::size_t{12}}) {
      SCOPED_TRACE(::testing::Message() << value << " cut " << cut);
      const std::span<const std::uint8_t> bytes(body.data(), body.size() - cut);
      const DecodedRecord record = decode_record(p.table, {}, bytes, 2, p.root, 2);
      ASSERT_FALSE(record.objects.empty());
      if (cut == 0) {
        ASSERT_TRUE(record.complete());
      }
      const FieldList& fields = record.objects[0].object.fields;
      EXPECT_TRUE(layout.fits(fields));
      EXPECT_FALSE(other_layout.fits(fields));
      EXPECT_FALSE(untraced.fits(fields));
      const Answers walked = answers(record, set, nullptr);
      // Given a layout, the index hands its reader every field that holds
      // an object (the root's references are read from them) and no other,
      // whether it takes the layout or walks the fields.
      const Answers from_layout = answers(record, set, &layout);
      EXPECT_EQ(from_layout, with_objects_visited(walked));
      // The lists, whose definitions could hold objects, hold none here.
      EXPECT_EQ(visited_names(from_layout), (std::vector<std::string>{"m_a", "m_b", "m_frame"}));
      EXPECT_EQ(answers(record, set, &other_layout), with_objects_visited(walked));
      EXPECT_EQ(answers(record, set, &untraced), with_objects_visited(walked));
      // One asked first near the root's end is counted from the end, the
      // rest from where the count has come.
      for (const std::vector<std::size_t>& order : ask_orders(names.size())) {
        const NamedFieldIndex index(record, 0, set, &layout,
                                    [](const ObjectField&, std::size_t) {});
        for (const std::size_t place : order)
          EXPECT_EQ(all(index, place), pointer_targets_named(record, 0, names[place]))
              << names[place].text();
      }
    }
  }
}

// Each class has its layout worked out once it has been asked for enough
// roots, whatever the order the classes are asked in, and keeps it; past
// the classes the layouts hold, none is made.
TEST(FieldNameLayouts, EachClassKeepsOneLayoutOnceAskedOften) {
  const PointerTable p = pointer_table(false);
  const FieldNameSet set(asked_names());
  const FieldNameLayouts layouts(p.table, set);
  EXPECT_EQ(&layouts.table(), &p.table);
  constexpr std::uint32_t kAsks = FieldNameLayouts::kAsksBeforeLayout;
  for (std::uint32_t ask = 1; ask < kAsks; ++ask) {
    EXPECT_EQ(layouts.of_class(p.root), nullptr) << ask;
    EXPECT_EQ(layouts.of_class(p.leaf), nullptr) << ask;
  }
  const FieldNameLayout* of_root = layouts.of_class(p.root);
  EXPECT_EQ(layouts.of_class(p.frame), nullptr);
  const FieldNameLayout* of_leaf = layouts.of_class(p.leaf);
  ASSERT_NE(of_root, nullptr);
  ASSERT_NE(of_leaf, nullptr);
  EXPECT_NE(of_root, of_leaf);
  EXPECT_EQ(layouts.of_class(p.leaf), of_leaf);
  EXPECT_EQ(layouts.of_class(p.root), of_root);
  const DecodedRecord record = decode_record(p.table, {}, pointer_root_body(p, 3), 2, p.root, 2);
  EXPECT_TRUE(of_root->fits(record.objects[0].object.fields));
  EXPECT_FALSE(of_leaf->fits(record.objects[0].object.fields));
  // The frame's class holds an entry; the rest are taken by others.
  for (std::uint16_t tag = 100; tag < 100 + FieldNameLayouts::kMostClasses - 3; ++tag)
    for (std::uint32_t ask = 0; ask < kAsks; ++ask) layouts.of_class(tag);
  EXPECT_NE(layouts.of_class(100), nullptr);
  for (std::uint32_t ask = 0; ask < kAsks; ++ask) EXPECT_EQ(layouts.of_class(9), nullptr);
  for (std::uint32_t ask = 2; ask < kAsks; ++ask) EXPECT_EQ(layouts.of_class(p.frame), nullptr);
  EXPECT_NE(layouts.of_class(p.frame), nullptr);
  EXPECT_EQ(layouts.of_class(p.root), of_root);
}

}  // namespace
}  // namespace quelmar
