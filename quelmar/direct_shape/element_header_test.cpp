/*
 * Encodes headers against real release schemas, decodes the bytes again and compares the objects
 * field by field, so builder and layout are checked together. The refusal tests compare whole
 * errors, which pins the message and the field or class it names. Changed layouts are made by
 * editing a copy of a class table and wrapping it in a new schema.
 */
#include "quelmar/direct_shape/element_header.hpp"

#include <gtest/gtest.h>

#include "quelmar/direct_shape/direct_shape_test_support.hpp"

namespace quelmar {
namespace {

using testing::class_name_of;

// Reads the deletion parents in stored order, so the tests also pin the order. An entry that does
// not read as an id stays in the result as an empty optional. The object must have an "m_deletion"
// list, as the lookup is dereferenced unchecked.
std::vector<std::optional<std::int64_t>> deletion_ids(const Object& parents) {
  std::vector<std::optional<std::int64_t>> out;
  for (const ArchiveValue& v : parents.field("m_deletion")->get_if<av::List>()->items)
    out.push_back(element_id_of_value(v));
  return out;
}

TEST(ElementHeader, HoldsHeaderOutlineAndParentsOfTheNewElement) {
  // The two years lie on either side of two layout changes: the wider id and the additional
  // parents field.
  for (const int year : {2023, 2024}) {
    DS_SCHEMA_OR_SKIP(schema, year);
    const ClassTable& table = schema.classes();
    DirectShapeRequest request = testing::cube_request();
    request.level = 311;
    // Six different coordinates, so that swapped corners or axes would show in the comparison
    // below.
    auto body = encode_direct_shape_header(schema, 4000, request, {-1, -2, -3}, {4, 5, 6});
    ASSERT_TRUE(body) << body.error().text();
    const DecodedRecord record = testing::decode_built_body(table, *body);
    ASSERT_EQ(record.objects.size(), 3u);
    const Object& header = record.objects[0].object;
    const Object& outline = record.objects[1].object;
    const Object& parents = record.objects[2].object;
    EXPECT_EQ(class_name_of(table, header), "ElementHeader");
    EXPECT_EQ(class_name_of(table, outline), "Outline");
    EXPECT_EQ(class_name_of(table, parents), "ElementParents");
    EXPECT_EQ(testing::id_field(header, "m_categroryId"), -2000151);
    for (const char* f :
         {"m_familyId", "m_ownerViewId", "m_designOptionId", "m_unplacedOwnerId", "m_miscId"})
      EXPECT_EQ(testing::id_field(header, f), -1) << f;
    EXPECT_EQ(testing::int_field(header, "m_abFlags4Bytes"), kNewDirectShapeHeaderFlags);
    EXPECT_EQ(
        testing::int_field(*header.field("m_viewRules")->get_if<av::Obj>(), "m_nVisibleViewFlags"),
        -4225);
    EXPECT_EQ(testing::int_field(*header.field("m_classDef")->get_if<av::Obj>(), "m_ref"),
              *table.tag_of("DirectShape"));
    EXPECT_EQ(*outline.field("m_minmax"),
              ArchiveValue(av::List{{av::List{{av::F64{-1}, av::F64{-2}, av::F64{-3}}},
                                     av::List{{av::F64{4}, av::F64{5}, av::F64{6}}}}}));
    // The level sits between category and element. The nine fields counted next are the deletion
    // list, the flag and seven empty lists; the computed-parameter list makes ten.
    EXPECT_EQ(deletion_ids(parents),
              (std::vector<std::optional<std::int64_t>>{-2000151, 311, 4000}));
    // Releases from 2024 add the computed-parameter parents.
    EXPECT_EQ(parents.fields.size(), year >= 2024 ? 10u : 9u);
    // Every id object holds the identifier of the file's id width.
    const auto* id = header.field("m_miscId")->get_if<av::Obj>();
    // Ids are nested twice: the field holds an id object, whose "m_id" holds the identifier, whose
    // first field is named by the width.
    const auto* identifier = id->field("m_id")->get_if<av::Obj>();
    EXPECT_EQ(identifier->fields.at(0).name_text(), year >= 2024 ? "m_id64" : "m_id");
  }
}

// The request is used unchanged, with no level set, so two parents remain.
TEST(ElementHeader, LeavesTheLevelOutOfTheDeletionParentsWhenThereIsNone) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  auto body =
      encode_direct_shape_header(schema, 4000, testing::cube_request(), {1, 1, 1}, {1, 1, 1});
  ASSERT_TRUE(body);
  const DecodedRecord record = testing::decode_built_body(schema.classes(), *body);
  EXPECT_EQ(deletion_ids(record.objects[2].object),
            (std::vector<std::optional<std::int64_t>>{-2000151, 4000}));
  // A degenerate box is stored as given.
  EXPECT_EQ(*record.objects[1].object.field("m_minmax"),
            ArchiveValue(av::List{{av::List{{av::F64{1}, av::F64{1}, av::F64{1}}},
                                   av::List{{av::F64{1}, av::F64{1}, av::F64{1}}}}}));
}

// A 4-byte id field cannot hold the number: it is refused, never cut.
TEST(ElementHeader, RefusesIdsBeyondTheFilesIdWidth) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  DirectShapeRequest request = testing::cube_request();
  // 2 to the power 32: its low 32 bits are all zero, so a cut value would pass as id 0.
  request.category = 4294967296;
  const auto refused = encode_direct_shape_header(schema, 1, request, {}, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            RvtError::malformed("m_id: integer 4294967296 out of range for a signed 32-bit field"));
  // The element id takes the same check as the category. 2147483648 is one more than a signed
  // 32-bit field holds; the shift is done in 64 bits so that it does not overflow itself.
  EXPECT_FALSE(
      encode_direct_shape_header(schema, std::int64_t{1} << 31, testing::cube_request(), {}, {}));
  DS_SCHEMA_OR_SKIP(wide, 2024);
  // `request` still carries the category 4294967296, so this shows that both it and the element id
  // fit the wide field.
  EXPECT_TRUE(encode_direct_shape_header(wide, std::int64_t{1} << 40, request, {}, {}));
}

TEST(ElementHeader, RefusesALayoutItDoesNotKnowNamingTheField) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  // A copy, so that the edits leave the loaded schema as it was. `other` holds a pointer to it, so
  // the copy must outlive `other`.
  ClassTable changed = schema.classes();
  // Tags count from `kFirstClassTag`, so subtracting it gives the index into `classes`.
  auto& header = changed.classes[*changed.tag_of("ElementHeader") - kFirstClassTag];
  for (FieldDef& f : header.fields)
    if (f.name_text() == "m_miscId") f.name = std::make_shared<const std::string>("m_otherId");
  const DirectShapeSchema other{&changed, schema.id_width};
  // The error names the field the class declares and the builder has no value for, not "m_miscId",
  // which the builder still supplies.
  EXPECT_EQ(encode_direct_shape_header(other, 1, testing::cube_request(), {}, {}).error(),
            RvtError::malformed("unsupported DirectShape schema field ElementHeader.m_otherId"));

  ClassTable no_parents = schema.classes();
  no_parents.classes[*no_parents.tag_of("ElementParents") - kFirstClassTag].name = "Parents";
  const DirectShapeSchema without{&no_parents, schema.id_width};
  // The class is first looked up for the header's "m_parents" pointer, so the refusal comes before
  // the three objects are built.
  EXPECT_EQ(encode_direct_shape_header(without, 1, testing::cube_request(), {}, {}).error(),
            RvtError::malformed("missing DirectShape schema class ElementParents"));
}

}  // namespace
}  // namespace quelmar
