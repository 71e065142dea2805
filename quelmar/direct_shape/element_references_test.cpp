// A delete of an element that a new DirectShape refers to detaches only
// the element-id objects that name it. A plain integer with the same value
// (here a parameter value) carries no id type and stays as it is.

#include "quelmar/writeback/element_references.hpp"

#include <gtest/gtest.h>

#include "quelmar/direct_shape/direct_shape_test_support.hpp"
#include "quelmar/direct_shape/element_header.hpp"
#include "quelmar/direct_shape/element_record.hpp"
#include "quelmar/direct_shape/graphics_node.hpp"

namespace quelmar {
namespace {

TEST(DirectShapeReferences, DeletingTheLevelDetachesOnlyItsIdObjects) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  const ClassTable& table = schema.classes();
  DirectShapeRequest request = testing::cube_request();
  request.level = 311;
  request.parameters = {{-7, {ParamValue::Int{311}}}, {-8, {ParamValue::Id{311}}}};
  auto mesh = encode_faceted_topology(schema, request);
  ASSERT_TRUE(mesh);
  auto graphics = build_direct_shape_graphics(schema, 900, *mesh, GraphicsCopy::ElementRecord, {});
  ASSERT_TRUE(graphics);
  auto element = build_direct_shape_record(schema, 900, request, *graphics, "dorvek-900");
  ASSERT_TRUE(element);
  auto header = encode_direct_shape_header(schema, 900, request, mesh->bbox_min, mesh->bbox_max);
  ASSERT_TRUE(header);

  DecodedRecord record = testing::decode_built_body(table, *element);
  EXPECT_EQ(referenced_element_ids(table, record, {311}), std::vector<std::uint64_t>{311});
  for (ObjectEntry& entry : record.objects)
    for (ObjectField& f : entry.object.fields) detach_element_references(table, f.value, 311);
  EXPECT_TRUE(referenced_element_ids(table, record, {311}).empty());
  EXPECT_EQ(testing::id_field(record.objects[0].object, "m_assocLevelId"), -1);
  const auto value_of = [&](std::size_t set) {
    const auto& items = record.objects[set].object.field("m_paramSet")->get_if<av::List>()->items;
    return *items.at(0).get_if<av::Obj>()->field("m_value");
  };
  EXPECT_EQ(value_of(1), ArchiveValue(av::Int{311}));  // the integer parameter
  EXPECT_EQ(element_id_of_value(value_of(2)), -1);     // the id parameter

  DecodedRecord parents = testing::decode_built_body(table, *header);
  for (ObjectField& f : parents.objects[2].object.fields)
    detach_element_references(table, f.value, 311);
  EXPECT_EQ(parents.objects[2].object.field("m_deletion")->get_if<av::List>()->items.size(), 2u);
}

}  // namespace
}  // namespace quelmar
