// The dimension readers on a hand-made record of the supported shape (two
// witnesses on grids, one segment, every flag at its default): each case
// changes one thing and the record is then no longer supported, or no
// longer read as a dimension between two references; and the header test.

#include "quelmar/native_dimensions/dimension_records.hpp"

#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/native_dimensions/dimension_deletion.hpp"

namespace quelmar {
namespace {

using quelmar::testing::named;

// A class table with the tags of the classes put into it. The tests give these tags to the objects
// they build, so a reader can look up an object's class name in `table` by its tag.
struct Classes {
  ClassTable table;
  std::uint16_t dimension, witness, line, state, header, other;
};

Classes classes() {
  // The tags come from the builder that makes the table, so a record built with them matches only
  // the table of the same `Classes`. The last class, `EqualityDimState`, is there to be a type
  // state other than the supported one.
  quelmar::testing::TableBuilder b;
  Classes c;
  c.dimension = b.add("LinearDimString", {});
  c.witness = b.add("GeomSegInPlaneRef", {});
  c.line = b.add("GLine", {});
  c.state = b.add("ContinuousLinearDimState", {});
  c.header = b.add("ElementHeader", {});
  c.other = b.add("EqualityDimState", {});
  c.table = b.build();
  return c;
}

// Inline objects get tag 0 from the callers below. A class tag is given only to a record's own
// objects, such as the dimension or its line.
Object object(std::uint16_t tag, FieldList fields) {
  Object o;
  o.tag = tag;
  o.fields = std::move(fields);
  return o;
}

// A point is a plain list of three numbers, so it also serves as a list of the wrong length where
// two numbers are expected.
ArchiveValue point(double x, double y, double z) {
  return av::List{{av::F64{x}, av::F64{y}, av::F64{z}}};
}
ArchiveValue unset() { return point(1e30, 1e30, 1e30); }
// The first number is 1 for every pointer made here, so it does not tell two pointers apart. The
// object each one leads to is set by `pointer_targets` in `supported`.
ArchiveValue ptr(std::uint16_t tag) { return av::Ptr{1, tag}; }
// Ids in the dimension are bare integers. The category id in a header is instead nested in two
// objects, which the header tests build by hand.
ArchiveValue id(std::int64_t v) { return av::Int{v}; }

// A witness reference with nothing set beyond its target: null info, zero flags, false switches
// and all four points unset. A case that gives one of these points a real value must make the
// record unsupported.
ArchiveValue witness_reference(std::uint16_t target_tag) {
  return av::Obj{
      object(0, {named("m_pRef", ptr(target_tag)), named("m_pWitnessRefInfoBase", av::Null{}),
                 named("m_constrFlags", av::Int{0}), named("m_useDistToDimLn", av::Bool{false}),
                 named("m_modified", av::Bool{false}), named("m_flipDirForAngle", av::Bool{false}),
                 named("m_refToDimOffset", unset()), named("m_refBendOffset", unset()),
                 named("m_refDir", unset()), named("m_refBendDir", unset())})};
}

// The object a witness reference points to. Its `m_elemId` is what the geometry reader returns as
// the witness id, while the null `m_oNextRef`, the empty tag list and the -1 ids keep it a plain
// reference to one element.
Object witness_target(const Classes& c, std::int64_t grid) {
  return object(c.witness,
                {named("m_sideOfArc", av::Bool{false}),
                 named("m_geomRef",
                       av::Obj{object(
                           0, {named("m_elemId", id(grid)), named("m_intermediateTags", av::List{}),
                               named("m_oNextRef", av::Null{}), named("m_ownerDBViewId", id(-1)),
                               named("m_foreignElemIdRef", id(-1)), named("m_geomTag", av::Int{0}),
                               named("m_subTag", av::Int{-1}), named("m_flags", av::Int{0}),
                               named("m_isLazyRef", av::Bool{false})})})});
}

// One entry of a segment's `m_values`, with null text and base fields. The supported record has a
// single entry of 12, and two cases append further ones.
ArchiveValue segment_value(double v) {
  return av::Obj{object(0, {named("m_value", av::F64{v}), named("m_oTextFields", av::Null{}),
                            named("m_pDimSegValueBase", av::Null{})})};
}

// Objects: 0 the dimension, 1 and 2 its witness targets (grids 501, 502),
// 3 its line, 4 its type state; the pointer targets follow field order.
DecodedRecord supported(const Classes& c) {
  // The numbers agree with each other: the reference points are 12 ft apart, the segment's value
  // is 12, and its origin (6, 3, 0) is midway between them on the line at y = 3. The pointer
  // fields have to stay in this order, witnesses, line, type state, because the targets are
  // assigned by position.
  Object root =
      object(c.dimension,
             {named("m_id", id(900)),
              named("m_ownerDBViewId", id(300)),
              named("m_styleSymbolId", id(77)),
              named("m_witnessRefs",
                    av::List{{witness_reference(c.witness), witness_reference(c.witness)}}),
              named("m_pDimLine", ptr(c.line)),
              named("m_pTypeState", ptr(c.state)),
              named("m_refPnts", av::List{{point(0, 0, 0), point(12, 0, 0)}}),
              named("m_locked", av::Bool{false}),
              named("m_moribund", av::Bool{false}),
              named("m_dummy", av::Bool{false}),
              named("m_dimLockedForLabeling", av::Bool{false}),
              named("m_useEqualityFormula", av::Bool{false}),
              named("m_showLabelGP", av::Bool{false}),
              named("m_dontEditRefs", av::Bool{false}),
              named("m_dimSketchPlaneId", id(-1)),
              named("m_multiReferenceAnnotationId", id(-1)),
              named("m_patternId", id(-1)),
              named("m_designOptionId", id(-1)),
              named("m_constrInfo", av::List{}),
              named("m_cellList", av::Null{}),
              named("m_planeNormal", point(0, 0, 1)),
              named("m_ArrSegInfo",
                    av::List{{av::Obj{object(
                        0, {named("m_pDimSegInfoBase", av::Null{}), named("m_oOffset2", av::Null{}),
                            named("m_flags", av::Int{0}), named("m_leaderVisibility", av::Int{0}),
                            named("m_paramId", id(-1)),
                            named("m_offset", av::List{{av::F64{0}, av::F64{0}}}),
                            named("m_values", av::List{{segment_value(12)}}),
                            named("m_origin", point(6, 3, 0))})}}})});
  DecodedRecord r;
  // An object's place in this array is the index used by the pointer targets and by the cases,
  // such as `objects[3]` for the line and `objects[4]` for the type state. Reordering it would
  // make them change the wrong object.
  const Object objects[] = {
      root, witness_target(c, 501), witness_target(c, 502),
      object(c.line, {named("m_origin", point(0, 3, 0)), named("m_dirVec", point(1, 0, 0))}),
      object(c.state, {})};
  // The four lists run in parallel, with one entry per object, so each object adds an entry to all
  // of them even where that entry stays empty.
  for (const Object& o : objects) {
    r.objects.push_back({std::nullopt, o});
    r.children.emplace_back();
    r.pointer_targets.emplace_back();
    r.spans.emplace_back();
  }
  // Only the root holds pointers: its two witness references lead to objects 1 and 2, `m_pDimLine`
  // to 3 and `m_pTypeState` to 4.
  r.pointer_targets[0] = {1, 2, 3, 4};
  return r;
}

// This and the next three helpers return references into the record, so a case edits it in place.
// They do not check that a field exists, so they are for records made by `supported`.
Object& root_of(DecodedRecord& r) { return r.objects[0].object; }
Object& segment_of(DecodedRecord& r) {
  return root_of(r).field("m_ArrSegInfo")->get_if<av::List>()->items[0].get_if<av::Obj>()[0];
}
// `target` is an index into the record's objects, 1 or 2 here, not a position in the witness list.
Object& geom_ref(DecodedRecord& r, std::size_t target) {
  return *r.objects[target].object.field("m_geomRef")->get_if<av::Obj>();
}
// `item` counts from 0 in the witness list, so item 1 is the reference whose target is object 2.
Object& witness_ref(DecodedRecord& r, std::size_t item) {
  return root_of(r).field("m_witnessRefs")->get_if<av::List>()->items[item].get_if<av::Obj>()[0];
}

// Both readers run on the unchanged record. This is the baseline for the tables below: a refusal
// there means something only because the same record is accepted here.
TEST(DimensionRecords, ASupportedDimensionGivesItsValueAndGeometry) {
  const Classes c = classes();
  const DecodedRecord r = supported(c);
  const auto value = read_supported_dimension_value(c.table, r);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->value, 12);
  EXPECT_EQ(value->segment_origin, (DimensionPoint{6, 3, 0}));
  // The element id and the owner view are passed in by the caller; 900 and 300 repeat what the
  // record itself holds.
  const auto geometry = read_grid_dimension_record(c.table, r, 900, 300);
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->witness_ids, (std::vector<std::int64_t>{501, 502}));
  EXPECT_EQ(geometry->ref_points, (std::vector<DimensionPoint>{{0, 0, 0}, {12, 0, 0}}));
  EXPECT_EQ(geometry->style_id, 77);
  EXPECT_EQ(geometry->line_origin, (DimensionPoint{0, 3, 0}));
  // The reader leaves the level unknown and `two_grid` false, even though 501 and 502 are two
  // distinct witnesses.
  EXPECT_EQ(geometry->level_id, -1);
  EXPECT_FALSE(geometry->two_grid);
}

