/*
 * Checks the field probe, the cursor's bounds, the transform rewrite and the type-id suffix on
 * small hand-built schemas, byte strings and objects. The probe tests share a two-class schema and
 * one byte layout, so their expected positions are sums of the field widths in that layout.
 * Failure cases compare the exact error, and where state could be disturbed, they also check that
 * the cursor or object is unchanged.
 */
#include "quelmar/access/field_operations.hpp"

#include <gtest/gtest.h>

#include "quelmar/access/access_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

// The tags are kept beside the table because the tests start probes by tag and key the override
// lengths by it.
struct ProbeSchema {
  ClassTable table;
  std::uint16_t base = 0;
  std::uint16_t derived = 0;
};

// Both classes have an "m_shared", so a probe for that name shows which class is searched first.
// The derived fields have different widths, which makes a wrong skip show up in the position.
ProbeSchema probe_schema() {
  TableBuilder b;
  ProbeSchema s;
  s.base = b.add("Base", {field("m_a", type_word(4)), field("m_shared", type_word(4))});
  s.derived = b.add(
      "Derived",
      {field("m_b", type_word(7)), field("m_shared", type_word(4)), field("m_c", type_word(8))},
      s.base);
  s.table = b.build();
  return s;
}

// m_a = 1, m_shared = 2 (base), m_b = 0.5, m_shared = 3 (derived), m_c = "hi".
Bytes derived_bytes(std::uint32_t raw_after_base = 0) {
  Bytes d;
  put(d, 1, 4);
  put(d, 2, 4);
  // The filler sits between the base and derived fields, where the probe expects a class's raw
  // bytes. With the default of 0 the layout has none.
  d.insert(d.end(), raw_after_base, 0xEE);
  // The bit pattern of the double 0.5.
  put(d, 0x3FE0000000000000ull, 8);
  put(d, 3, 4);
  // The text's length in characters, not bytes: 2 here, followed by two characters of two bytes
  // each.
  put(d, 2, 4);
  put(d, 'h', 2);
  put(d, 'i', 2);
  return d;
}

TEST(ProbeFieldValue, DecodesOnlyUpToTheField) {
  const ProbeSchema s = probe_schema();
  const OverrideLengths none;
  const Bytes data = derived_bytes();
  struct Case {
    const char* name;
    std::optional<ArchiveValue> value;
    std::uint64_t position_after;
  };
  // The ends add up from the widths: 4 and 8 in the base, 16 after the double, 20 after the second
  // "m_shared", and 28, the whole size, after the text. A missing name runs through every field,
  // so it ends at 28 as well.
  const Case cases[] = {
      {"m_a", int_value(1), 4},
      {"m_shared", int_value(2), 8},  // the base class's field comes first
      {"m_b", av::F64{0.5}, 16},
      {"m_c", av::Str{"hi"}, data.size()},
      {"m_missing", std::nullopt, data.size()},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh cursor, since a probe leaves its cursor moved.
    ArchiveCursor cursor{s.table, none, data, 0};
    const auto value = probe_field_value(cursor, s.derived, c.name);
    ASSERT_TRUE(value) << c.name << ": " << value.error().msg;
    EXPECT_EQ(*value, c.value) << c.name;
    EXPECT_EQ(cursor.position, c.position_after) << c.name;
  }
}

