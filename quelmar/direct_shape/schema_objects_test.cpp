/*
 * Checks the functions that build, look up and encode archive objects by class table. Each test
 * makes its own table with mini_schema, hands named values to a builder and compares field order,
 * class tags, bytes or the exact refusal text. The argument of mini_schema chooses the identifier
 * width, so one set of classes covers both widths of element id. The last two tests carry built
 * objects on into encoding, where the order of the objects matters as much as their contents.
 */
#include "quelmar/direct_shape/schema_objects.hpp"

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/direct_shape/direct_shape_test_support.hpp"

namespace quelmar {
namespace {

using testing::field;
using testing::type_word;

// A small schema in the shape of a real one: an identifier inside an
// element id, a graphics info, and a class with a base.
struct MiniSchema {
  // The three tags below are the ones handed out while this table was being filled, so they belong
  // with this table and are kept beside it.
  ClassTable table;
  std::uint16_t base = 0, leaf = 0, holder = 0;
};

// Any name other than "m_id64" gives the identifier the 4-byte type, so "m_id" makes a narrow
// table and "m_id64" a wide one.
MiniSchema mini_schema(std::string_view identifier_field) {
  testing::TableBuilder b;
  MiniSchema s;
  // Classes are added from the inside out, because a field that embeds a class needs the tag that
  // add returned for it: Identifier first, then ElementId, then GInfo.
  const auto identifier = b.add(
      "Identifier",
      {field(std::string(identifier_field), type_word(identifier_field == "m_id64" ? 11 : 4))});
  const auto element_id = b.add("ElementId", {field("m_id", type_word(14), {}, identifier)});
  // This tag is not kept; the tests that need the class find it by its name.
  b.add("GInfo",
        {field("m_tag", type_word(4)), field("m_controlCommand", type_word(4)),
         field("m_categoryId", type_word(14), {}, element_id), field("m_flags", type_word(4))});
  s.base = b.add("Base", {field("m_a", type_word(4)), field("m_b", type_word(7))});
  // With Base as its base, a complete Leaf has four fields: m_a and m_b inherited, then m_c and
  // m_d of its own.
  s.leaf = b.add("Leaf", {field("m_c", type_word(1)), field("m_d", type_word(4))}, s.base);
  // One plain field, one that embeds a Leaf and one pointer, so that a test can tell embedding
  // from the other two kinds.
  s.holder =
      b.add("Holder", {field("m_count", type_word(4)), field("m_inner", type_word(14), {}, s.leaf),
                       field("m_owned", type_word(0, 1))});
  s.table = b.build();
  return s;
}

std::vector<std::string> names_of(const Object& o) { return testing::field_names(o); }

TEST(SchemaObjects, PutsValuesIntoBaseFirstDeclaredOrderWhateverTheirOrder) {
  const MiniSchema s = mini_schema("m_id");
  FieldValues forward, backward;
  forward = {
      {"m_a", av::Int{1}}, {"m_b", av::F64{2}}, {"m_c", av::Bool{true}}, {"m_d", av::Int{4}}};
  // The same four values from last to first; the two objects can only be equal if the builder
  // orders by the class and not by the input.
  backward.assign(forward.rbegin(), forward.rend());
  auto a = build_schema_object(s.table, s.leaf, forward);
  auto b = build_schema_object(s.table, s.leaf, backward);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(names_of(*a), (std::vector<std::string>{"m_a", "m_b", "m_c", "m_d"}));
  EXPECT_EQ(ArchiveValue(*a), ArchiveValue(*b));
  EXPECT_EQ(a->tag, s.leaf);
  // The names are the class table's own texts, not copies.
  EXPECT_EQ(a->fields[2].name, s.table.class_def(s.leaf)->fields[0].name);
}

TEST(SchemaObjects, RefusesValueSetsThatDifferFromTheLayout) {
  const MiniSchema s = mini_schema("m_id");
  struct Case {
    const char* what;
    FieldValues values;
    const char* message;
  };
  // Each set departs from the Leaf layout in one way only, so the message can be tied to it: a
  // missing value is reported with class and field, a surplus one with a general text.
  const std::vector<Case> cases = {
      {"a declared field without value",
       {{"m_a", av::Int{1}}, {"m_b", av::F64{2}}, {"m_c", av::Bool{true}}},
       "unsupported DirectShape schema field Leaf.m_d"},
      {"a value the class does not declare",
       {{"m_a", av::Int{1}},
        {"m_b", av::F64{2}},
        {"m_c", av::Bool{true}},
        {"m_d", av::Int{4}},
        {"m_e", av::Int{5}}},
       "different DirectShape class layout"},
  };
  for (const Case& c : cases) {
    auto built = build_schema_object(s.table, s.leaf, c.values);
    ASSERT_FALSE(built) << c.what;
    EXPECT_EQ(built.error(), RvtError::malformed(c.message)) << c.what;
  }
  // Here the last declared field has no value, and the class in the message is found from the tag
  // that was passed in.
  auto ginfo = build_schema_object(
      s.table, *s.table.tag_of("GInfo"),
      {{"m_tag", av::Int{1}}, {"m_controlCommand", av::Int{0}}, {"m_categoryId", av::Null{}}});
  ASSERT_FALSE(ginfo);
  EXPECT_EQ(ginfo.error().text(), "unsupported DirectShape schema field GInfo.m_flags");
  // An unknown tag is refused for its class chain, and not for the empty value list.
  auto no_base = build_schema_object(s.table, 9, {});
  ASSERT_FALSE(no_base);
  EXPECT_EQ(no_base.error().text(), "missing schema base");
}

TEST(SchemaObjects, LaterValueOfANameWins) {
  const MiniSchema s = mini_schema("m_id");
  // Three values for a class of two fields still build: the repeated m_a is not counted as a
  // surplus field, and its second value, 9, replaces the 1.
  auto built = build_schema_object(s.table, s.base,
                                   {{"m_a", av::Int{1}}, {"m_b", av::F64{2}}, {"m_a", av::Int{9}}});
  ASSERT_TRUE(built);
  EXPECT_EQ(testing::int_field(*built, "m_a"), 9);
}

TEST(SchemaObjects, EmbeddedObjectsOnlyThroughFieldsThatEmbedOne) {
  const MiniSchema s = mini_schema("m_id");
  // The caller names only the outer class and the field; the tag of the result comes from the type
  // of that field, here Leaf.
  auto inner = build_embedded_object(
      s.table, "Holder", "m_inner",
      {{"m_a", av::Int{1}}, {"m_b", av::F64{2}}, {"m_c", av::Bool{true}}, {"m_d", av::Int{4}}});
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->tag, s.leaf);
  // An integer, a pointer and an undeclared field get the same refusal, so a caller can't tell
  // from the text which of the three it met.
  for (const char* field_name : {"m_count", "m_owned", "m_absent"}) {
    auto refused = build_embedded_object(s.table, "Holder", field_name, {});
    ASSERT_FALSE(refused) << field_name;
    EXPECT_EQ(refused.error().text(), std::string("missing embedded Holder.") + field_name);
  }
  auto no_class = build_embedded_object(s.table, "Nowhere", "m_inner", {});
  ASSERT_FALSE(no_class);
  EXPECT_EQ(no_class.error().text(), "missing DirectShape schema class Nowhere");
}

TEST(SchemaObjects, ElementIdsTakeTheInnerNameOfTheIdWidth) {
  for (const auto& [inner, width] :
       {std::pair<std::string_view, unsigned>{"m_id", 4}, {"m_id64", 8}}) {
    const MiniSchema s = mini_schema(inner);
    auto schema = direct_shape_schema(s.table, width);
    ASSERT_TRUE(schema) << inner;
    auto id = element_id_object(*schema, -1);
    ASSERT_TRUE(id) << inner;
    // The outer field is called m_id at both widths; only the name inside the identifier changes,
    // which the next checks look at.
    ASSERT_EQ(names_of(*id), std::vector<std::string>{"m_id"});
    const auto* identifier = id->field("m_id")->get_if<av::Obj>();
    ASSERT_NE(identifier, nullptr);
    EXPECT_EQ(names_of(*identifier), std::vector<std::string>{std::string(inner)});
    EXPECT_EQ(element_id_of_value(*id), -1);
  }
}

// Commits read ids by the release; a table that says otherwise would store
// every id object in the other width.
TEST(SchemaObjects, RefusesAReleaseWhoseIdWidthDiffersFromItsClassTable) {
  // Both directions are tried, since each message must give the release's width first and the
  // table's second.
  const MiniSchema narrow = mini_schema("m_id");
  const MiniSchema wide = mini_schema("m_id64");
  EXPECT_EQ(direct_shape_schema(narrow.table, 8).error().text(),
            "element id width of the release (8 bytes) differs from its class table (4 bytes)");
  EXPECT_EQ(direct_shape_schema(wide.table, 4).error().text(),
            "element id width of the release (4 bytes) differs from its class table (8 bytes)");
}

TEST(SchemaObjects, GraphicsInfoAndPointersNameTheirClasses) {
  const MiniSchema s = mini_schema("m_id");
  auto schema = direct_shape_schema(s.table, 4);
  ASSERT_TRUE(schema);
  auto info = ginfo_object(*schema, 77, 0x80004);
  ASSERT_TRUE(info);
  EXPECT_EQ(names_of(*info),
            (std::vector<std::string>{"m_tag", "m_controlCommand", "m_categoryId", "m_flags"}));
  EXPECT_EQ(testing::int_field(*info, "m_tag"), 77);
  // No category was passed in, and the object then holds the id -1 instead of lacking the field.
  EXPECT_EQ(testing::id_field(*info, "m_categoryId"), -1);
  // The number 5 goes into the pointer as given, while its class tag is looked up from the name.
  EXPECT_EQ(class_pointer(s.table, "Leaf", 5).value(), ArchiveValue(av::Ptr{5, s.leaf}));
  EXPECT_EQ(class_pointer(s.table, "Nowhere", 5).error().text(),
            "missing DirectShape schema class Nowhere");
  EXPECT_EQ(class_tag_in(s.table, "Leaf").value(), s.leaf);
  EXPECT_TRUE(class_has_field(s.table, "Leaf", "m_a"));  // declared by the base
  // Fields are searched from a class towards its base, so Base does not see what Leaf adds. An
  // unknown class answers false and is no error.
  EXPECT_FALSE(class_has_field(s.table, "Base", "m_c"));
  EXPECT_FALSE(class_has_field(s.table, "Nowhere", "m_a"));
}

TEST(SchemaObjects, VerifiedArchiveReadsBackWholeOrIsRefused) {
  const MiniSchema s = mini_schema("m_id");
  auto leaf = build_schema_object(
      s.table, s.leaf,
      {{"m_a", av::Int{1}}, {"m_b", av::F64{2}}, {"m_c", av::Bool{true}}, {"m_d", av::Int{4}}});
  ASSERT_TRUE(leaf);
  auto holder = build_schema_object(s.table, s.holder,
                                    {{"m_count", av::Int{3}},
                                     {"m_inner", *leaf},
                                     {"m_owned", av::Ptr{kUnnumberedPointer, s.leaf}}});
  ASSERT_TRUE(holder);
  // The holder comes first because its m_owned pointer is what leads the decoder to the leaf that
  // follows.
  const std::vector<Object> whole = {*holder, *leaf};
  auto bytes = encode_verified_archive(s.table, whole);
  ASSERT_TRUE(bytes) << bytes.error().text();
  // The body opens with the tag of its first object, low byte first: a tag of 0x0102 would be
  // stored as 02 01.
  EXPECT_EQ((*bytes)[0] | (*bytes)[1] << 8, s.holder);
  testing::decode_built_body(s.table, *bytes);

  // Objects given as a tail of values encode as the same objects listed,
  // and a tail value that is no object is refused.
  const std::vector<Object> head = {*holder};
  const std::vector<ArchiveValue> tail = {ArchiveValue(*leaf)};
  EXPECT_EQ(encode_verified_archive(s.table, head, tail).value(), *bytes);
  const std::vector<ArchiveValue> not_objects = {av::Int{1}};
  EXPECT_EQ(encode_verified_archive(s.table, head, not_objects).error().text(),
            "DirectShape topology is not an object");
  // The holder has one pointer, so it accounts for one leaf and the second is left over.
  const std::vector<ArchiveValue> one_too_many = {ArchiveValue(*leaf), ArchiveValue(*leaf)};
  EXPECT_EQ(encode_verified_archive(s.table, head, one_too_many).error().text(),
            "DirectShape archive verification failed: None");
  // An object no pointer reaches: the decoder stops early without error.
  const std::vector<Object> extra = {*leaf, *leaf};
  EXPECT_EQ(encode_verified_archive(s.table, extra).error().text(),
            "DirectShape archive verification failed: None");
  // A pointer to an object that is not there: the decoder's own error.
  const std::vector<Object> short_of_one = {*holder};
  // Only the start of the text is compared, because the position where decoding stopped follows
  // it.
  const auto refused = encode_verified_archive(s.table, short_of_one);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().text().starts_with(
      "DirectShape archive verification failed: Some(DecodeError { at: "))
      << refused.error().text();
  // The encoder's own refusal is passed on.
  Object wrong = *leaf;
  // The first field is the inherited integer m_a; a text there fails while encoding, so the
  // message comes without the verification prefix.
  wrong.fields[0].value = av::Str{"text"};
  const std::vector<Object> bad = {wrong};
  EXPECT_EQ(encode_verified_archive(s.table, bad).error().text(), "m_a: integer expected");
}

