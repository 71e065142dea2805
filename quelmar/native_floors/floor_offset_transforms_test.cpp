// The floor transforms on small hand-built records of a plain square floor
// (top 0, bottom -1, offset 0, one loop of four lines at the level): each
// part moves by d and nothing else changes, d = 0 rewrites the same values,
// and every departure from the plain extrusion is refused before a value
// is changed.

#include "quelmar/native_floors/floor_offset_transforms.hpp"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/native_floors/floor_profile.hpp"

namespace quelmar {
namespace {

using testing::named;

// The helpers return ArchiveValue and not the concrete kind, so their results can be mixed in one
// list and compared directly with a stored field.
ArchiveValue f64(double v) { return av::F64{v}; }
ArchiveValue list(std::vector<ArchiveValue> items) { return av::List{std::move(items)}; }
ArchiveValue pt(double x, double y, double z) { return list({f64(x), f64(y), f64(z)}); }
// An element id is nested twice, an m_id object inside an m_id field, and the helpers under test
// have to unwrap both levels. Inline objects carry tag 0.
ArchiveValue id_value(std::int64_t id) {
  return av::Obj{0, {named("m_id", av::Obj{0, {named("m_id", av::Int{id})}})}};
}
// x and y always span 0 to 10, so box(-1, 0) flattens to 0, 0, -1, 10, 10, 0 and a test can see
// that only the third and sixth numbers move.
ArchiveValue box(double zmin, double zmax) { return list({pt(0, 0, zmin), pt(10, 10, zmax)}); }

// Registers the class names that the transforms compare and keeps their tags for building objects.
// The field lists stay empty because the records are built by hand with named fields.
struct Schema {
  ClassTable table;
  std::uint16_t floor, cell_list, helper, loop, line, plane, steps, shape_edit, pattern, double_set,
      int_set, header, bbox, g_element, face, filling, unknown;
  Schema() {
    testing::TableBuilder b;
    floor = b.add("Floor", {});
    cell_list = b.add("CellList", {});
    helper = b.add("FloorExtrusionHelper", {});
    loop = b.add("CurveLoop", {});
    line = b.add("GLine", {});
    plane = b.add("Plane", {});
    steps = b.add("GeomStepList", {});
    shape_edit = b.add("SlabShapeEditGStep", {});
    pattern = b.add("CeilingAndFloorPatternHelper", {});
    double_set = b.add("ParamValueSetDouble", {});
    int_set = b.add("ParamValueSetInt", {});
    header = b.add("ElementHeader", {});
    bbox = b.add("BBoxHolder", {});
    g_element = b.add("GElement", {});
    face = b.add("Face", {});
    filling = b.add("GFilling", {});
    // Stands for any class outside the element pass's allow-list, so an object of it needs no
    // fields to be refused.
    unknown = b.add("RoomTag", {});
    table = b.build();
  }
};

// Objects stored under archive index position + 2, owning pointers linked
// to the positions they name, as the decoder lays a record out.
DecodedRecord linked(std::vector<Object> objects) {
  DecodedRecord r;
  for (std::size_t p = 0; p < objects.size(); ++p) {
    // Archive indexes start at 2, so the object at position 0 has index 2. The slot entry gives
    // the way back from index to position.
    r.objects.push_back(ObjectEntry{static_cast<std::uint32_t>(p + 2), std::move(objects[p])});
    set_slot(r.slots, static_cast<std::uint32_t>(p + 2), p);
  }
  // The side tables must be as long as the object list, since they are indexed by the same
  // position.
  r.children.resize(r.objects.size());
  r.pointer_targets.resize(r.objects.size());
  r.spans.resize(r.objects.size());
  // A std::function, because the walk calls itself to reach pointers inside lists and inline
  // objects, such as the curves of a loop.
  const std::function<void(const ArchiveValue&, PositionList&)> walk = [&](const ArchiveValue& v,
                                                                           PositionList& out) {
    // Index 0 is a null pointer and must be skipped, as subtracting 2 from it would wrap to a huge
    // position. Plain references are not followed, so a fill's link to its face adds no target.
    if (const auto* p = v.get_if<av::Ptr>(); p && p->index != 0) out.push_back(p->index - 2);
    if (const auto* l = v.get_if<av::List>())
      for (const ArchiveValue& item : l->items) walk(item, out);
    if (const auto* o = v.get_if<av::Obj>())
      for (const ObjectField& f : o->fields) walk(f.value, out);
  };
  for (std::size_t p = 0; p < r.objects.size(); ++p) {
    for (const ObjectField& f : r.objects[p].object.fields) walk(f.value, r.pointer_targets[p]);
    r.children[p] = r.pointer_targets[p];
  }
  return r;
}

// Takes the position the target will have in the object vector. Nothing checks it, so it must be
// kept in step with the order in which the objects are listed.
ArchiveValue ptr(std::size_t position, std::uint16_t tag) {
  return av::Ptr{static_cast<std::uint32_t>(position + 2), tag};
}

// The element part of the square floor; `change` alters its objects
// before they are linked.
DecodedRecord floor_element(const Schema& s,
                            const std::function<void(std::vector<Object>&)>& change = {}) {
  const auto param = [](std::int64_t id, ArchiveValue v) {
    return av::Obj{0, {named("m_paramId", id_value(id)), named("m_value", std::move(v))}};
  };
  // Each line runs from its origin along its direction for parameters 0 to 10. The four calls
  // below therefore join corner to corner, (0,0), (10,0), (10,10), (0,10) and back, which closes
  // the loop.
  const auto gline = [&](double x, double y, double dx, double dy) {
    return Object{s.line,
                  {named("m_origin", pt(x, y, 0)), named("m_dirVec", pt(dx, dy, 0)),
                   named("m_endParams", list({f64(0), f64(10)}))}};
  };
  // The positions are fixed by this order: 0 floor, 1 and 2 parameter sets, 3 cell list, 4 helper,
  // 5 loop, 6 to 9 lines, 10 steps, 11 shape edit, 12 pattern, 13 to 15 planes. Pointers and tests
  // use these numbers, so a new object belongs at the end.
  std::vector<Object> o{
      Object{
          s.floor,
          {named("m_bottom", f64(-1)), named("m_top", f64(0)), named("m_locked", av::Bool{false}),
           named("m_famId", id_value(-1)), named("m_constrInfo", list({})),
           named("m_floorAttributesId", id_value(300)), named("m_assocLevelId", id_value(311)),
           named("m_pParamValueSetDouble", ptr(1, s.double_set)),
           named("m_pParamValueSetInt", ptr(2, s.int_set)),
           named("m_cellList", ptr(3, s.cell_list)), named("m_geomSteps", ptr(10, s.steps))}},
      Object{s.double_set,
             {named("m_paramSet", list({param(kFloorHeightAboveLevelParam, f64(0))}))}},
      Object{s.int_set, {named("m_paramSet", list({param(-1001954, av::Int{0})}))}},
      Object{s.cell_list, {named("m_cells", list({ptr(4, s.helper)}))}},
      Object{s.helper,
             {named("m_complete", av::Bool{true}), named("m_sketchId", id_value(400)),
              named("m_pCurveLoops", list({ptr(5, s.loop)}))}},
      Object{s.loop,
             {named("m_open", av::Bool{false}),
              named("m_curves",
                    list({ptr(6, s.line), ptr(7, s.line), ptr(8, s.line), ptr(9, s.line)}))}},
      gline(0, 0, 1, 0),
      gline(10, 0, 0, 1),
      gline(10, 10, -1, 0),
      gline(0, 10, 0, -1),
      Object{s.steps,
             {named("m_bRepAdjustGList", list({})), named("m_bRepCutOutGList", list({})),
              named("m_bRepPostCutOutGList", list({})), named("m_bRepTweakGList", list({}))}},
      Object{s.shape_edit, {named("m_dormant", av::Bool{true})}},
      Object{s.pattern,
             {named("m_PatternPositionMap", list({})), named("m_substituteFaceMap", list({}))}},
      Object{s.plane, {named("m_origin", pt(0, 0, 0))}},
      Object{s.plane, {named("m_origin", pt(0, 0, -1))}},
      Object{s.plane, {named("m_origin", pt(5, 5, 0))}},
  };
  if (change) change(o);
  return linked(std::move(o));
}

// The object at p must have an m_origin field, because the lookup is dereferenced unchecked.
std::optional<double> z_of(const DecodedRecord& r, std::size_t p) {
  const auto xyz = r.objects[p].object.field("m_origin")->finite_xyz();
  return xyz ? std::optional<double>((*xyz)[2]) : std::nullopt;
}

TEST(FloorElementShift, MovesElevationsOffsetAndPlanes) {
  const Schema s;
  DecodedRecord r = floor_element(s);
  // Shows that the hand-built record reads as a floor profile at all, so a failure further down
  // points to the shift and not to the fixture.
  ASSERT_TRUE(read_floor_profile_fields(s.table, r, 7).has_value());
  // Offset and move are separate arguments. The stored offset is 0, so both are 0.5 here, while
  // the later call with d = 0 must repeat 0.5, since the offset is overwritten whatever d is.
  auto changed = shift_floor_element(s.table, r, 7, 0.5, 0.5);
  ASSERT_TRUE(changed) << changed.error();
  // The root, the double parameter set and the three planes, in the order the transform reaches
  // them.
  EXPECT_EQ(*changed, (std::vector<std::uint64_t>{0, 1, 13, 14, 15}));
  EXPECT_EQ(*r.objects[0].object.field("m_top"), f64(0.5));
  EXPECT_EQ(*r.objects[0].object.field("m_bottom"), f64(-0.5));
  EXPECT_EQ(
      number_of(parameter_value_in_set(r, "m_pParamValueSetDouble", kFloorHeightAboveLevelParam)),
      0.5);
  // The top plane goes from 0 to 0.5 and the bottom plane from -1 to -0.5, so the thickness of 1
  // is kept.
  EXPECT_EQ(z_of(r, 13), 0.5);
  EXPECT_EQ(z_of(r, 14), -0.5);
  // The lines stay at the level: the profile now reads at top - offset.
  const auto moved = read_floor_profile_fields(s.table, r, 7);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->loops.front().size(), 4u);
  // d = 0 is the check of a written floor: the same lists, no value moved.
  auto again = shift_floor_element(s.table, r, 7, 0.5, 0);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *changed);
  EXPECT_EQ(*r.objects[0].object.field("m_top"), f64(0.5));
}