// A probe that reads into an arena gives the value a heap probe gives, an
// embedded identifier's field lists and all, and leaves the cursor alike;
// the lists lie in the arena.
TEST(ProbeFieldValue, ReadsAnEmbeddedObjectIntoAnArenaAsOnTheHeap) {
  TableBuilder b;
  const std::uint16_t id = b.add("Id", {field("m_id", type_word(4))});
  const std::uint16_t holder =
      b.add("Holder", {field("m_a", type_word(4)), field("m_cat", type_word(14), {}, id),
                       field("m_after", type_word(4))});
  const ClassTable table = b.build();
  const OverrideLengths none;
  Bytes data;
  put(data, 1, 4);
  // Read as a signed 32-bit number this is 0xFFFFF001 - 2^32 = -4095.
  put(data, 0xFFFFF001u, 4);  // the category, a negative id
  put(data, 9, 4);
  ArchiveCursor on_heap{table, none, data, 0};
  const auto heap_value = probe_field_value(on_heap, holder, "m_cat");
  ASSERT_TRUE(heap_value && *heap_value);
  EXPECT_EQ(element_id_of_value(**heap_value), std::optional<std::int64_t>(-4095));
  BlockArena room;
  ArchiveCursor in_arena{table, none, data, 0};
  const auto arena_value = probe_field_value(in_arena, holder, "m_cat", &room);
  ASSERT_TRUE(arena_value && *arena_value);
  EXPECT_EQ(**arena_value, **heap_value);
  EXPECT_EQ(in_arena.position, on_heap.position);
  // Four bytes of "m_a" and four of the embedded id; "m_after" is not consumed.
  EXPECT_EQ(in_arena.position, 8u);
  const auto* object = (*arena_value)->get_if<av::Obj>();
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->fields.in_arena());
  EXPECT_GT(room.reserved_bytes(), 0u);
}

TEST(ProbeFieldValue, FailuresAndUnknownClasses) {
  const ProbeSchema s = probe_schema();
  const OverrideLengths none;
  const Bytes data = derived_bytes();
  {
    ArchiveCursor cursor{s.table, none, data, 0};
    // The dereference expects a successful result holding no value: an unknown class is an answer,
    // not a decode error.
    EXPECT_EQ(*probe_field_value(cursor, 5, "m_a"), std::nullopt) << "built-in tag";
    EXPECT_EQ(*probe_field_value(cursor, 999, "m_a"), std::nullopt) << "tag past the table";
    EXPECT_EQ(cursor.position, 0u);
  }
  {
    // The field after m_b is cut off: the probe for m_b never reads it.
    const Bytes cut(data.begin(), data.begin() + 18);
    ArchiveCursor cursor{s.table, none, cut, 0};
    EXPECT_TRUE(probe_field_value(cursor, s.derived, "m_b"));
    ArchiveCursor again{s.table, none, cut, 0};
    const auto failed = probe_field_value(again, s.derived, "m_c");
    ASSERT_FALSE(failed);
    // The position names the start of the field that did not fit, though the probe was asked for
    // the one after it.
    EXPECT_EQ(failed.error(), (DecodeError{16, "eof reading 4 bytes"}));
  }
}

TEST(ProbeFieldValue, StepsOverAClassesRawBytes) {
  const ProbeSchema s = probe_schema();
  // Three raw bytes after the base fields move "m_b" from 8 to 11; read at 8 it would not give
  // 0.5.
  const OverrideLengths raw = {{s.base, 3}};
  const Bytes data = derived_bytes(3);
  ArchiveCursor cursor{s.table, raw, data, 0};
  const auto value = probe_field_value(cursor, s.derived, "m_b");
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, std::optional<ArchiveValue>(av::F64{0.5}));

  // Nine bytes leave one of the three raw bytes, so the step over them fails at 8, before any
  // derived field.
  const Bytes short_raw(data.begin(), data.begin() + 9);
  ArchiveCursor torn{s.table, raw, short_raw, 0};
  const auto failed = probe_field_value(torn, s.derived, "m_b");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), (DecodeError{8, "eof reading 3 bytes"}));
}

TEST(ArchiveCursor, ReadsAreBoundedAndLeaveThePositionOnFailure) {
  const ProbeSchema s = probe_schema();
  const OverrideLengths none;
  const Bytes data = {1, 2, 3, 4, 5};
  ArchiveCursor cursor{s.table, none, data, 0};
  // The low byte comes first: 01 02 reads as 0x0201. Three bytes then remain, one too few for the
  // next read.
  EXPECT_EQ(*cursor.read_u16(), 0x0201);
  const auto u32 = cursor.read_u32();
  ASSERT_FALSE(u32);
  EXPECT_EQ(u32.error(), (DecodeError{2, "eof reading 4 bytes"}));
  EXPECT_EQ(cursor.position, 2u);
  // With the position at 2, adding this count would wrap round to 1, so a bounds check by plain
  // addition would let it pass.
  EXPECT_FALSE(cursor.take(~std::uint64_t{0}));
  EXPECT_EQ(cursor.position, 2u);
  EXPECT_EQ(cursor.take(3)->size(), 3u);
  EXPECT_EQ(cursor.position, 5u);
  cursor.position = 99;  // past the data: nothing can be read
  // Even an empty read is refused once the position lies beyond the data.
  EXPECT_FALSE(cursor.take(0));
}