// Many objects are encoded on the pool: the joined bytes are those of one
// thread encoding them in order, and of several refusals the first in order
// is reported.
TEST(SchemaObjects, ObjectsEncodedAheadJoinInOrderAndReportTheFirstRefusal) {
  const MiniSchema s = mini_schema("m_id");
  std::vector<ArchiveValue> values;
  std::vector<std::uint8_t> one_thread;
  // The values depend on k, so neighbouring objects differ in their bytes and a block joined in
  // the wrong place would show.
  for (int k = 0; k < 1000; ++k) {
    auto leaf = build_schema_object(s.table, s.leaf,
                                    {{"m_a", av::Int{k}},
                                     {"m_b", av::F64{k * 0.5}},
                                     {"m_c", av::Bool{k % 3 == 0}},
                                     {"m_d", av::Int{-k}}});
    ASSERT_TRUE(leaf);
    auto bytes = encode_object_to_vec(s.table, OverrideLengths{}, *leaf);
    ASSERT_TRUE(bytes) << bytes.error();
    one_thread.insert(one_thread.end(), bytes->begin(), bytes->end());
    // The object is moved away only after its bytes have been taken for the sequential result.
    values.emplace_back(std::move(*leaf));
  }
  auto encoded = encode_objects(s.table, values);
  ASSERT_TRUE(encoded) << encoded.error().text();
  EXPECT_EQ(encoded->count, values.size());
  EXPECT_EQ(encoded->bytes, one_thread);

  std::vector<ArchiveValue> refused = values;
  // The later object is spoiled in m_d and the earlier one in m_a, so the field named in the
  // message tells which refusal was reported.
  refused[900].get_if<av::Obj>()->fields[3].value = av::Str{"later"};
  refused[300].get_if<av::Obj>()->fields[0].value = av::Str{"first"};
  EXPECT_EQ(encode_objects(s.table, refused).error().text(), "m_a: integer expected");
  // Starting again from the good values removes both spoiled fields; otherwise object 300 would
  // still be the first refusal.
  refused = values;
  refused.back() = av::Int{1};
  EXPECT_EQ(encode_objects(s.table, refused).error().text(),
            "DirectShape topology is not an object");
}

}  // namespace
}  // namespace quelmar
