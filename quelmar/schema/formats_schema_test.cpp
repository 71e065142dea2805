/*
 * These tests write small byte streams by hand and check what the tolerant schema parse, its
 * reduced variant and the type decoder make of them. Streams are built with a chained
 * little-endian writer, so each test spells out the layout it relies on: class header, optional
 * inline base header, then fields with their types. The reduced parse is checked against the full
 * one by filtering the full result, so the two must agree on offsets, fields and order, not just
 * on names.
 */
#include "quelmar/schema/formats_schema.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quelmar/schema/schema_test_support.hpp"

namespace quelmar {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each method appends to `b` and returns the same object, so calls chain in stream order and a
// layout reads left to right. Words go out low byte first: u16(0x8000 | 77) appends 4D 80.
struct Bytes {
  std::vector<std::uint8_t> b;
  Bytes& u8(std::uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& raw(std::string_view s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& zeros(std::size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  // A class name has a 16-bit length before it and a field name a 32-bit one. Swapping the two
  // helpers would produce a different kind of header, not just a longer one.
  Bytes& class_name(std::string_view name) {
    return u16(static_cast<std::uint16_t>(name.size())).raw(name);
  }
  Bytes& field_name(std::string_view name) {
    return u32(static_cast<std::uint32_t>(name.size())).raw(name);
  }
  // An element reference type: code 14, container 0, words 20 and 0.
  Bytes& element_ref() { return u8(14).u16(0).u8(0).u16(20).u16(0); }
  // Four bytes in all: code 5, a zero word and a zero byte. The offsets worked out in the tests
  // below count on that size.
  Bytes& int_scalar() { return u8(5).u16(0).u8(0); }
};

// Three ways to find nothing: a length word with no letters behind it, a name that starts in lower
// case, and empty input, which must give a wholly default schema.
TEST(FormatsSchema, NothingClassShaped) {
  EXPECT_THAT(parse_formats_schema(Bytes().u16(3).b).classes, IsEmpty());
  EXPECT_THAT(parse_formats_schema(Bytes().class_name("lowerCase").zeros(8).b).classes, IsEmpty());
  EXPECT_EQ(parse_formats_schema({}), FormatsSchema{});
}

TEST(FormatsSchema, ClassWithTagAndFields) {
  Bytes d;
  // The three leading zeros put the length word at offset 3, which is the offset expected below.
  // The tag word is 0x804D; its high bit marks a tag and is stripped, leaving 77.
  d.zeros(3).class_name("Abc").u16(0x8000 | 77);
  d.field_name("m_id").element_ref();
  d.field_name("m_value").u32(6).raw("double");
  d.field_name("m_flag").u16(4).raw("bool");
  d.zeros(8);
  const FormatsSchema s = parse_formats_schema(d.b);
  ASSERT_EQ(s.classes.size(), 1u);
  const SchemaClass& c = s.classes[0];
  EXPECT_EQ(c.name, "Abc");  // 3 letters are enough for the class search
  EXPECT_EQ(c.offset, 3u);
  EXPECT_EQ(c.tag, 77);
  EXPECT_FALSE(c.base_name);
  ASSERT_EQ(c.fields.size(), 3u);
  EXPECT_EQ(c.fields[0].name, "m_id");
  ASSERT_TRUE(c.fields[0].type);
  EXPECT_TRUE(std::holds_alternative<SchemaElementRef>(*c.fields[0].type));
  EXPECT_EQ(c.fields[1].type_name, "double");  // lower case, accepted through "double"
  EXPECT_FALSE(c.fields[2].type_name);         // "bool" is not a type text
  EXPECT_THAT(s.type_names, ElementsAre("double"));
}

// Once a class is open, a three-letter name no longer starts a new one, so m_b stays with Outer
// although "Abc" stands before it.
TEST(FormatsSchema, ThreeLetterNameInsideAClassIsData) {
  Bytes d;
  d.class_name("Outer").u16(0x8001).field_name("m_a").int_scalar();
  d.class_name("Abc").field_name("m_b").int_scalar().zeros(8);
  const FormatsSchema s = parse_formats_schema(d.b);
  ASSERT_GE(s.classes.size(), 1u);
  EXPECT_EQ(s.classes[0].name, "Outer");
  EXPECT_EQ(s.classes[0].fields.back().name, "m_b");
}

TEST(FormatsSchema, OverlongFieldNameIsNotAField) {
  Bytes d;
  // 61 letters is one more than the longest field name accepted.
  d.class_name("Holder").u16(0x8001).field_name(std::string(61, 'x')).zeros(8);
  const FormatsSchema s = parse_formats_schema(d.b);
  ASSERT_EQ(s.classes.size(), 1u);
  for (const auto& f : s.classes[0].fields) EXPECT_LE(f.name.size(), 60u);
}

// Builds a class header that goes on with a base class: tag word, zero word, base name, a
// reference word and two counts. The header is taken only when the counts agree and are not too
// large, so callers choose them to hit either side of that check.
Bytes inline_header(std::uint32_t count_a, std::uint32_t count_b) {
  Bytes d;
  d.class_name("Child").u16(0x8000 | 40).u16(0).class_name("ParentBase").u16(0x0021);
  d.u32(count_a).u32(count_b);
  return d;
}

TEST(FormatsSchema, InlineHeader) {
  {
    Bytes d = inline_header(1, 1);
    // Two fields are written but only one is declared, so m_y must be left out.
    d.field_name("m_x").int_scalar().field_name("m_y").int_scalar().zeros(8);
    const FormatsSchema s = parse_formats_schema(d.b);
    ASSERT_EQ(s.classes.size(), 2u);  // Child, then the placeholder of its base
    const SchemaClass& c = s.classes[0];
    EXPECT_EQ(c.base_name, "ParentBase");
    EXPECT_EQ(c.declared_field_count, 1u);
    EXPECT_EQ(c.inline_base_ref, 0x21);
    ASSERT_EQ(c.fields.size(), 1u);  // stops at the declared count
    EXPECT_TRUE(s.classes[1].placeholder);
    EXPECT_EQ(s.classes[1].name, "ParentBase");
    EXPECT_EQ(s.classes[1].offset, 0u);
  }
  // Counts that differ, or that agree at 201, make the inline header invalid. The class itself is
  // still found, just without a base.
  for (const auto& [a, b] : {std::pair{1u, 2u}, std::pair{201u, 201u}}) {
    const FormatsSchema s = parse_formats_schema(inline_header(a, b).zeros(8).b);
    ASSERT_FALSE(s.classes.empty());
    EXPECT_FALSE(s.classes[0].base_name) << a << " " << b;
  }
  {
    // Zero declared fields: the class search resumes right after the header.
    Bytes d = inline_header(0, 0);
    d.class_name("NextOne").u16(0x8002).zeros(8);
    const FormatsSchema s = parse_formats_schema(d.b);
    ASSERT_GE(s.classes.size(), 2u);
    EXPECT_THAT(s.classes[0].fields, IsEmpty());
    EXPECT_EQ(s.classes[1].name, "NextOne");
  }
}

TEST(FormatsSchema, PlaceholdersOncePerMissingBase) {
  Bytes d;
  for (const char* child : {"ChildA", "ChildB"}) {
    d.class_name(child).u16(0x8000 | 5).u16(0).class_name("Missing").u16(0).u32(0).u32(0);
  }
  // Missing is named by two children and never defined, so it gets one placeholder. ChildA is
  // named as a base too, but was found as a class and needs none.
  d.class_name("Present").u16(0x8009).u16(0).class_name("ChildA").u16(0).u32(0).u32(0).zeros(8);
  const FormatsSchema s = parse_formats_schema(d.b);
  std::vector<std::string> placeholders;
  for (const auto& c : s.classes) {
    if (c.placeholder) placeholders.push_back(c.name);
  }
  EXPECT_THAT(placeholders, ElementsAre("Missing"));
}

TEST(FormatsSchema, BytesAfterTheFirst64KiBNeverCount) {
  Bytes d;
  // The ten bytes left before the limit hold the length word and eight of the nine letters of
  // "LateClass", so the name is cut one letter short.
  d.zeros(kFormatsScanBytes - 10)
      .class_name("LateClass")
      .u16(0x8001)
      .field_name("m_a")
      .int_scalar();
  const FormatsSchema s = parse_formats_schema(d.b);
  EXPECT_THAT(s.classes, IsEmpty());
}

TEST(FormatsSchema, ScannedClassesAreTheTaggedAndTheLastOfTheirNames) {
  Bytes names;
  names.class_name("Early").u16(0).field_name("m_a").int_scalar();
  names.class_name("Kept").u16(0x8000 | 7).field_name("m_id").element_ref();
  names.class_name("Loose").u16(0).field_name("m_b").int_scalar();
  names.class_name("Early").u16(0x8000 | 8).field_name("m_c").int_scalar();
  names.class_name("Kept").u16(0).field_name("m_d").u32(6).raw("double");
  names.zeros(8);
  {
    const FormatsSchema s = parse_scanned_formats_classes(names.b);
    std::vector<std::string> found;
    for (const SchemaClass& c : s.classes) found.push_back(c.name);
    // The first Early goes, being untagged and not the last of its name. Loose goes because no
    // class of that name has a tag. The last Kept stays without a tag of its own, since another
    // Kept has one and lookup by name finds the last.
    EXPECT_THAT(found, ElementsAre("Kept", "Early", "Kept"));
    ASSERT_EQ(s.classes.size(), 3u);
    ASSERT_EQ(s.classes[2].fields.size(), 1u);
    EXPECT_EQ(s.classes[2].fields[0].name, "m_d");
    EXPECT_FALSE(s.classes[2].tag);
    EXPECT_THAT(s.type_names, ElementsAre("double"));
  }

  // Each class read as the whole parse reads it, also where fields the
  // first reading does not keep decide where the next class is searched
  // for: a declared count that stops a class early, and fields that would
  // read as a class name.
  Bytes declared = inline_header(1, 1);
  declared.field_name("m_x").int_scalar().field_name("m_y").int_scalar();
  declared.class_name("Untagged").u16(0).field_name("m_z").int_scalar();
  declared.class_name("After").u16(0x8000 | 3).field_name("m_w").int_scalar().zeros(8);
  Bytes late;
  // Edge with its field takes 19 of the 30 bytes before the limit and the header of Beyond another
  // 10, so Beyond ends one byte inside the scanned range and its zeros run past it.
  late.zeros(kFormatsScanBytes - 30).class_name("Edge").u16(0x8001).field_name("m_a").int_scalar();
  late.class_name("Beyond").u16(0x8002).zeros(16);
  for (const Bytes* d : {&names, &declared, &late}) {
    const FormatsSchema whole = parse_formats_schema(d->b);
    const FormatsSchema scanned = parse_scanned_formats_classes(d->b);
    EXPECT_EQ(scanned.classes, testing::reachable_classes(whole));
    EXPECT_EQ(scanned.type_names, whole.type_names);
    EXPECT_FALSE(scanned.classes.empty());
  }
  EXPECT_EQ(parse_scanned_formats_classes({}), FormatsSchema{});
}

// The first byte picks the kind and the second the container. Short input is tolerated: a lone
// code byte still gives a scalar, and an element reference may lack its last word. A list keeps
// the bytes after the first four, a compound keeps its body and name for code 14 but not for code
// 5, and an unknown code keeps all its bytes.
TEST(SchemaType, Kinds) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> in;
    SchemaType out;
  };
  const Case cases[] = {
      {"empty", {}, SchemaOpaque{}},
      {"double", {7, 0, 0, 0}, SchemaScalar{7, 8}},
      {"one byte int", {4}, SchemaScalar{4, 4}},
      {"utf16 text", {8, 0x60, 0}, SchemaUtf16Text{}},
      {"guid", {9, 0, 0}, SchemaGuid{}},
      {"element ref", {14, 0, 0, 0, 20, 0, 0, 0}, SchemaElementRef{}},
      {"element ref, 6 bytes", {14, 0, 0, 0, 20, 0}, SchemaElementRef{}},
      {"class ref", {14, 0, 0, 0, 21, 0, 3, 0}, SchemaClassRef{21, 3}},
      {"pointer", {14, 2, 0, 0}, SchemaPointerKind{2}},
      {"list", {5, 16, 0, 0, 9}, SchemaList{5, {9}}},
      {"compound of ints", {5, 80, 0, 0, 1, 2}, SchemaCompound{{}, std::nullopt, 5}},
      {"compound 14 with a name",
       {14, 80, 0, 0, 4, 0, 's', 't', 'd', ':'},
       SchemaCompound{{4, 0, 's', 't', 'd', ':'}, "std:", 14}},
      {"anything else", {99, 1, 2}, SchemaOpaque{{99, 1, 2}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_schema_type(c.in), c.out) << c.what;
}

}  // namespace
}  // namespace quelmar