// Each case makes one change to the plain floor, so the expected text shows which check caught it.
TEST(FloorElementShift, RefusesWhatIsNotAPlainFloor) {
  const Schema s;
  struct Case {
    const char* what;
    std::function<void(std::vector<Object>&)> change;
    const char* text;
  };
  // Replaces a field that already exists. Fields the plain floor lacks, such as the design option,
  // have to be appended instead, as there would be nothing to assign to.
  const auto set = [](Object& o, const char* name, ArchiveValue v) {
    *o.field(name) = std::move(v);
  };
  constexpr const char* kContext =
      "floor is constrained, structural or belongs to a separate design context";
  constexpr const char* kHistory =
      "floor has resolved cutouts, shape editing, or a customized material pattern";
  // The order matters: the first nine cases are refused before any edit, and the check in the loop
  // below relies on that number. A new case of that kind goes among them and the number must grow
  // with it.
  const Case cases[] = {
      {"pinned", [&](auto& o) { set(o[0], "m_locked", av::Bool{true}); }, kContext},
      {"in-place family", [&](auto& o) { set(o[0], "m_famId", id_value(55)); }, kContext},
      {"constrained", [&](auto& o) { set(o[0], "m_constrInfo", list({av::Int{1}})); }, kContext},
      {"design option",
       [&](auto& o) { o[0].fields.push_back(named("m_designOptionId", id_value(900))); }, kContext},
      {"demolished",
       [&](auto& o) { o[0].fields.push_back(named("m_demolishedPhaseId", id_value(901))); },
       kContext},
      {"structural",
       [&](auto& o) {
         set(o[2], "m_paramSet",
             list({av::Obj{
                 0, {named("m_paramId", id_value(-1001954)), named("m_value", av::Int{1})}}}));
       },
       kContext},
      {"cut out", [&](auto& o) { set(o[10], "m_bRepCutOutGList", list({av::Int{1}})); }, kHistory},
      {"shape edited", [&](auto& o) { set(o[11], "m_dormant", av::Bool{false}); }, kHistory},
      {"moved pattern", [&](auto& o) { set(o[12], "m_PatternPositionMap", list({av::Int{1}})); },
       kHistory},
      {"another class",
       [&](auto& o) {
         // Appended at position 16, behind the planes, so the object loop has already shifted
         // positions 13 to 15 when it refuses this one.
         o.push_back(Object{s.unknown, {}});
       },
       "unsupported native floor element contents"},
      {"a plane outside the slab", [&](auto& o) { set(o[15], "m_origin", pt(0, 0, 2)); },
       "unexpected embedded floor reference elevation"},
      {"no bottom plane", [&](auto& o) { set(o[14], "m_origin", pt(0, 0, -0.5)); },
       "unexpected native floor reference surface count"},
      {"two offsets",
       [&](auto& o) {
         set(o[1], "m_paramSet",
             list({av::Obj{0,
                           {named("m_paramId", id_value(kFloorHeightAboveLevelParam)),
                            named("m_value", f64(0))}},
                   av::Obj{0,
                           {named("m_paramId", id_value(kFloorHeightAboveLevelParam)),
                            named("m_value", f64(0))}}}));
       },
       "ambiguous native floor offset layout"},
      {"an open loop", [&](auto& o) { set(o[5], "m_open", av::Bool{true}); },
       "floor profile is incompatible"},
  };
  for (const Case& c : cases) {
    DecodedRecord r = floor_element(s, c.change);
    // The same call for each case: a floor without the change would move by 1 and succeed.
    auto changed = shift_floor_element(s.table, r, 7, 1.0, 1.0);
    ASSERT_FALSE(changed) << c.what;
    EXPECT_EQ(changed.error(), c.text) << c.what;
    // The shape checks come first: a floor refused for its shape is left as
    // it was read (the later checks refuse a record already changed, which
    // the commit then drops).
    if (&c - cases < 9) {
      // m_top is the first value the transform writes, so finding it still at 0 shows that no edit
      // was reached.
      EXPECT_EQ(*r.objects[0].object.field("m_top"), f64(0)) << c.what;
    }
  }
}