// Each case makes one change to a fresh supported record. Two of them stay supported and mark
// where the rules bend: an explicit family member index of -1, and further segment values of -1.
TEST(DimensionRecords, AnythingBeyondTheSupportedShapeIsNotSupported) {
  const Classes c = classes();
  struct Case {
    const char* name;
    std::function<void(DecodedRecord&)> change;
    bool supported;
  };
  // Several cases sit close to a limit. A normal of 0.9999999 is refused although it is only 1e-7
  // short of vertical, and a second value of -0.5 is refused where -1 is accepted, so being
  // negative is not enough.
  const Case cases[] = {
      {"a later duplicate field wins",
       [](auto& r) { root_of(r).fields.push_back(named("m_locked", av::Bool{true})); }, false},
      {"pinned", [](auto& r) { *root_of(r).field("m_locked") = av::Bool{true}; }, false},
      {"another type state", [&](auto& r) { r.objects[4].object.tag = c.other; }, false},
      {"on a sketch plane", [](auto& r) { *root_of(r).field("m_dimSketchPlaneId") = id(5); },
       false},
      {"a plane normal a hair off vertical",
       [](auto& r) { *root_of(r).field("m_planeNormal") = point(0, 0, 0.9999999); }, false},
      {"a constraint", [](auto& r) { *root_of(r).field("m_constrInfo") = av::List{{id(1)}}; },
       false},
      {"a witness reference moved off its reference",
       [](auto& r) { *witness_ref(r, 1).field("m_refDir") = point(1, 0, 0); }, false},
      {"no family member index",
       [](auto& r) {
         // The base record has no `m_famMemberIdx` at all. Adding it as -1 must count the same as
         // leaving it out, while the next case shows that 0 is already a real index.
         auto& f = geom_ref(r, 1).fields;
         f.push_back(named("m_famMemberIdx", av::Int{-1}));
       },
       true},
      {"a family member",
       [](auto& r) { geom_ref(r, 2).fields.push_back(named("m_famMemberIdx", av::Int{0})); },
       false},
      {"a reference through another element",
       [](auto& r) { *geom_ref(r, 1).field("m_oNextRef") = av::Obj{}; }, false},
      {"further values of -1",
       [](auto& r) {
         *segment_of(r).field("m_values") =
             av::List{{segment_value(12), segment_value(-1), segment_value(-1)}};
       },
       true},
      {"a second value of -0.5",
       [](auto& r) {
         *segment_of(r).field("m_values") = av::List{{segment_value(12), segment_value(-0.5)}};
       },
       false},
      {"a text offset of three numbers",
       [](auto& r) { *segment_of(r).field("m_offset") = point(0, 0, 0); }, false},
      {"a leader shown", [](auto& r) { *segment_of(r).field("m_leaderVisibility") = av::Int{1}; },
       false},
      {"a segment origin not finite",
       [](auto& r) { *segment_of(r).field("m_origin") = point(std::nan(""), 0, 0); }, false},
  };
  // Every case starts from its own record, so no change carries over to the next one. The check
  // does not stop the test, and the name in the message tells which cases failed.
  for (const Case& k : cases) {
    DecodedRecord r = supported(c);
    k.change(r);
    EXPECT_EQ(read_supported_dimension_value(c.table, r).has_value(), k.supported) << k.name;
  }
}

