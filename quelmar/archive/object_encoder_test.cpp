/*
 * Each test builds a small class table, encodes a hand-made object against it and compares the
 * exact bytes or the exact error text. The encoder follows the table's field order, so an object's
 * field list must name the same fields in the same order. Most refusal tests start from an object
 * that encodes and spoil one thing, so the error can come only from that. Two tests also pass
 * stored bytes through the decoder to check that both sides agree on the form.
 */
#include "quelmar/archive/object_encoder.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

// The tags are whatever the builder hands out on adding each class, so tests take them from here
// instead of writing numbers.
struct Fixture {
  ClassTable table;
  std::uint16_t ints = 0, misc = 0;
};

Fixture fixture() {
  TableBuilder b;
  Fixture f;
  f.ints = b.add("Ints", {field("i8", type_word(2)), field("i16", type_word(3)),
                          field("i32", type_word(4)), field("u32", type_word(5)),
                          field("u16", type_word(10)), field("i64", type_word(11))});
  // One field for each kind of value: bool, GUID, weak reference, owning pointer, fixed list of
  // two floats, string. Other tests address these fields by position, 0 to 5, so a new field
  // belongs at the end.
  f.misc =
      b.add("Misc", {field("m_flag", type_word(1)), field("m_guid", type_word(9)),
                     field("m_ref", type_word(0, 3)), field("m_own", type_word(0, 1)),
                     field("m_fixed", type_word(6, 0, 1), 2), field("m_text", type_word(8, 0, 6))});
  f.table = b.build();
  return f;
}

Object ints(const Fixture& f, std::int64_t i8, std::int64_t i16, std::int64_t i32, std::int64_t u32,
            std::int64_t u16) {
  Object o;
  o.tag = f.ints;
  // i64 takes no argument because every 64-bit value fits its field, so it has no out-of-range
  // case; INT64_MIN shows that the sign bit reaches the last byte.
  o.fields = {named("i8", av::Int{i8}),   named("i16", av::Int{i16}),
              named("i32", av::Int{i32}), named("u32", av::Int{u32}),
              named("u16", av::Int{u16}), named("i64", av::Int{INT64_MIN})};
  return o;
}

Object misc(const Fixture& f) {
  Object o;
  o.tag = f.misc;
  // A null weak reference is written as Ref{0}, while a null owning pointer is Null{}; m_ref
  // refuses Null{}.
  o.fields = {named("m_flag", av::Bool{true}),
              named("m_guid", av::Str{"00112233445566778899AABBCCDDEEFF"}),
              named("m_ref", av::Ref{0}),
              named("m_own", av::Null{}),
              named("m_fixed", av::List{{av::F32{1}, av::F32{2}}}),
              named("m_text", av::Str{"Стена"})};
  return o;
}

TEST(ObjectEncoder, IntegersAtTheEdgesOfTheirWidthsAreWritten) {
  const Fixture f = fixture();
  auto bytes =
      encode_object_to_vec(f.table, {}, ints(f, -128, 32767, INT32_MIN, 4294967295, 65535));
  ASSERT_TRUE(bytes) << bytes.error();
  // Little-endian with no padding: 1 + 2 + 4 + 4 + 2 + 8 = 21 bytes. For example, 32767 gives FF
  // 7F and INT32_MIN gives 00 00 00 80.
  EXPECT_EQ(*bytes, (Bytes{0x80, 0xFF, 0x7F, 0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF,
                           0xFF, 0xFF, 0,    0, 0, 0, 0,    0,    0,    0x80}));
}

TEST(ObjectEncoder, IntegersOutsideTheFieldWidthAreRefused) {
  // Fault mended: 300 in a byte field used to be written as 44.
  const Fixture f = fixture();
  struct Case {
    Object object;
    const char* error;
  };
  // Apart from 300, each bad value lies one step past an end of its field's range, and the other
  // arguments are 0, which every field accepts.
  const Case cases[] = {
      {ints(f, 300, 0, 0, 0, 0), "i8: integer 300 out of range for a signed 8-bit field"},
      {ints(f, -129, 0, 0, 0, 0), "i8: integer -129 out of range for a signed 8-bit field"},
      {ints(f, 0, 32768, 0, 0, 0), "i16: integer 32768 out of range for a signed 16-bit field"},
      {ints(f, 0, 0, 2147483648, 0, 0),
       "i32: integer 2147483648 out of range for a signed 32-bit field"},
      {ints(f, 0, 0, 0, -1, 0), "u32: integer -1 out of range for a unsigned 32-bit field"},
      {ints(f, 0, 0, 0, 4294967296, 0),
       "u32: integer 4294967296 out of range for a unsigned 32-bit field"},
      {ints(f, 0, 0, 0, 0, 65536), "u16: integer 65536 out of range for a unsigned 16-bit field"},
  };
  for (const Case& c : cases) {
    auto bytes = encode_object_to_vec(f.table, {}, c.object);
    ASSERT_FALSE(bytes) << c.error;
    EXPECT_EQ(bytes.error(), c.error);
  }
}

