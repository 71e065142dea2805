// Element-id renewal in copied records and replacement of one element-id
// value: what is renewed, what survives and refuses the copy, and the shapes
// a replacement accepts.

#include "quelmar/writeback/id_renewal.hpp"

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/object_encoder.hpp"

namespace quelmar {
namespace {

using testing::field;
using testing::named;
using testing::type_word;

// Wraps fields as an embedded object value. The tests that call this with literal tags such as 20
// and 21 hand the result to functions that take no class table, so those tags need not belong to a
// class.
ArchiveValue obj(std::uint16_t tag, FieldList fields) {
  Object o;
  o.tag = tag;
  o.fields = std::move(fields);
  return ArchiveValue(std::move(o));
}

ArchiveValue list(std::vector<ArchiveValue> items) { return av::List{std::move(items)}; }

// An element whose own id sits in an embedded identifier and which holds one
// further integer of the given code ("m_hostId") and a list of them.
struct RenewSchema {
  ClassTable table;
  std::uint16_t identifier = 0;
  std::uint16_t element = 0;
  std::uint16_t note = 0;  // a second object of the record: a text and a list

  // The width of the id and the width of "m_hostId" are chosen apart, so a case can keep a 64-bit
  // id while a copy of its value sits in a 32-bit field. Code 11 gives a 64-bit integer field and
  // code 4 a 32-bit one.
  static RenewSchema make(bool ids_64bit, unsigned host_code) {
    testing::TableBuilder b;
    RenewSchema s;
    // Added first because the "m_id" field of "Elem" names this class by its tag.
    s.identifier =
        b.add("Identifier", {field(ids_64bit ? "m_id64" : "m_id", type_word(ids_64bit ? 11 : 4))});
    s.element =
        b.add("Elem", {field("m_id", type_word(14), {}, s.identifier),
                       field("m_hostId", type_word(host_code)), field("m_flag", type_word(10))});
    s.note = b.add("Note", {field("m_text", type_word(8)), field("m_values", type_word(4, 0, 5))});
    s.table = b.build();
    return s;
  }