// The graphics of the square: the root's boxes, six planes and one fill on
// a sloped face (its x axis rises by 0.6 a foot).
DecodedRecord floor_graphics(const Schema& s, std::size_t planes, double box_top = 0) {
  // Positions are 0 root, 1 face, 2 its sloped plane and 3 the fill, whose reference 3 is the
  // archive index of the face at position 1. box_top alters only m_bBox, so one box can disagree
  // with the profile while the other still fits.
  std::vector<Object> o{
      Object{s.g_element, {named("m_bBox", box(-1, box_top)), named("m_tightbBox", box(-1, 0))}},
      Object{s.face, {named("m_pSurf", ptr(2, s.plane))}},
      Object{s.plane,
             {named("m_origin", pt(0, 0, 0)), named("m_xVec", pt(0.8, 0, 0.6)),
              named("m_yVec", pt(0, 1, 0))}},
      Object{s.filling,
             {named("m_patternId", id_value(-1)), named("m_data", av::Null{}),
              named("m_pGFace", av::Ref{3}),
              named("m_placer", av::Obj{0, {named("m_origin", list({f64(1), f64(2)}))}})}},
  };
  // Counts from 1 because the sloped plane is the first one, so planes = 6 adds five more behind
  // the fill.
  for (std::size_t k = 1; k < planes; ++k)
    o.push_back(Object{s.plane, {named("m_origin", pt(0, 0, -1))}});
  return linked(std::move(o));
}