TEST(ObjectEncoder, ValuesOfTheWrongShapeAreRefusedWithTheFieldName) {
  const Fixture f = fixture();
  struct Case {
    const char* what;
    std::size_t field;
    ArchiveValue value;
    const char* error;
  };
  // A GUID's length is checked before its digits: 31 digits give "guid expected", while 32 with a
  // "zz" pair reach the hex reader, whose error carries no field name.
  const Case cases[] = {
      {"bool", 0, av::Int{1}, "m_flag: bool expected"},
      {"guid of 31 digits", 1, av::Str{"0011223344556677889900aabbccdde"}, "m_guid: guid expected"},
      {"guid with bad digits", 1, av::Str{"zz112233445566778899aabbccddeeff"}, "bad hex"},
      {"null weak reference", 2, av::Null{}, "m_ref: reference expected"},
      {"pointer field", 3, av::Ref{3}, "m_own: pointer expected"},
      {"fixed list length", 4, av::List{{av::F32{1}}}, "m_fixed: fixed list expected"},
      {"fixed list item", 4, av::List{{av::F32{1}, av::F64{2}}}, "m_fixed: f32 expected"},
      {"string", 5, av::Int{1}, "m_text: string expected"},
      {"text not UTF-8", 5, av::Str{"\xC3"}, "m_text: string is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh object for each case, so that an earlier case's bad value cannot cause this one's
    // refusal.
    Object o = misc(f);
    o.fields[c.field].value = c.value;
    auto bytes = encode_object_to_vec(f.table, {}, o);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error(), c.error);
  }
  EXPECT_TRUE(encode_object_to_vec(f.table, {}, misc(f)));  // uppercase GUID digits are fine
}