// This reader has its own rules for the line, the points and the style, so a record it refuses
// need not break a rule of the value reader, and the other way round.
TEST(DimensionRecords, TheGeometryNeedsAHorizontalUnitLineAndAWitnessPerPoint) {
  const Classes c = classes();
  struct Case {
    const char* name;
    std::function<void(DecodedRecord&)> change;
    bool read;
  };
  // (0.6, 0.8, 0) has length 1, since 0.36 + 0.64 = 1. Raising z to 1e-7 changes that length by
  // only about 5e-15, so the second case is refused for not being horizontal rather than for its
  // length. In the curve case the line keeps its fields and only its class tag changes.
  const Case cases[] = {
      {"a slanted unit direction",
       [](auto& r) { *r.objects[3].object.field("m_dirVec") = point(0.6, 0.8, 0); }, true},
      {"a direction rising by 1e-7",
       [](auto& r) { *r.objects[3].object.field("m_dirVec") = point(0.6, 0.8, 1e-7); }, false},
      {"not of unit length",
       [](auto& r) { *r.objects[3].object.field("m_dirVec") = point(2, 0, 0); }, false},
      {"three points for two witnesses",
       [](auto& r) {
         *root_of(r).field("m_refPnts") =
             av::List{{point(0, 0, 0), point(6, 0, 0), point(12, 0, 0)}};
       },
       false},
      {"the line another curve", [&](auto& r) { r.objects[3].object.tag = c.state; }, false},
      {"no style", [](auto& r) { *root_of(r).field("m_styleSymbolId") = av::Str{"x"}; }, false},
  };
  for (const Case& k : cases) {
    DecodedRecord r = supported(c);
    k.change(r);
    EXPECT_EQ(read_grid_dimension_record(c.table, r, 900, 300).has_value(), k.read) << k.name;
  }
}

