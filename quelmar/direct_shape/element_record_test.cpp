/*
 * Runs the whole chain from request to record bytes, decodes the result and compares object order,
 * numbering and fields. Several releases are covered, because the shape's field set varies with
 * the class table. The refusal tests feed values that cannot be stored, or class tables edited in
 * a copy, and compare the error. Where the table is edited, the graphics are built separately and
 * asserted first, so the failure is known to come from the record builder.
 */
#include "quelmar/direct_shape/element_record.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quelmar/direct_shape/direct_shape_test_support.hpp"
#include "quelmar/direct_shape/graphics_node.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"

namespace quelmar {
namespace {

using testing::class_name_of;

// Goes through topology, graphics and record as a caller would, and returns the error of the first
// stage that fails. The same id goes into the graphics, the record and the application data, so
// the three agree.
RvtResult<std::vector<std::uint8_t>> build(const DirectShapeSchema& schema,
                                           const DirectShapeRequest& request,
                                           std::int64_t id = 5000) {
  auto mesh = encode_faceted_topology(schema, request);
  if (!mesh) return fail(mesh.error());
  auto graphics =
      build_direct_shape_graphics(schema, id, *mesh, GraphicsCopy::ElementRecord, request.material);
  if (!graphics) return fail(graphics.error());
  return build_direct_shape_record(schema, id, request, std::move(*graphics),
                                   plain_direct_shape_app_data(id));
}

std::vector<std::string> class_names(const ClassTable& table, const DecodedRecord& record) {
  std::vector<std::string> out;
  for (const ObjectEntry& e : record.objects) out.push_back(class_name_of(table, e.object));
  return out;
}

// Returns the ids in stored order, so that a comparison checks the sorting too. It expects a
// "ParamValueSet" object whose entries all have a readable "m_paramId".
std::vector<std::int64_t> set_ids(const Object& set) {
  std::vector<std::int64_t> out;
  for (const ArchiveValue& v : set.field("m_paramSet")->get_if<av::List>()->items)
    out.push_back(*testing::id_field(*v.get_if<av::Obj>(), "m_paramId"));
  return out;
}

TEST(ElementRecord, WithoutParametersHoldsShapeCellsAndGraphics) {
  // The years give different layouts: 2019 has neither the parts status nor the longer options,
  // 2021 has both, 2023 adds "m_oRefsData" and 2024 has the wider ids.
  for (const int year : {2019, 2021, 2023, 2024}) {
    DS_SCHEMA_OR_SKIP(schema, year);
    const ClassTable& table = schema.classes();
    auto body = build(schema, testing::cube_request());
    ASSERT_TRUE(body) << year << ": " << body.error().text();
    const DecodedRecord record = testing::decode_built_body(table, *body);
    // `build` passes the topology inside the graphics vector, so it appears as the last object
    // without being handed over separately.
    EXPECT_EQ(class_names(table, record),
              (std::vector<std::string>{"DirectShape", "DirectShapeCell", "DirectShapeDataCell",
                                        "GElement", "GPolyMesh", "FacetedTopology8"}));
    const Object& shape = record.objects[0].object;
    // No parameters means four null pointers and no set objects, which is why the cell directly
    // follows the shape above.
    for (const char* f : {"m_pParamValueSetDouble", "m_pParamValueSetInt",
                          "m_pParamValueSetAString", "m_pParamValueSetElementId"})
      EXPECT_TRUE(shape.field(f)->is<av::Null>()) << f;
    EXPECT_EQ(testing::id_field(shape, "m_id"), 5000);
    // The request has no level, and the field is still there with -1.
    EXPECT_EQ(testing::id_field(shape, "m_assocLevelId"), -1);
    EXPECT_EQ(shape.locked_flag(), false);
    // The graphics root is the record's object number 3.
    EXPECT_EQ(record.objects[3].index, 3u);
    const Object& data = record.objects[2].object;
    EXPECT_EQ(*data.field("m_appDataGUID"), ArchiveValue(av::Str{"dorvek-5000"}));
    EXPECT_EQ(*data.field("m_appGUID"), ArchiveValue(av::Str{std::string(kDirectShapeAppGuid)}));
    EXPECT_EQ(*data.field("m_name"), ArchiveValue(av::Str{"cube"}));
    EXPECT_EQ(testing::id_field(data, "m_categoryId"), -2000151);
    // Options by release: two fields up to 2020, eight from 2021.
    const Object& options = *shape.field("m_options")->get_if<av::Obj>();
    // The six additional fields come together: the presentation type and five flags.
    EXPECT_EQ(options.fields.size(), year >= 2021 ? 8u : 2u);
    EXPECT_EQ(shape.field("m_oRefsData") != nullptr, year >= 2023);
    EXPECT_EQ(shape.field("m_canCreatePartsStatus") != nullptr, year >= 2020);
    EXPECT_EQ(*shape.field("m_position")->get_if<av::Obj>()->field("m_or"),
              ArchiveValue(av::List{{av::F64{0}, av::F64{0}, av::F64{0}}}));
  }
}

TEST(ElementRecord, StoresParametersByKindThenAscendingId) {
  DS_SCHEMA_OR_SKIP(schema, 2024);
  const ClassTable& table = schema.classes();
  DirectShapeRequest request = testing::cube_request();
  request.level = 30;
  // The ids are out of order and the kinds are mixed, so neither grouping nor sorting can succeed
  // by chance. The Int values include both ends of the 32-bit range, and the text needs more than
  // one byte per letter.
  request.parameters = {{-3, {ParamValue::Int{7}}},          {-5, {ParamValue::Double{1.5}}},
                        {-2, {ParamValue::Text{"Стена"}}},   {-10, {ParamValue::Int{-2147483648}}},
                        {-4, {ParamValue::Int{2147483647}}}, {-6, {ParamValue::Id{1234}}}};
  auto body = build(schema, request);
  ASSERT_TRUE(body) << body.error().text();
  const DecodedRecord record = testing::decode_built_body(table, *body);
  const auto names = class_names(table, record);
  ASSERT_GE(names.size(), 7u);
  // Only the first seven names are compared: shape, four sets and two cells. The graphics follow
  // them.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 7),
            (std::vector<std::string>{"DirectShape", "ParamValueSetDouble", "ParamValueSetInt",
                                      "ParamValueSetAString", "ParamValueSetElementId",
                                      "DirectShapeCell", "DirectShapeDataCell"}));
  EXPECT_EQ(set_ids(record.objects[1].object), std::vector<std::int64_t>{-5});
  // Given as -3, -10, -4; the most negative id comes first.
  EXPECT_EQ(set_ids(record.objects[2].object), (std::vector<std::int64_t>{-10, -4, -3}));
  EXPECT_EQ(set_ids(record.objects[3].object), std::vector<std::int64_t>{-2});
  const auto& id_entry =
      *record.objects[4].object.field("m_paramSet")->get_if<av::List>()->items[0].get_if<av::Obj>();
  EXPECT_EQ(testing::id_field(id_entry, "m_value"), 1234);
  EXPECT_EQ(testing::id_field(record.objects[0].object, "m_assocLevelId"), 30);
  // Position and number differ here: seven objects come before the graphics root, yet its number
  // is 3, just as in the record without parameters.
  EXPECT_EQ(record.objects[7].index, 3u);
}

TEST(ElementRecord, RefusesParametersItCannotStore) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  struct Case {
    const char* what;
    std::vector<std::pair<std::int64_t, ParamValue>> parameters;
    const char* message;
  };
  // The integers lie one step outside the range on either side, next to the limits the test above
  // stores. The first case uses two kinds, because a check within one kind would miss it.
  const std::vector<Case> cases = {
      {"one id twice, other kinds",
       {{-7, {ParamValue::Int{1}}}, {-7, {ParamValue::Text{"x"}}}},
       "duplicate DirectShape parameter"},
      {"beyond 32 bits",
       {{-7, {ParamValue::Int{2147483648}}}},
       "DirectShape integer parameter exceeds its native range"},
      {"below 32 bits",
       {{-7, {ParamValue::Int{-2147483649}}}},
       "DirectShape integer parameter exceeds its native range"},
      {"NaN", {{-7, {ParamValue::Double{std::nan("")}}}}, "nonfinite DirectShape parameter"},
      {"infinite",
       {{-7, {ParamValue::Double{-std::numeric_limits<double>::infinity()}}}},
       "nonfinite DirectShape parameter"},
  };
  for (const Case& c : cases) {
    DirectShapeRequest request = testing::cube_request();
    request.parameters = c.parameters;
    auto body = build(schema, request);
    ASSERT_FALSE(body) << c.what;
    EXPECT_EQ(body.error(), RvtError::malformed(c.message)) << c.what;
  }
}