// A list long enough to be encoded in ranges at once gives the bytes of
// encoding it item by item (it decodes back to itself), and of two wrong
// items in different ranges the first is the one refused, as in a short
// list.
TEST(ObjectEncoder, LongListsEncodeAsItemByItem) {
  TableBuilder b;
  const std::uint16_t tag = b.add("Ids", {field("m_ids", type_word(4, 0, 2))});
  const ClassTable table = b.build();
  const auto ids = [&](std::size_t n) {
    Object o;
    o.tag = tag;
    av::List list;
    // Starting at -7 puts negative numbers in the list as well.
    for (std::size_t i = 0; i < n; ++i) list.items.emplace_back(av::Int{static_cast<int>(i) - 7});
    o.fields = {named("m_ids", std::move(list))};
    return o;
  };
  const Object long_list = ids(30'000);
  const auto bytes = encode_object_to_vec(table, {}, long_list);
  ASSERT_TRUE(bytes);
  // A u32 count and then four bytes an item: 120,004 bytes for 30,000 items.
  ASSERT_EQ(bytes->size(), 4u + 4u * 30'000);
  Bytes record;
  // The encoder writes no class tag but the record decoder reads one first, so the two tag bytes
  // are put in front.
  put(record, tag, 2);
  record.insert(record.end(), bytes->begin(), bytes->end());
  const DecodedRecord back =
      decode_element_record(table, {}, record, RecordSpan{1, 0, record.size(), 0});
  ASSERT_TRUE(back.complete());
  EXPECT_EQ(*back.root()->field("m_ids"), long_list.fields[0].value);

  // A text where a number belongs and a number too large for the field
  // are refused in different words: whichever comes first in the list is
  // the one named, in a long list as in a short one.
  const auto refusal = [&](Object o, std::size_t text_at, std::size_t too_large_at) {
    auto& items = o.fields[0].value.get_if<av::List>()->items;
    items[text_at] = av::Str{"a"};
    items[too_large_at] = av::Int{std::int64_t{1} << 40};
    auto refused = encode_object_to_vec(table, {}, o);
    return refused ? std::string("accepted") : refused.error();
  };
  // If both mistakes gave the same text, the two comparisons below would pass whichever item was
  // refused. They also need texts that do not name the item's index, since 9,000 is compared with
  // 3.
  ASSERT_NE(refusal(ids(20), 3, 10), refusal(ids(20), 10, 3));
  EXPECT_EQ(refusal(ids(30'000), 9'000, 25'000), refusal(ids(20), 3, 10));
  EXPECT_EQ(refusal(ids(30'000), 25'000, 9'000), refusal(ids(20), 10, 3));
}

TEST(ObjectEncoder, FieldListMustFollowTheLayout) {
  const Fixture f = fixture();
  Object swapped = misc(f);
  // The first position that differs is the one reported: m_flag is due there and m_guid is found.
  std::swap(swapped.fields[0], swapped.fields[1]);
  EXPECT_EQ(encode_object_to_vec(f.table, {}, swapped).error(),
            "Misc: field m_guid where m_flag expected");
  Object extra = misc(f);
  extra.fields.push_back(named("m_more", av::Int{1}));
  EXPECT_EQ(encode_object_to_vec(f.table, {}, extra).error(),
            fmt::format("class {:#x}: extra fields", f.misc));
  Object missing = misc(f);
  missing.fields.pop_back();
  EXPECT_EQ(encode_object_to_vec(f.table, {}, missing).error(), "Misc: missing field m_text");
  Object unknown = misc(f);
  unknown.tag = 5;
  EXPECT_EQ(encode_object_to_vec(f.table, {}, unknown).error(), "unknown class tag 0x5");
}

TEST(ObjectEncoder, OverrideBytesMustKeepTheirLength) {
  const Fixture f = fixture();
  // Two raw bytes are due after the fields of Misc, held as hex text in a field named after the
  // class with "#raw".
  const OverrideLengths overrides = {{f.misc, 2}};
  Object o = misc(f);
  o.fields.push_back(named("Misc#raw", av::Str{"0A0b"}));
  auto ok = encode_object_to_vec(f.table, overrides, o);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ((Bytes(ok->end() - 2, ok->end())), (Bytes{0x0A, 0x0B}));
  // Valid hex, but one byte where two are due. The odd digit count further down fails earlier, as
  // bad hex, before any length is compared.
  o.fields.back().value = av::Str{"0a"};
  EXPECT_EQ(encode_object_to_vec(f.table, overrides, o).error(), "override length changed");
  o.fields.back().value = av::Str{"0a0"};
  EXPECT_EQ(encode_object_to_vec(f.table, overrides, o).error(), "bad hex");
  o.fields.back().value = av::Int{1};
  EXPECT_EQ(encode_object_to_vec(f.table, overrides, o).error(), "override bytes are not hex");
  // The table still asks for two bytes, so leaving the field out is an error too.
  o.fields.pop_back();
  EXPECT_EQ(encode_object_to_vec(f.table, overrides, o).error(), "missing override bytes");
}

TEST(ObjectEncoder, StoredFormsThatDoNotSurviveUnchanged) {
  TableBuilder b;
  const std::uint16_t tag =
      b.add("B", {field("m_b", type_word(1)), field("m_blob", type_word(0, 1))});
  const ClassTable t = b.build();
  // A boolean stored as 2 decodes as true and is written as 1.
  const Bytes stored = {2, 0, 0, 0, 0};
  // The tag is passed as an argument, so the stored bytes are only the fields: one for the bool,
  // four for the null pointer's index.
  const auto rec = decode_record(t, {}, stored, 0, tag, 2);
  ASSERT_TRUE(rec.complete());
  auto bytes = encode_object_to_vec(t, {}, *rec.root());
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, (Bytes{1, 0, 0, 0, 0}));
  // A non-null blob pointer cannot be written back: its schema GUID is not kept.
  Object blob = *rec.root();
  blob.fields[1].value = av::Ptr{3, kBlobPointerTag};
  EXPECT_EQ(encode_object_to_vec(t, {}, blob).error(),
            "Extensible Storage blob pointer (schema GUID not kept)");
}

TEST(ObjectEncoder, Utf16StringsWithSurrogatePairsAndTheLengthLimit) {
  Bytes out;
  ASSERT_TRUE(write_utf16_string(out, "a\xF0\x9F\x98\x80", "s"));
  // The count is of UTF-16 units: 3 here, for two characters in five UTF-8 bytes. U+1F600 becomes
  // the pair D83D DE00, each unit low byte first.
  EXPECT_EQ(out, (Bytes{3, 0, 0, 0, 'a', 0, 0x3D, 0xD8, 0x00, 0xDE}));
  // The writer appends, so the earlier text has to be cleared away.
  out.clear();
  // Each 'x' is one unit, which puts this text exactly one unit over the limit.
  const std::string too_long(kMaxArchiveStringUnits + 1, 'x');
  EXPECT_FALSE(write_utf16_string(out, too_long, "s"));
}

}  // namespace
}  // namespace quelmar