// The category and the class reference are varied separately, so each is shown to be enough to
// refuse a header by itself.
TEST(DimensionRecords, AHeaderIsADimensionsByCategoryAndClassReference) {
  const Classes c = classes();
  // Builds a one-object record with the category first and the extra fields after it. The last
  // case relies on that order when it replaces the front field.
  auto header = [&](FieldList extra) {
    FieldList fields = {
        named("m_categroryId",
              av::Obj{object(
                  0, {named("m_id", av::Obj{object(0, {named("m_id64", av::Int{-2000260})})})})})};
    for (ObjectField& f : extra) fields.push_back(std::move(f));
    DecodedRecord r;
    r.objects.push_back({std::nullopt, object(c.header, std::move(fields))});
    r.children.emplace_back();
    r.pointer_targets.emplace_back();
    r.spans.emplace_back();
    return r;
  };
  // The class reference holds a class tag as a plain integer, so it has meaning only together with
  // the table that gave out the tag.
  auto class_ref = [](std::int64_t tag) {
    return named("m_classDef", av::Obj{object(0, {named("m_ref", av::Int{tag})})});
  };
  // The record is kept in a variable because the root passed beside it is a reference into that
  // same record.
  const DecodedRecord named_class = header({class_ref(c.dimension)});
  EXPECT_TRUE(is_dimension_header(c.table, named_class, named_class.objects[0].object));
  const DecodedRecord other_class = header({class_ref(c.line)});
  EXPECT_FALSE(is_dimension_header(c.table, other_class, other_class.objects[0].object));
  // Without a class reference, only a table without the dimension class says yes.
  const DecodedRecord bare = header({});
  // This table does contain `LinearDimString`, so the right category without a class reference is
  // not enough.
  EXPECT_FALSE(is_dimension_header(c.table, bare, bare.objects[0].object));
  // The class reference stays that of the dimension, so only the category can cause the refusal.
  DecodedRecord other_category = header({class_ref(c.dimension)});
  other_category.objects[0].object.fields.front() =
      named("m_categroryId",
            av::Obj{object(
                0, {named("m_id", av::Obj{object(0, {named("m_id64", av::Int{-2000510})})})})});
  EXPECT_FALSE(is_dimension_header(c.table, other_category, other_category.objects[0].object));
}

