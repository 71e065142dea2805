/*
 * Checks the object lists built for both copies of the graphics tree, first field by field and
 * then by encoding one and decoding it again. The topology objects come from
 * encode_faceted_topology under the same schema, so their class tags agree with the pointers. The
 * last test renames classes in a copied table to see which names the build depends on and how it
 * reports a missing one.
 */
#include "quelmar/direct_shape/graphics_node.hpp"

#include <gtest/gtest.h>

#include "quelmar/direct_shape/direct_shape_test_support.hpp"

namespace quelmar {
namespace {

using testing::class_name_of;

// Returns the pointer numbers in list order; every sub-node must be a pointer, as the result of
// get_if is not checked.
std::vector<std::uint32_t> sub_node_indices(const Object& element) {
  std::vector<std::uint32_t> out;
  for (const ArchiveValue& v : element.field("m_subNodes")->get_if<av::List>()->items)
    out.push_back(v.get_if<av::Ptr>()->index);
  return out;
}

const Object& info(const Object& o) { return *o.field("m_GInfo")->get_if<av::Obj>(); }

TEST(GraphicsNode, BuildsBothCopiesOfTheTree) {
  for (const int year : {2019, 2023, 2024}) {
    DS_SCHEMA_OR_SKIP(schema, year);
    const ClassTable& table = schema.classes();
    // Three topology objects, as a mesh of 43691 triangles would give.
    auto mesh = encode_faceted_topology(schema, testing::strip_request(3));
    ASSERT_TRUE(mesh);
    // Repeating the first object saves encoding 43691 triangles. push_back may take an element of
    // its own vector even when it has to reallocate.
    for (int i = 0; i < 2; ++i) mesh->topologies.push_back(mesh->topologies[0]);
    // The box a strip of 43691 triangles would have, reaching 43690 + 0.5. The builder takes the
    // box as given and does not derive it from the topologies.
    mesh->bbox_max = {43690.5, 1, 0};
    for (const GraphicsCopy copy : {GraphicsCopy::ElementRecord, GraphicsCopy::GraphicsRecord}) {
      const bool graphics = copy == GraphicsCopy::GraphicsRecord;
      auto objects = build_direct_shape_graphics(schema, 901, *mesh, copy, 1234);
      ASSERT_TRUE(objects) << objects.error().text();
      ASSERT_EQ(objects->size(), 7u);
      const Object& element = (*objects)[0];
      EXPECT_EQ(class_name_of(table, element), "GElement");
      for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(class_name_of(table, (*objects)[i]), "GPolyMesh");
        EXPECT_EQ(ArchiveValue((*objects)[i]), ArchiveValue((*objects)[1]));
        // Entries 4 to 6 pair with topologies 0 to 2.
        EXPECT_EQ(ArchiveValue((*objects)[i + 3]), mesh->topologies[i - 1]);
      }
      EXPECT_EQ(sub_node_indices(element), graphics ? (std::vector<std::uint32_t>{3, 4, 5})
                                                    : (std::vector<std::uint32_t>{4, 5, 6}));
      const std::int64_t flags = graphics ? 0x88004 : 0x80004;
      EXPECT_EQ(testing::int_field(info(element), "m_flags"), flags);
      EXPECT_EQ(testing::int_field(info(element), "m_tag"), graphics ? 901 : -1);
      EXPECT_EQ(testing::int_field(info((*objects)[1]), "m_flags"), flags);
      EXPECT_EQ(testing::int_field(info((*objects)[1]), "m_tag"), -1);
      // The low corner lies above the high one, so this box contains no point.
      const ArchiveValue empty_box(
          av::List{{av::List{{av::F64{1e30}, av::F64{1e30}, av::F64{1e30}}},
                    av::List{{av::F64{-1e30}, av::F64{-1e30}, av::F64{-1e30}}}}});
      const ArchiveValue mesh_box(av::List{{av::List{{av::F64{0}, av::F64{0}, av::F64{0}}},
                                            av::List{{av::F64{43690.5}, av::F64{1}, av::F64{0}}}}});
      EXPECT_EQ(*element.field("m_bBox"), graphics ? mesh_box : empty_box);
      // With m_tightbBox the five fixed fields become six; m_elementId is the seventh where the
      // table has it.
      EXPECT_EQ(*element.field("m_tightbBox"), *element.field("m_bBox"));
      // "m_elementId" came with 2024, "m_allowSolidFillPatternOverride" went with it.
      EXPECT_EQ(element.fields.size(), year >= 2024 ? 7u : 6u);
      if (year >= 2024) {
        EXPECT_EQ(testing::int_field(element, "m_elementId"), graphics ? 901 : -1);
      }
      EXPECT_EQ(testing::id_field((*objects)[1], "m_materialID"), 1234);
      EXPECT_EQ(testing::id_field((*objects)[1], "m_interiorGStyleID"), -1);
      // The 2 goes with an id width of 4, which the 2024 schema does not have.
      EXPECT_EQ(testing::int_field((*objects)[1], "m_polyMeshFlags"), year >= 2024 ? 0 : 2);
      EXPECT_EQ((*objects)[1].field("m_allowSolidFillPatternOverride") != nullptr, year <= 2022);
      EXPECT_EQ(*(*objects)[1].field("m_pFacetedTopology"),
                ArchiveValue(av::Ptr{kUnnumberedPointer, *table.tag_of("FacetedTopology8")}));
    }
  }
}

TEST(GraphicsNode, GraphicsRecordCopyEncodesAndReadsBackWhole) {
  DS_SCHEMA_OR_SKIP(schema, 2024);
  auto mesh = encode_faceted_topology(schema, testing::cube_request());
  ASSERT_TRUE(mesh);
  auto objects =
      build_direct_shape_graphics(schema, 77, *mesh, GraphicsCopy::GraphicsRecord, std::nullopt);
  ASSERT_TRUE(objects);
  // The cube's 12 facets fit one topology object, so there is one object of each class.
  ASSERT_EQ(objects->size(), 3u);
  EXPECT_EQ(testing::id_field((*objects)[1], "m_materialID"), -1);
  auto body = encode_verified_archive(schema.classes(), *objects);
  ASSERT_TRUE(body) << body.error().text();
  const DecodedRecord record = testing::decode_built_body(schema.classes(), *body);
  EXPECT_EQ(record.objects.size(), 3u);
  // The root counts as 2, so the GPolyMesh is 3: the number written into the sub-node pointer has
  // to match the one that decoding arrives at.
  EXPECT_EQ(record.objects[1].index, 3u);
}

TEST(GraphicsNode, NeedsItsClassesButNotGRep) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  // Encoded with the intact table, so that a refusal below can come only from the graphics build.
  auto mesh = encode_faceted_topology(schema, testing::cube_request());
  ASSERT_TRUE(mesh);
  for (const char* name : {"GInfo", "GPolyMesh", "GElement"}) {
    ClassTable changed = schema.classes();
    changed.classes[*changed.tag_of(name) - kFirstClassTag].name = "Gone";
    const DirectShapeSchema other{&changed, schema.id_width};
    // The mesh has one topology, so all three classes are needed; as one is renamed at a time, the
    // error has to name that one.
    auto refused = build_direct_shape_graphics(other, 1, *mesh, GraphicsCopy::ElementRecord, {});
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error().text(), std::string("missing DirectShape schema class ") + name);
  }
  // Without "GRep" the two optional fields are not asked for; the real
  // "GElement" still declares "m_tightbBox", so its layout check names it.
  ClassTable no_grep = schema.classes();
  // The renamed class still takes part in the layout of GElement, which is why the message gives
  // the field under the new class name.
  no_grep.classes[*no_grep.tag_of("GRep") - kFirstClassTag].name = "GRepresentation";
  const DirectShapeSchema other{&no_grep, schema.id_width};
  EXPECT_EQ(
      build_direct_shape_graphics(other, 1, *mesh, GraphicsCopy::ElementRecord, {}).error().text(),
      "unsupported DirectShape schema field GRepresentation.m_tightbBox");
}

}  // namespace
}  // namespace quelmar