TEST(ElementRecord, RefusesANameThatIsNotText) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  DirectShapeRequest request = testing::cube_request();
  // The byte 0xFF never occurs in valid UTF-8, so the name is refused wherever it stands.
  request.name = "wall \xff";
  EXPECT_EQ(build(schema, request).error(),
            RvtError::malformed("m_name: string is not valid UTF-8"));
}

TEST(ElementRecord, NamesAMissingClassOrField) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  DirectShapeRequest request = testing::cube_request();
  // One Int parameter is needed, because the two parameter classes are not looked up for a kind
  // that is not in use.
  request.parameters = {{-7, {ParamValue::Int{1}}}};
  struct Case {
    const char* class_name;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{
           {"ParamValueInt", "missing DirectShape schema class ParamValueInt"},
           {"ParamValueSetInt", "missing DirectShape schema class ParamValueSetInt"},
           {"DirectShapeDataCell", "missing DirectShape schema class DirectShapeDataCell"},
           {"DirectShape", "missing DirectShape schema class DirectShape"},
       }) {
    ClassTable changed = schema.classes();
    // Renaming keeps the entry in its place, so the tags of the other classes do not shift and
    // just the lookup by name fails.
    changed.classes[*changed.tag_of(c.class_name) - kFirstClassTag].name = "Gone";
    const DirectShapeSchema other{&changed, schema.id_width};
    // The topology is encoded with the unchanged schema and the graphics with the changed one.
    // None of the renamed classes is needed for the graphics, as the assertion confirms.
    auto graphics = build_direct_shape_graphics(other, 1, *encode_faceted_topology(schema, request),
                                                GraphicsCopy::ElementRecord, {});
    ASSERT_TRUE(graphics);
    // `graphics` is passed as an lvalue and therefore copied.
    auto body = build_direct_shape_record(other, 1, request, *graphics, "dorvek-1");
    ASSERT_FALSE(body) << c.class_name;
    EXPECT_EQ(body.error().text(), c.message);
  }
  // A field of "Element" that a new release might add.
  ClassTable grown = schema.classes();
  auto& element = grown.classes[*grown.tag_of("Element") - kFirstClassTag];
  // A copy of the last field differs from a known one by name alone, so the refusal is due to the
  // name and not to an unfamiliar type.
  element.fields.push_back(element.fields.back());
  element.fields.back().name = std::make_shared<const std::string>("m_newFlag");
  const DirectShapeSchema other{&grown, schema.id_width};
  auto graphics = build_direct_shape_graphics(other, 1, *encode_faceted_topology(schema, request),
                                              GraphicsCopy::ElementRecord, {});
  ASSERT_TRUE(graphics);
  // The message names "Element", the class that declares the field, although the object being
  // built is a "DirectShape".
  EXPECT_EQ(build_direct_shape_record(other, 1, request, *graphics, "dorvek-1").error().text(),
            "unsupported DirectShape schema field Element.m_newFlag");
}

}  // namespace
}  // namespace quelmar
