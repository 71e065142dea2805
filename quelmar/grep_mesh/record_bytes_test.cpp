#include "quelmar/grep_mesh/record_bytes.hpp"

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

// The classes a test names as valued.
class Only final : public ValuedClasses {
 public:
  explicit Only(std::uint16_t tag) : tag_(tag) {}
  bool valued(std::uint16_t tag) const override { return tag == tag_; }

 private:
  std::uint16_t tag_;
};

// A root (index 2) owning a holder (3) that owns a leaf (4), decoded with
// the root's values alone: the holder and the leaf are read again from the
// bytes where they are asked for, as the whole decode holds them, and the
// holder's pointer is found counted over the fields read; without the bytes
// each stays as kept.
TEST(RecordBytes, ObjectsDecodedWithoutValuesAreReadAgainFromTheirBytes) {
  TableBuilder b;
  const std::uint16_t leaf =
      b.add("Leaf", {field("m_v", type_word(4)), field("m_w", type_word(7))});
  const std::uint16_t holder =
      b.add("Holder", {field("m_n", type_word(4)), field("m_owned", type_word(0, 1))});
  const std::uint16_t root = b.add("Root", {field("m_holder", type_word(0, 1))});
  const ClassTable table = b.build();
  Bytes body;
  put(body, root, 2);
  put(body, 3, 4);  // m_holder: index 3
  put(body, holder, 2);
  put(body, 9, 4);  // the holder's m_n
  put(body, 4, 4);  // m_owned: the leaf, index 4
  put(body, leaf, 2);
  put(body, 5, 4);  // the leaf's m_v
  const double w = 2.5;
  std::uint64_t w_bits = 0;
  std::memcpy(&w_bits, &w, 8);
  put(body, w_bits, 8);
  const RecordSpan span{0, 0, body.size(), 0};
  const DecodedRecord whole = decode_element_record(table, {}, body, span);
  ASSERT_TRUE(whole.complete()) << whole.error->msg;
  ASSERT_EQ(whole.objects.size(), 3u);
  const Only valued(root);
  const ArenaDecodedRecord lean(table, {}, body, span, LongByteLists::Kept, NumberLists::Items,
                                RecordReach::Whole, nullptr, &valued);
  const DecodedRecord& record = lean.record();
  ASSERT_TRUE(record.complete());
  ASSERT_EQ(record.objects.size(), 3u);
  ASSERT_TRUE(record.objects[1].object.fields.empty());
  ASSERT_TRUE(record.objects[2].object.fields.empty());
  const RecordBytes bytes{&table, body};

  for (const std::uint64_t position : {1u, 2u}) {
    std::optional<ArenaDecodedObject> scratch;
    const Object* read = object_with_values(record, position, &bytes, scratch);
    ASSERT_NE(read, nullptr) << position;
    const Object& kept = whole.objects[position].object;
    EXPECT_EQ(read->tag, kept.tag);
    ASSERT_EQ(read->fields.size(), kept.fields.size());
    EXPECT_TRUE(object_fields_equal(read->fields, kept.fields, kept.fields.size()));
  }
  std::optional<ArenaDecodedObject> scratch;
  const Object* read_holder = object_of_index_with_values(record, 3, &bytes, scratch);
  ASSERT_NE(read_holder, nullptr);
  EXPECT_EQ(read_holder->tag, holder);
  EXPECT_EQ(first_pointer_target_of(record, 1, *read_holder, FieldName::of("m_owned")),
            std::optional<std::uint64_t>(2));
  EXPECT_EQ(first_pointer_target_of(record, 1, record.objects[1].object, FieldName::of("m_owned")),
            std::nullopt);

  // The record's own objects where they hold their values or no bytes are given.
  std::optional<ArenaDecodedObject> unused;
  EXPECT_EQ(object_with_values(record, 0, &bytes, unused), &record.objects[0].object);
  EXPECT_EQ(object_with_values(record, 1, nullptr, unused), &record.objects[1].object);
  EXPECT_FALSE(unused.has_value());
  EXPECT_EQ(object_with_values(record, 3, &bytes, unused), nullptr);
  EXPECT_EQ(object_of_index_with_values(record, 7, &bytes, unused), nullptr);
  // Bytes shorter than the record's: none, rather than a read past them.
  const RecordBytes cut{&table, std::span<const std::uint8_t>(body).first(body.size() - 4)};
  EXPECT_EQ(object_with_values(record, 2, &cut, unused), nullptr);
}