TEST(FloorGraphicsShift, MovesBoxesPlanesAndFillsOfThePlainExtrusion) {
  const Schema s;
  DecodedRecord r = floor_graphics(s, 6);
  // Four edges plus top and bottom call for the six planes built above.
  auto changed = shift_floor_graphics(s.table, r, -1, 0, 4, 2.0);
  ASSERT_TRUE(changed) << changed.error();
  // Both ends of the box from -1 to 0 rise by 2, while x and y keep their values.
  EXPECT_EQ(r.objects[0].object.field("m_bBox")->collect_numbers(),
            (std::vector<double>{0, 0, 1, 10, 10, 2}));
  EXPECT_EQ(z_of(r, 2), 2.0);
  // The x axis rises by 0.6, so u goes from 1 to -0.2. The y axis is level and v stays 2.
  EXPECT_EQ(r.objects[3]
                .object.field("m_placer")
                ->get_if<av::Obj>()
                ->field("m_origin")
                ->collect_numbers(),
            (std::vector<double>{1 - 0.6 * 2.0, 2}));
  EXPECT_EQ(changed->front(), 0u);

  struct Case {
    const char* what;
    DecodedRecord record;
    const char* text;
  };
  // The first record fails only at the final count, 7 planes against 4 + 2. The second fails at
  // its first box, whose top of 0.001 exceeds the tolerance of 1e-6.
  Case cases[] = {
      {"a seventh plane (a slope arrow)", floor_graphics(s, 7),
       "floor graphics does not match its plain extrusion"},
      {"a box off its profile", floor_graphics(s, 6, 0.001),
       "floor bounds disagree with its driving profile"},
  };
  // The loop variable is not const because the transform edits the record it is given, even one it
  // goes on to refuse.
  for (Case& c : cases) {
    auto refused = shift_floor_graphics(s.table, c.record, -1, 0, 4, 2.0);
    ASSERT_FALSE(refused) << c.what;
    EXPECT_EQ(refused.error(), c.text) << c.what;
  }
}

TEST(FloorHeaderShift, MovesTheOutlineOfAFloorOnly) {
  const Schema s;
  // The smallest header the transform accepts: a root with a category and a pointer to the box
  // object at position 1.
  const auto header = [&](std::int64_t category) {
    return linked(
        {Object{s.header,
                {named("m_categroryId", id_value(category)), named("m_pBBox", ptr(1, s.bbox))}},
         Object{s.bbox, {named("m_minmax", box(-1, 0))}}});
  };
  DecodedRecord floor = header(kFloorsCategory);
  auto changed = shift_floor_header(floor, -1, 0, -0.25);
  ASSERT_TRUE(changed) << changed.error();
  // Only the box object is reported, since the header root holds just the pointer to it.
  EXPECT_EQ(*changed, std::vector<std::uint64_t>{1});
  EXPECT_EQ(floor.objects[1].object.field("m_minmax")->collect_numbers(),
            (std::vector<double>{0, 0, -1.25, 10, 10, -0.25}));
  // Its box fits the profile, so the category alone causes the refusal.
  DecodedRecord wall = header(-2000011);
  EXPECT_EQ(shift_floor_header(wall, -1, 0, 1).error(), "floor header category does not match");
}

}  // namespace
}  // namespace quelmar
