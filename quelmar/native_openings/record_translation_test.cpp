// Moving records by a plan offset, on records built here: each class the
// copies carry, the texts cleared on a copy, the refusals, and the mesh
// comparison's tolerance.

#include "quelmar/native_openings/record_translation.hpp"

#include <gtest/gtest.h>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"

namespace quelmar {
namespace {

using namespace testing;
using B = RecordBuilder;

// Tags given out by the table builder, kept beside the table so that a test can build objects the
// translation will recognise by class name.
struct Schema {
  ClassTable table;
  std::uint16_t line, cyl, outline, element, fill, door, strings, info, instance, ref, other;
};

// Built once on first use and shared by the tests, which only read it. The classes are registered
// without field definitions; the records carry their field names themselves.
const Schema& schema() {
  static const Schema s = [] {
    TableBuilder b;
    Schema out{};
    out.line = b.add("GLine", {});
    out.cyl = b.add("CylSurf", {});
    out.outline = b.add("Outline", {});
    out.element = b.add("GElement", {});
    out.fill = b.add("FillGrid", {});
    out.door = b.add("FamInstDoor", {});
    out.strings = b.add("ParamValueSetAString", {});
    out.info = b.add("InstanceInfo", {});
    out.instance = b.add("FamilyInstance", {});
    out.ref = b.add("GComponentRef", {});
    out.other = b.add("Unknown", {});
    out.table = b.build();
    return out;
  }();
  return s;
}

// Minimum corner first, then maximum. The two nested points flatten to the six numbers the box
// code expects.
ArchiveValue box(double a, double b, double c, double d, double e, double f) {
  return list({point(a, b, c), point(d, e, f)});  // as boxes are stored
}

// A missing field reads as an empty list, so a comparison with expected numbers fails instead of
// dereferencing null.
std::vector<double> numbers_at(const DecodedRecord& r, std::uint64_t at, std::string_view name) {
  const ArchiveValue* v = r.objects[at].object.field(name);
  return v ? v->collect_numbers() : std::vector<double>{};
}

// One record holds objects that change and objects that must not, so the returned positions test
// both what is listed and what is left out.
TEST(RecordTranslation, EachCarriedClassMovesAndTheCopysMarksAreCleared) {
  B b;
  const auto line = b.add(schema().line, {named("m_origin", point(1, 2, 3))});
  const auto outline = b.add(schema().outline, {named("m_minmax", box(0, 0, 0, 1, 1, 1))});
  // Minimum x 2 lies above maximum x 1, which marks the box as empty: it must keep its numbers and
  // stay out of the changed list.
  const auto empty = b.add(schema().outline, {named("m_minmax", box(2, 0, 0, 1, 1, 1))});
  // Zero width in x is not empty, since 0 is not above 0. The element has no m_bBox either, so the
  // tight box alone must make it count.
  const auto element = b.add(schema().element, {named("m_tightbBox", box(0, 0, 0, 0, 1, 1))});
  // The origin here would be refused on a class the walk does not name; this class is accepted and
  // its origin stays put.
  const auto fill = b.add(schema().fill, {named("m_origin", point(0, 0, 0))});
  const auto door = b.add(schema().door, {named("m_doorNumber", text("12"))});
  // Two entries differing in parameter id show that only the Mark text is emptied and its
  // neighbour "B" survives.
  const auto strings = b.add(
      schema().strings,
      {named("m_paramSet",
             list({obj({named("m_paramId", integer(kMarkParameter)), named("m_value", text("A"))}),
                   obj({named("m_paramId", integer(5)), named("m_value", text("B"))})}))});
  const auto info = b.add(schema().info, {named("m_Trf", obj({named("m_or", point(4, 4, 0))}))});
  const auto instance = b.add(schema().instance, {named("m_instOrigin", point(4, 4, 0))});
  // Has no centre, yet passes because component references are off; the same object is a refusal
  // when they are on.
  const auto cyl = b.add(schema().cyl, {named("x", integer(0))});
  DecodedRecord r = b.finish();
  auto changed = translate_record_geometry(schema().table, r, {10, -1}, false);
  ASSERT_TRUE(changed.has_value()) << changed.error();
  // The empty outline, the fill and the cylinder are missing from the list, and the rest appear in
  // the order they were added.
  EXPECT_EQ(*changed,
            (std::vector<std::uint64_t>{line, outline, element, door, strings, info, instance}));
  EXPECT_EQ(numbers_at(r, line, "m_origin"), (std::vector<double>{11, 1, 3}));
  EXPECT_EQ(numbers_at(r, outline, "m_minmax"), (std::vector<double>{10, -1, 0, 11, 0, 1}));
  EXPECT_EQ(numbers_at(r, empty, "m_minmax"), (std::vector<double>{2, 0, 0, 1, 1, 1}));
  // Both x bounds go from 0 to 10, while y goes from 0..1 to -1..0 and z is unchanged.
  EXPECT_EQ(numbers_at(r, element, "m_tightbBox"), (std::vector<double>{10, -1, 0, 10, 0, 1}));
  EXPECT_EQ(numbers_at(r, fill, "m_origin"), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(*text_field(r.objects[door].object, "m_doorNumber"), "");
  EXPECT_EQ(numbers_at(r, instance, "m_instOrigin"), (std::vector<double>{14, 3, 0}));
  const auto& items = r.objects[strings].object.field("m_paramSet")->get_if<av::List>()->items;
  EXPECT_EQ(*text_field(*items[0].get_if<av::Obj>(), "m_value"), "");
  EXPECT_EQ(*text_field(*items[1].get_if<av::Obj>(), "m_value"), "B");
  (void)cyl;
}

// Covers the refusal texts one object at a time, then the one setting that makes a placement stay
// behind.
TEST(RecordTranslation, RefusalsAndComponentPlacements) {
  // Each case is a record with a single object, so the expected text can come from that object
  // alone.
  struct Case {
    const char* what;
    std::uint16_t tag;
    FieldList fields;
    bool component_refs;
    std::string want;
  };
  const Case cases[] = {
      {"a line without origin",
       schema().line,
       {named("x", integer(0))},
       false,
       "missing wall geometry origin"},
      {"a two-number point",
       schema().line,
       {named("m_origin", list({num(1), num(2)}))},
       false,
       "invalid native point"},
      {"past single precision",
       schema().line,
       {named("m_origin", point(3.5e38, 0, 0))},
       false,
       "non-finite translated native point"},
      {"a cylinder without centre, components copied",
       schema().cyl,
       {named("x", integer(0))},
       true,
       "missing cylinder center"},
      {"a placement without transform",
       schema().info,
       {named("x", integer(0))},
       false,
       "missing placement transform"},
      {"a transform without origin",
       schema().info,
       {named("m_Trf", obj({}))},
       false,
       "missing placement origin"},
      {"an instance without origin",
       schema().instance,
       {named("x", integer(0))},
       false,
       "missing family origin"},
      {"an unknown class with an origin",
       schema().other,
       {named("m_origin", point(0, 0, 0))},
       false,
       "unsupported coordinate archive Unknown"},
      {"a five-number box",
       schema().outline,
       {named("m_minmax", list({num(0), num(0), num(0), num(1), num(1)}))},
       false,
       "invalid native bounding box"},
  };
  for (const Case& c : cases) {
    B b;
    b.add(c.tag, c.fields);
    DecodedRecord r = b.finish();
    // This huge offset matters to the precision case alone: 3.5e38 + 3.0e38 = 6.5e38 fits a double
    // but lies beyond the largest float.
    auto got = translate_record_geometry(schema().table, r, {3.0e38, 0}, c.component_refs);
    if (std::string(c.what) != "past single precision") {
      // Translation edits the record in place, so the other cases run again on a freshly finished
      // record, with an ordinary offset, and that second result is the one checked.
      DecodedRecord again = b.finish();
      got = translate_record_geometry(schema().table, again, {1, 1}, c.component_refs);
    }
    ASSERT_FALSE(got.has_value()) << c.what;
    EXPECT_EQ(got.error(), c.want) << c.what;
  }
  // A placement a component reference names stays where it is when the
  // components are copied, and moves otherwise.
  for (const bool components : {true, false}) {
    B b;
    // The reference's place is reserved first and filled in last, because its pointer needs the
    // position of the placement added after it.
    const auto root = b.reserve();
    const auto info = b.add(schema().info, {named("m_Trf", obj({named("m_or", point(1, 1, 0))}))});
    b.set(root, schema().ref, {named("m_instanceInfo", B::ptr(info))});
    DecodedRecord r = b.finish();
    auto changed = translate_record_geometry(schema().table, r, {2, 0}, components);
    ASSERT_TRUE(changed.has_value());
    const ArchiveValue* trf = r.objects[info].object.field("m_Trf");
    // The origin (1, 1, 0) with offset (2, 0) stays at x 1 when components are copied and goes to
    // x 3 when they are not.
    EXPECT_EQ(trf->get_if<av::Obj>()->field("m_or")->collect_numbers(),
              (components ? std::vector<double>{1, 1, 0} : std::vector<double>{3, 1, 0}));
  }
}

// Probes both sides of the 0.002 ft limit, then the index comparison and the mesh without
// triangles.
TEST(MeshPlanTranslation, WithinTwoThousandthsOfAFoot) {
  GeometryMesh source;
  source.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  source.indices = {0, 1, 2};
  GeometryMesh moved = source;
  // Steps by whole vertices and shifts x and y, leaving z, which the check expects to stay.
  for (std::size_t i = 0; i < moved.positions.size(); i += 3) {
    moved.positions[i] += 5;
    moved.positions[i + 1] -= 2;
  }
  EXPECT_TRUE(mesh_is_plan_translation(source, moved, {5, -2}));
  GeometryMesh near = moved;
  // Entry 3 is the x of the second vertex. It becomes about 6.0019 against an expected 6, just
  // inside the limit; the 0.0021 below falls just outside.
  near.positions[3] += 0.0019f;
  EXPECT_TRUE(mesh_is_plan_translation(source, near, {5, -2}));
  GeometryMesh far = moved;
  far.positions[3] += 0.0021f;
  EXPECT_FALSE(mesh_is_plan_translation(source, far, {5, -2}));
  GeometryMesh other = moved;
  // The same three corners in another order: positions match, but the index lists do not.
  other.indices = {0, 2, 1};
  EXPECT_FALSE(mesh_is_plan_translation(source, other, {5, -2}));
  GeometryMesh none;
  // Two empty meshes are equal, yet the answer is false, so a mesh without geometry cannot pass as
  // proof of a move.
  EXPECT_FALSE(mesh_is_plan_translation(none, none, {0, 0}));
}

}  // namespace
}  // namespace quelmar