// Without an origin the "m_or" field is left out altogether, not stored empty.
Object instance_info(std::vector<ArchiveValue> rows, std::optional<ArchiveValue> origin) {
  FieldList trf = {named("m_3x3", list(std::move(rows)))};
  if (origin) trf.push_back(named("m_or", std::move(*origin)));
  return object(12, {named("m_Trf", ArchiveValue(object(13, std::move(trf))))});
}

TEST(WriteInstanceTransform, WritesRowsAndOrigin) {
  Object info = instance_info({f64_point(1, 0, 0), f64_point(0, 1, 0), f64_point(0, 0, 1)},
                              f64_point(0, 0, 0));
  const Matrix3 rows = {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
  ASSERT_TRUE(write_instance_transform(info, rows, {5, 6, 7}));
  // Comparing whole objects also shows that tags, names and list sizes survive the rewrite.
  EXPECT_EQ(info, instance_info({f64_point(0, -1, 0), f64_point(1, 0, 0), f64_point(0, 0, 1)},
                                f64_point(5, 6, 7)));
}

TEST(WriteInstanceTransform, RefusalsChangeNothing) {
  const Matrix3 rows = {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
  struct Case {
    const char* what;
    Object info;
    std::string error;
  };
  const auto row = f64_point(1, 0, 0);
  const Case cases[] = {
      {"no m_Trf", object(12, {named("m_other", int_value(1))}), "InstanceInfo without m_Trf"},
      {"four rows", instance_info({row, row, row, row}, row), "unexpected m_3x3"},
      {"m_3x3 not a list",
       object(12, {named("m_Trf", ArchiveValue(object(13, {named("m_3x3", int_value(1))})))}),
       "unexpected m_3x3"},
      {"third row of two numbers", instance_info({row, row, list({av::F64{1}, av::F64{2}})}, row),
       "unexpected point field"},
      {"row of Int",
       instance_info({row, list({int_value(1), int_value(0), int_value(0)}), row}, row),
       "unexpected point field"},
      {"no m_or", instance_info({row, row, row}, std::nullopt), "unexpected point field"},
  };
  for (const Case& c : cases) {
    // The writer changes its argument, so it gets a copy and the case keeps the state to compare
    // with.
    Object info = c.info;
    const auto written = write_instance_transform(info, rows, {5, 6, 7});
    ASSERT_FALSE(written) << c.what;
    EXPECT_EQ(written.error(), c.error) << c.what;
    EXPECT_EQ(info, c.info) << c.what;
  }
}

TEST(ObjectTypeIdSuffix, TextAfterThePrefixUpToTheHyphen) {
  const std::string prefix = "autodesk.spec.aec:";
  struct Case {
    const char* what;
    ArchiveValue field;
    std::optional<std::string> expected;
  };
  const auto id = [](const char* text) {
    return ArchiveValue(object(13, {named("m_typeId", av::Str{text})}));
  };
  // An empty text and no value are different answers: the prefix alone or an empty id gives "",
  // while a foreign prefix or a wrong value kind gives none.
  const Case cases[] = {
      {"prefix alone", id("autodesk.spec.aec:"), ""},
      {"version after a hyphen", id("autodesk.spec.aec:12-3"), "12"},
      {"no hyphen", id("autodesk.spec.aec:length"), "length"},
      {"empty type id", id(""), ""},
      {"other prefix", id("autodesk.unit.unit:length-1"), std::nullopt},
      {"not an object", av::Str{"autodesk.spec.aec:length"}, std::nullopt},
      {"m_typeId not text", ArchiveValue(object(13, {named("m_typeId", int_value(1))})),
       std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(object_type_id_suffix(object(12, {named("first", c.field)}), "first", prefix),
              c.expected)
        << c.what;
  // An object without the field at all.
  EXPECT_EQ(object_type_id_suffix(object(12), "first", prefix), std::nullopt);
}

}  // namespace
}  // namespace quelmar