// Two names' first targets found in one walk are those each name's own walk
// finds, wherever the fields stand, however many pointers the fields
// before them hold, and when a name's first pointer leads nowhere.
TEST(RecordBytes, TwoFirstTargetsInOneWalkAreEachNamesOwn) {
  struct Case {
    const char* name;
    // The fields, given the positions of three targets and a missing one.
    std::function<FieldList(std::uint64_t, std::uint64_t, std::uint64_t)> fields;
  };
  const auto missing = av::Ptr{999999, 12};
  const std::vector<Case> cases{
      {"a before b",
       [](auto x, auto y, auto) {
         return FieldList{named("m_a", RecordBuilder::ptr(x)), named("m_b", RecordBuilder::ptr(y))};
       }},
      {"b before a, pointers between",
       [](auto x, auto y, auto z) {
         return FieldList{named("m_b", RecordBuilder::ptr(y)),
                          named("m_other", RecordBuilder::ptrs({z, x})),
                          named("m_a", RecordBuilder::ptr(x))};
       }},
      {"lists and objects of pointers before both",
       [](auto x, auto y, auto z) {
         return FieldList{named("m_info", obj({named("m_p", RecordBuilder::ptr(z))})),
                          named("m_list", RecordBuilder::ptrs({z, z, y})),
                          named("m_a", RecordBuilder::ptrs({y, x})),
                          named("m_b", RecordBuilder::ptr(z))};
       }},
      {"a repeated, its first pointer missing",
       [missing](auto x, auto y, auto) {
         return FieldList{named("m_a", missing), named("m_b", RecordBuilder::ptr(y)),
                          named("m_a", RecordBuilder::ptr(x))};
       }},
      {"b absent",
       [](auto x, auto, auto z) {
         return FieldList{named("m_c", RecordBuilder::ptr(z)), named("m_a", RecordBuilder::ptr(x))};
       }},
      {"neither",
       [](auto, auto, auto z) {
         return FieldList{named("m_c", RecordBuilder::ptr(z)), named("m_n", integer(4))};
       }},
      {"a holds no pointer",
       [](auto, auto y, auto) {
         return FieldList{named("m_a", integer(3)), named("m_b", RecordBuilder::ptr(y))};
       }},
  };
  for (const Case& c : cases) {
    RecordBuilder b;
    const auto holder = b.reserve();
    const auto x = b.add(11, {}), y = b.add(12, {}), z = b.add(13, {});
    b.set(holder, 10, c.fields(x, y, z));
    const DecodedRecord record = b.finish();
    const Object& object = record.objects[holder].object;
    const FirstTargets both =
        first_pointer_targets_of(record, holder, object, "m_a"_field, "m_b"_field);
    EXPECT_EQ(both.a, first_pointer_target_of(record, holder, object, "m_a"_field)) << c.name;
    EXPECT_EQ(both.b, first_pointer_target_of(record, holder, object, "m_b"_field)) << c.name;
  }
  // As the cases were written: the walk is not merely agreeing with itself.
  RecordBuilder b;
  const auto holder = b.reserve();
  const auto x = b.add(11, {}), y = b.add(12, {}), z = b.add(13, {});
  b.set(holder, 10, cases[2].fields(x, y, z));
  const DecodedRecord record = b.finish();
  const FirstTargets both = first_pointer_targets_of(record, holder, record.objects[holder].object,
                                                     "m_a"_field, "m_b"_field);
  EXPECT_EQ(both.a, y);
  EXPECT_EQ(both.b, z);
}

}  // namespace
}  // namespace quelmar