// Covers the check made before a record is deleted: the record has to fit the kind it is offered
// as, and a header also has to belong to the expected view.
TEST(DimensionDeletion, EachRecordIsCheckedToBeTheDimensionsOwn) {
  const Classes c = classes();
  // Unlike the header of the previous test, this one carries an owner view and no class reference,
  // and the check accepts it with the right category and view.
  auto header_of = [&](std::int64_t category, std::int64_t owner) {
    DecodedRecord r;
    r.objects.push_back(
        {std::nullopt,
         object(c.header,
                {named("m_categroryId",
                       av::Obj{object(
                           0, {named("m_id",
                                     av::Obj{object(0, {named("m_id64", av::Int{category})})})})}),
                 named("m_ownerViewId", id(owner))})});
    r.children.emplace_back();
    r.pointer_targets.emplace_back();
    r.spans.emplace_back();
    return r;
  };
  // An empty `refusal` means the record must be accepted; otherwise it is the exact error text.
  struct Case {
    const char* name;
    DecodedRecord record;
    const char* root_class;
    RecordKind kind;
    std::string refusal;
  };
  // The last two cases pass the same class name and kind and differ only in the record. The empty
  // one is reported as missing rather than as a wrong class, so that test has to come first.
  const Case cases[] = {
      {"its header", header_of(-2000260, 300), "ElementHeader", RecordKind::Header, ""},
      {"a header of another view", header_of(-2000260, 301), "ElementHeader", RecordKind::Header,
       "dimension header category or owner differs"},
      {"a header of another category", header_of(-2000510, 300), "ElementHeader",
       RecordKind::Header, "dimension header category or owner differs"},
      {"its dimension", supported(c), "LinearDimString", RecordKind::Element, ""},
      {"another class", supported(c), "SerializedDummy", RecordKind::Graphics,
       "unexpected dimension record class"},
      {"no record", DecodedRecord{}, "SerializedDummy", RecordKind::Graphics,
       "missing dimension record"},
  };
  for (const Case& k : cases) {
    // 300 is the view the dimension is expected in, which is why the header owned by 301 is
    // refused.
    const auto result =
        check_dimension_record_for_deletion(c.table, k.record, k.root_class, 300, k.kind);
    // Success is turned into an empty string, so a single comparison covers both outcomes and a
    // failure shows the actual error text.
    EXPECT_EQ(result ? std::string() : result.error(), k.refusal) << k.name;
    // The result holds a list only on success, so it may be looked into only here. For these
    // accepted records it must be empty.
    if (result) {
      EXPECT_TRUE(result->empty()) << k.name;
    }
  }
}

}  // namespace
}  // namespace quelmar