  // Lists the fields in the order in which "Elem" declares them, which the encoder needs. "m_flag"
  // comes last so that a test can drop it and break the layout without losing either id.
  Object element_of(std::int64_t id, std::int64_t host, bool ids_64bit) const {
    Object o;
    o.tag = element;
    o.fields = {named("m_id", obj(identifier, {named(ids_64bit ? "m_id64" : "m_id", av::Int{id})})),
                named("m_hostId", av::Int{host}), named("m_flag", av::Int{0xFFFF})};
    return o;
  }
  // The text and the integer list are the two places outside an element where a case can put the
  // old id.
  Object note_of(std::string text, std::vector<std::int64_t> values) const {
    Object o;
    o.tag = note;
    std::vector<ArchiveValue> items;
    for (std::int64_t v : values) items.emplace_back(av::Int{v});
    o.fields = {named("m_text", av::Str{std::move(text)}),
                named("m_values", list(std::move(items)))};
    return o;
  }
};

std::vector<ObjectEntry> entries(std::vector<Object> objects) {
  std::vector<ObjectEntry> out;
  // Entry numbers start at 2, so they never equal the position in the vector: positions 0 to 3
  // carry 2 to 5. A result that mixed up the two would fail the tests.
  std::uint32_t index = 2;
  for (Object& o : objects) out.push_back({index++, std::move(o)});
  return out;
}

const char* const kSurvives = "the element id appears in a place the copy cannot renew";

TEST(RenewIds, ReplacesTheIdFieldsAndListsTheChangedObjectsInOrder) {
  const RenewSchema s = RenewSchema::make(true, 11);
  // Two elements own the id 1000 and one owns 7, behind a note whose text reads "1000". No host id
  // equals 1000, so nothing is left over to refuse the copy.
  auto objects = entries({s.note_of("1000", {}), s.element_of(1000, 5, true),
                          s.element_of(7, 5, true), s.element_of(1000, 6, true)});
  auto renewed = renew_ids_in_copied_objects(s.table, objects, 1000, 2001);
  ASSERT_TRUE(renewed.has_value()) << renewed.error();
  // Positions in the vector, ascending, not entry numbers: the changed elements sit at 1 and 3 and
  // carry the entry numbers 3 and 5.
  EXPECT_EQ(*renewed, (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(element_id_of_value(*objects[1].object.field("m_id")), 2001);
  // An element with another id of its own keeps it and is not listed as changed.
  EXPECT_EQ(element_id_of_value(*objects[2].object.field("m_id")), 7);
  EXPECT_EQ(element_id_of_value(*objects[3].object.field("m_id")), 2001);
  // A text that reads like the id is no id.
  EXPECT_EQ(objects[0].object.field("m_text")->get_if<av::Str>()->value, "1000");
}

TEST(RenewIds, RefusesWhenTheOldIdSurvives) {
  struct Case {
    const char* name;
    bool ids_64bit;
    unsigned host_code;                // integer code of "m_hostId"
    std::int64_t host;                 // its value
    std::vector<std::int64_t> values;  // the note's integer list
    std::string text;
    bool passes;
  };
  // In the refused rows the value 1000 sits in "m_hostId" or in the note's list. Neither is
  // renewed, so the old id is still there after the own id has changed. The two passing rows hold
  // it just as characters, which do not count as an id.
  const Case cases[] = {
      {"64-bit id also kept as a plain integer", true, 11, 1000, {}, "", false},
      {"64-bit id kept in a 32-bit field the byte search misses", true, 4, 1000, {}, "", false},
      {"32-bit id kept in a list of integers", false, 4, 5, {3, 1000}, "", false},
      {"32-bit id only in a text", false, 4, 5, {3}, "1000", true},
      {"64-bit id only in a text", true, 11, 5, {}, "1000", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its own table, because the field widths are part of the case.
    const RenewSchema s = RenewSchema::make(c.ids_64bit, c.host_code);
    // The element goes first, so its position 0 is the sole entry in the list of a passing case.
    auto objects = entries({s.element_of(1000, c.host, c.ids_64bit), s.note_of(c.text, c.values)});
    auto renewed = renew_ids_in_copied_objects(s.table, objects, 1000, 2001);
    if (c.passes) {
      ASSERT_TRUE(renewed.has_value()) << renewed.error();
      // The braces make a list with the single position 0, not an empty vector.
      EXPECT_EQ(*renewed, std::vector<std::uint64_t>{0});
    } else {
      ASSERT_FALSE(renewed.has_value());
      EXPECT_EQ(renewed.error(), kSurvives);
      // Renewed as far as it got: the own id is already the new one.
      EXPECT_EQ(element_id_of_value(*objects[0].object.field("m_id")), 2001);
    }
  }
}

TEST(RenewIds, AnObjectTheEncoderRefusesIsStillSearchedByValue) {
  const RenewSchema s = RenewSchema::make(true, 11);
  // This element's own id is 3; the old id is in its "m_hostId", which stays in place when the
  // last field is dropped.
  Object odd = s.element_of(3, 1000, true);
  odd.fields.pop_back();  // no longer the class layout: the encoder refuses it
  auto objects = entries({s.element_of(1000, 5, true), std::move(odd)});
  auto renewed = renew_ids_in_copied_objects(s.table, objects, 1000, 2001);
  // The first object is renewed without trouble, so the refusal can come just from the 1000 in the
  // odd object. An object that cannot be turned into bytes must therefore be searched through its
  // decoded values, not skipped.
  ASSERT_FALSE(renewed.has_value());
  EXPECT_EQ(renewed.error(), kSurvives);
}

// A renewed id is written by the encoder, which refuses a value its field
// cannot hold instead of cutting it.
TEST(RenewIds, ANewIdTheFieldCannotHoldIsRefusedWhenEncoded) {
  const RenewSchema s = RenewSchema::make(false, 4);
  auto objects = entries({s.element_of(1000, 5, false)});
  // 2^31 is 2147483648, one more than the largest signed 32-bit value 2147483647.
  const std::int64_t beyond = std::int64_t{1} << 31;
  auto renewed = renew_ids_in_copied_objects(s.table, objects, 1000, beyond);
  // Renewal succeeds because it sets the decoded value without checking the width of the field. A
  // caller learns of the overflow when it encodes the object.
  ASSERT_TRUE(renewed.has_value()) << renewed.error();
  auto bytes = encode_object_to_vec(s.table, {}, objects[0].object);
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error(), "m_id: integer 2147483648 out of range for a signed 32-bit field");
}

TEST(RenewIdFields, RenewsOnlyNamedIdFieldsHoldingTheOldId) {
  // Holds the old id 9 under id names, under "m_other", as a double and inside a list, next to an
  // "m_id" that holds 8. A field must have both an id name and an integer equal to the old id to
  // be renewed.
  ArchiveValue v = obj(20, {named("m_tag", av::Int{9}), named("m_elementId", av::Int{9}),
                            named("m_other", av::Int{9}), named("m_id", av::F64{9}),
                            named("m_items", list({obj(21, {named("m_id64", av::Int{9})}),
                                                   obj(21, {named("m_id", av::Int{8})})}))});
  std::uint64_t count = 0;
  renew_id_fields(v, 9, 10, count);
  // The three are "m_tag", "m_elementId" and the "m_id64" inside the first list item. The count is
  // added to the caller's variable.
  EXPECT_EQ(count, 3u);
  const Object& o = *v.get_if<av::Obj>();
  EXPECT_EQ(o.fields[0].value, ArchiveValue(av::Int{10}));
  EXPECT_EQ(o.fields[1].value, ArchiveValue(av::Int{10}));
  EXPECT_EQ(o.fields[2].value, ArchiveValue(av::Int{9}));
  EXPECT_EQ(o.fields[3].value, ArchiveValue(av::F64{9}));
  const auto& items = o.fields[4].value.get_if<av::List>()->items;
  EXPECT_EQ(items[0].get_if<av::Obj>()->fields[0].value, ArchiveValue(av::Int{10}));
  EXPECT_EQ(items[1].get_if<av::Obj>()->fields[0].value, ArchiveValue(av::Int{8}));
  // An integer with no field around it has no name to go by, so it stays even though it equals the
  // old id.
  ArchiveValue bare = av::Int{9};
  renew_id_fields(bare, 9, 10, count);
  EXPECT_EQ(bare, ArchiveValue(av::Int{9}));
}

// The number 4 counts just as an integer value. The same number as a double, a text, a reference
// or the first part of a pointer is no match.
TEST(ContainsInt, SearchesListsAndEmbeddedObjectsOnly) {
  EXPECT_TRUE(contains_int(av::Int{4}, 4));
  EXPECT_FALSE(contains_int(av::F64{4}, 4));
  EXPECT_FALSE(contains_int(av::Str{"4"}, 4));
  EXPECT_FALSE(contains_int(av::Ref{4}, 4));
  EXPECT_FALSE(contains_int(av::Ptr{4, 20}, 4));
  // The match lies three levels down: a list, an object in it, and a list in that object's field.
  EXPECT_TRUE(contains_int(list({av::Int{1}, obj(20, {named("x", list({av::Int{4}}))})}), 4));
  EXPECT_FALSE(contains_int(list({av::Int{1}, obj(20, {named("x", av::Int{5})})}), 4));
}

TEST(HasFieldNamed, LooksInsideEmbeddedObjectsAndLists) {
  const ObjectField direct = named("m_id64", av::Int{1});
  // The name sits two objects deep, behind a plain integer in the list, so the search must go on
  // past items that hold no fields.
  const ObjectField nested =
      named("m_items",
            list({av::Int{1}, obj(20, {named("m_id", obj(21, {named("m_id64", av::Int{1})}))})}));
  const ObjectField none = named("m_items", list({obj(20, {named("m_id", av::Int{1})})}));
  EXPECT_TRUE(has_field_named(direct, "m_id64"));
  EXPECT_TRUE(has_field_named(nested, "m_id64"));
  EXPECT_FALSE(has_field_named(none, "m_id64"));
}

// The accepted shape is an object whose "m_id" is itself an object with an integer "m_id" or
// "m_id64". Each refused row breaks one step of that path.
TEST(ReplaceElementId, AcceptsOnlyTheElementIdShape) {
  struct Case {
    const char* name;
    ArchiveValue value;
    bool ok;
  };
  Case cases[] = {
      {"a bare integer", av::Int{5}, false},
      {"inner id is a double", obj(20, {named("m_id", obj(21, {named("m_id64", av::F64{5})}))}),
       false},
      {"outer id is an integer", obj(20, {named("m_id", av::Int{5})}), false},
      {"no outer id", obj(20, {named("m_other", obj(21, {named("m_id", av::Int{5})}))}), false},
      {"64-bit identifier", obj(20, {named("m_id", obj(21, {named("m_id64", av::Int{5})}))}), true},
      {"32-bit identifier", obj(20, {named("m_id", obj(21, {named("m_id", av::Int{5})}))}), true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Kept to show that a refusal leaves the value exactly as it was.
    const ArchiveValue before = c.value;
    // A negative id is written and read back like a positive one.
    auto done = replace_element_id_in_value(c.value, -1001000);
    if (c.ok) {
      ASSERT_TRUE(done.has_value()) << done.error();
      EXPECT_EQ(element_id_of_value(c.value), -1001000);
    } else {
      ASSERT_FALSE(done.has_value());
      EXPECT_EQ(done.error(), "unexpected ElementId shape");
      EXPECT_EQ(c.value, before);
    }
  }
}

// With repeated names the first outer "m_id" is taken, and in it the first id field: 1 becomes 9,
// while the 2 beside it and the 3 in the second "m_id" stay.
TEST(ReplaceElementId, TakesTheFirstMatchingFields) {
  ArchiveValue v =
      obj(20, {named("m_id", obj(21, {named("m_id", av::Int{1}), named("m_id64", av::Int{2})})),
               named("m_id", obj(21, {named("m_id", av::Int{3})}))});
  ASSERT_TRUE(replace_element_id_in_value(v, 9).has_value());
  const Object& o = *v.get_if<av::Obj>();
  const Object& first = *o.fields[0].value.get_if<av::Obj>();
  EXPECT_EQ(first.fields[0].value, ArchiveValue(av::Int{9}));
  EXPECT_EQ(first.fields[1].value, ArchiveValue(av::Int{2}));
  EXPECT_EQ(o.fields[1].value.get_if<av::Obj>()->fields[0].value, ArchiveValue(av::Int{3}));
}

}  // namespace
}  // namespace quelmar
