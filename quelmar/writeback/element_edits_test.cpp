// The element edit operations on hand-built records: type change, parameter
// values with their guard, deletion checks, instance moves, copies and the
// authored-body check of the commit wrappers.

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"
#include "quelmar/writeback/copy_edit.hpp"
#include "quelmar/writeback/delete_edit.hpp"
#include "quelmar/writeback/instance_move_edit.hpp"
#include "quelmar/writeback/parameter_edit.hpp"
#include "quelmar/writeback/rename_edit.hpp"
#include "quelmar/writeback/type_change_edit.hpp"

namespace quelmar {
namespace {

using testing::named;

ArchiveValue list(std::vector<ArchiveValue> items) { return av::List{std::move(items)}; }
ArchiveValue f64(double v) { return av::F64{v}; }
ArchiveValue pt(double x, double y, double z) { return list({f64(x), f64(y), f64(z)}); }
// Stored as a list of two points, minimum first. `box_in` relies on this order when it reads the
// six numbers back.
ArchiveValue box(const Box3& b) {
  return list({pt(b.min[0], b.min[1], b.min[2]), pt(b.max[0], b.max[1], b.max[2])});
}
ArchiveValue obj(FieldList fields) { return av::Obj{0, std::move(fields)}; }
// An id sits two levels deep: an object whose m_id is again an object whose m_id holds the
// integer. The tests read it back with `element_id_of_value`, so both levels are needed.
ArchiveValue id_value(std::int64_t id) {
  return obj({named("m_id", obj({named("m_id", av::Int{id})}))});
}

// Flattens the value and accepts exactly six numbers. A missing field or another shape gives no
// box, so the calling test stops at its ASSERT instead of comparing leftovers.
std::optional<Box3> box_in(const ArchiveValue* v) {
  if (!v) return std::nullopt;
  const auto n = v->collect_numbers();
  if (n.size() != 6) return std::nullopt;
  return Box3{{n[0], n[1], n[2]}, {n[3], n[4], n[5]}};
}

// Copies the point into an optional Point3, so that a test can compare a field with a literal
// point in one expression; a point that cannot be read compares unequal.
std::optional<Point3> point_in(const ArchiveValue* v) {
  auto p = read_point_value(v);
  return p ? std::optional<Point3>(*p) : std::nullopt;
}

// The first object passed in becomes object 0, which the tests use as the root. Links between
// objects are not derived from the pointer values: a caller has to fill pointer_targets itself.
DecodedRecord record_of(std::vector<Object> objects) {
  DecodedRecord r;
  for (auto& o : objects) r.objects.push_back(ObjectEntry{std::nullopt, std::move(o)});
  // These tables run parallel to the objects and are indexed by the same position, so each needs
  // an entry per object, even an empty one, before a test writes pointer_targets[0].
  r.children.resize(r.objects.size());
  r.pointer_targets.resize(r.objects.size());
  r.spans.resize(r.objects.size());
  return r;
}

// Success becomes the empty string, so a table of cases can list accepted and refused inputs in
// one column, with "" for accepted.
std::string refusal(const NumbersOrRefusal& c) { return c ? std::string() : c.error(); }

// The classes of a small project: a chair, its type, a door, walls and their
// types, roofs and floors, the graphics classes.
struct Schema {
  ClassTable table;
  std::uint16_t instance, symbol, symbol_info, info, g_element, g_instance, g_other, header, bbox,
      vwall, swall, wall_type, cutout, roof, floor, direct_shape, cell_list, bounding_cell,
      other_cell, int_set;
  // The class numbers returned by `add` are kept as members because the records carry numbers, not
  // names. A record must therefore be checked against the table of the same Schema that tagged it.
  Schema() {
    testing::TableBuilder b;
    instance = b.add("FamilyInstance", {});
    symbol = b.add("FamilySymbol", {});
    symbol_info = b.add("SymbolInfo", {});
    info = b.add("InstanceInfo", {});
    g_element = b.add("GElement", {});
    g_instance = b.add("GInstance", {});
    g_other = b.add("GPolyMesh", {});
    header = b.add("ElementHeader", {});
    bbox = b.add("BBoxHolder", {});
    vwall = b.add("VWall", {});
    // The one class here with a parent. Records tagged swall count as walls through this link,
    // while BasicWallType has "Wall" in its name but no such parent.
    swall = b.add("SWall", {}, vwall);
    wall_type = b.add("BasicWallType", {});
    cutout = b.add("WallCutoutGStep", {});
    roof = b.add("Roof", {});
    floor = b.add("Floor", {});
    direct_shape = b.add("DirectShape", {});
    cell_list = b.add("CellList", {});
    bounding_cell = b.add("AnalyticalSpaceBoundingCell", {});
    other_cell = b.add("AnalyticalElementParametersCell", {});
    int_set = b.add("ParamValueSetInt", {});
    table = b.build();
  }
};

// Cuts the nine row-major numbers into three rows, so entries 3, 4 and 5 form the second row.
// Returning a field list rather than an object lets callers append further fields, such as the
// symbol id, beside the transform.
FieldList trf(const std::array<double, 9>& m, const Point3& o) {
  std::vector<ArchiveValue> rows;
  for (int r = 0; r < 3; ++r) rows.push_back(pt(m[r * 3], m[r * 3 + 1], m[r * 3 + 2]));
  return {named("m_Trf", obj({named("m_3x3", list(rows)), named("m_or", pt(o[0], o[1], o[2]))}))};
}

// The three records of a free-standing chair at `origin`, turned by `m`.
struct Chair {
  DecodedRecord element, graphics, header;
  // The placement is written into both the element and the graphics record, and the world box into
  // graphics and header. The copies start out equal, since an instance move is refused when the
  // two placements differ.
  Chair(const Schema& s, const std::array<double, 9>& m, const Point3& origin, const Box3& world,
        std::int64_t category = -2000080 /* OST_Furniture */) {
    auto info_fields = trf(m, origin);
    info_fields.push_back(named("m_symbolId", id_value(500)));
    // m_RefDir takes entries 0, 3 and 6, the first column of the matrix, which is where the local
    // x axis ends up. With `kTurn90` that is {0, 1, 0}.
    element = record_of(
        {Object{s.instance,
                {named("m_instOrigin", pt(origin[0], origin[1], origin[2])),
                 named("m_RefDir", pt(m[0], m[3], m[6])), named("m_masterSymbolId", id_value(500)),
                 named("m_pInstanceInfo", av::Ptr{3, s.info})}},
         Object{s.info, info_fields}});
    // Links the root to the instance info at index 1. The number inside the pointer value is not
    // an object index, so this entry is what resolves it.
    element.pointer_targets[0] = {1};
    auto g_info = trf(m, origin);
    g_info.push_back(named("m_symbolId", id_value(500)));
    graphics = record_of(
        {Object{s.g_element, {named("m_bBox", box(world)), named("m_tightbBox", box(world))}},
         Object{s.info, g_info}, Object{s.g_instance, {}}});
    header = record_of(
        {Object{s.header,
                {named("m_categroryId", id_value(category)), named("m_familyId", id_value(-1)),
                 named("m_pBBox", av::Ptr{3, s.bbox})}},
         Object{s.bbox, {named("m_minmax", box(world))}}});
    header.pointer_targets[0] = {1};
  }
};

// A quarter turn about the z axis: {1, 0, 0} goes to {0, 1, 0} and {0, 1, 0} goes to {-1, 0, 0},
// so the x and y extents of a box change places.
constexpr std::array<double, 9> kTurn90 = {0, -1, 0, 1, 0, 0, 0, 0, 1};

struct TypeRecords {
  DecodedRecord element, graphics;
};
// Without a tight box the field is left out altogether, not stored empty; that is how a test
// reaches the fallback to the graphics box.
TypeRecords chair_type(const Schema& s, const Box3& b, std::optional<Box3> tight) {
  TypeRecords t;
  t.element = record_of({Object{s.symbol, {named("m_symbolInfo", av::Ptr{3, s.symbol_info})}},
                         Object{s.symbol_info, {named("m_name", av::Str{"Chair B"})}}});
  // This link marks the type as a family type. The "system type" case clears it, leaving the
  // symbol info in the record but out of the root's reach.
  t.element.pointer_targets[0] = {1};
  FieldList g{named("m_bBox", box(b))};
  if (tight) g.push_back(named("m_tightbBox", box(*tight)));
  t.graphics = record_of({Object{s.g_element, std::move(g)}});
  return t;
}

// Runs the edits in the commit's order: probes, element, graphics, header.
NumbersOrRefusal run_in_commit_order(const ClassTable& table, std::vector<RecordEdit>& edits,
                                     std::map<std::uint8_t, DecodedRecord*> records) {
  // The outer loop runs over kinds, so the order of the edits in the vector does not matter: move
  // edits arrive as 0, 1, 2 and still run as 1, 2, 0.
  for (const std::uint8_t kind : {3, 4, 1, 2, 0}) {
    for (RecordEdit& e : edits) {
      if (e.record_kind != kind) continue;
      // `at` throws when an edit has a kind for which the test supplied no record, so a forgotten
      // record fails the test instead of being skipped.
      auto r = e.edit_fn(table, *records.at(kind));
      // The first refusal ends the run and later edits are not called, but records already edited
      // stay changed. Tests must not reuse them afterwards.
      if (!r) return r;
    }
  }
  // The object numbers reported by the single edits are dropped here; tests that care about them
  // call the edit directly.
  return std::vector<std::uint64_t>{};
}

TEST(TypeChange, FiveEditsInOrderUnderOneLabel) {
  const auto edits = change_type_record_edit(7, 500);
  ASSERT_EQ(edits.size(), 5u);
  const std::uint8_t kinds[] = {3, 4, 1, 2, 0};
  // The two probes address the type, 500, and the other three the element, 7. Swapping these would
  // read the box from the instance and write into the type.
  const std::uint64_t targets[] = {500, 500, 7, 7, 7};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(edits[i].label, "change element 7 to type 500");
    EXPECT_EQ(edits[i].record_kind, kinds[i]);
    EXPECT_EQ(edits[i].element_id, targets[i]);
    EXPECT_FALSE(edits[i].deletes_record);
  }
}

TEST(TypeChange, TurnedInstanceGetsTheTypeBoxWithSwappedExtents) {
  const Schema s;
  Chair chair(s, kTurn90, {10, 20, 0}, Box3{{9, 18, 0}, {11, 22, 1}});
  // Type box 4 wide (x) and 2 deep (y); no tight box, so both instance boxes
  // take the graphics box.
  TypeRecords type = chair_type(s, Box3{{-2, -1, 0}, {2, 1, 3}}, std::nullopt);
  // The chair was built with type 500, so 501 lets the id checks at the end tell a written id from
  // one left alone.
  auto edits = change_type_record_edit(7, 501);
  ASSERT_EQ(refusal(run_in_commit_order(s.table, edits,
                                        {{3, &type.element},
                                         {4, &type.graphics},
                                         {1, &chair.element},
                                         {2, &chair.graphics},
                                         {0, &chair.header}})),
            "");
  // The turn makes the type box 2 wide and 4 deep, from {-1, -2, 0} to {1, 2, 3}; adding the
  // origin {10, 20, 0} gives this box. The old box has the same plan but height 1, so the 3 shows
  // that the type box was used.
  const Box3 expected{{9, 18, 0}, {11, 22, 3}};
  for (const ArchiveValue* v : {chair.graphics.objects[0].object.field("m_bBox"),
                                chair.graphics.objects[0].object.field("m_tightbBox"),
                                chair.header.objects[1].object.field("m_minmax")}) {
    const auto got = box_in(v);
    ASSERT_TRUE(got);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(got->min[i], expected.min[i], 1e-12);
      EXPECT_NEAR(got->max[i], expected.max[i], 1e-12);
    }
  }
  // The type id is held in three places: the instance info, the root's master symbol and the
  // graphics info. All of them must change together, or the records would name different types.
  EXPECT_EQ(element_id_of_value(*chair.element.objects[1].object.field("m_symbolId")), 501);
  EXPECT_EQ(element_id_of_value(*chair.element.objects[0].object.field("m_masterSymbolId")), 501);
  EXPECT_EQ(element_id_of_value(*chair.graphics.objects[1].object.field("m_symbolId")), 501);
}

TEST(TypeChange, Refusals) {
  const Schema s;
  const Box3 world{{-1, -1, 0}, {1, 1, 1}};
  struct Case {
    const char* what;
    std::function<void(Chair&, TypeRecords&)> damage;
    std::string refusal;
  };
  // Each case damages one thing in otherwise valid records, so the expected text can be traced to
  // that change.
  const std::vector<Case> cases = {
      {"system type", [](Chair&, TypeRecords& t) { t.element.pointer_targets[0].clear(); },
       "the new type is not a family type"},
      {"type graphics without a box",
       [](Chair&, TypeRecords& t) { t.graphics.objects[0].object.fields.clear(); },
       "the new type has no graphics box"},
      // A type graphics record that decodes to no object at all.
      {"type graphics without objects",
       [](Chair&, TypeRecords& t) { t.graphics = DecodedRecord{}; },
       "the new type has no graphics box"},
      {"hosted instance",
       [](Chair& c, TypeRecords&) {
         // The undamaged chair has no m_hostId field at all; a host id of 99 is enough to make it
         // a hosted instance.
         c.element.objects[0].object.fields.push_back(named("m_hostId", id_value(99)));
       },
       "hosted or line-based instance: moving it needs Revit"},
      {"graphics of its own",
       [&s](Chair& c, TypeRecords&) {
         c.graphics.objects.push_back({std::nullopt, Object{s.g_other, {}}});
       },
       "instance graphics hold geometry of their own: changing the type needs Revit"},
      {"host-system category",
       [&s, &world](Chair& c, TypeRecords&) {
         // The category is stored only in the header record, whose edit runs last. This refusal
         // therefore arrives after the element and graphics edits have already succeeded.
         c = Chair(s, kIdentityMatrix, {0, 0, 0}, world, -2000120);
       },
       "instances of this category belong to their host system"},
  };
  for (const Case& c : cases) {
    // Built anew for every case, because the edits write into the records and a refused run can
    // leave them partly changed.
    Chair chair(s, kIdentityMatrix, {0, 0, 0}, world);
    TypeRecords type = chair_type(s, world, world);
    c.damage(chair, type);
    auto edits = change_type_record_edit(7, 501);
    EXPECT_EQ(refusal(run_in_commit_order(s.table, edits,
                                          {{3, &type.element},
                                           {4, &type.graphics},
                                           {1, &chair.element},
                                           {2, &chair.graphics},
                                           {0, &chair.header}})),
              c.refusal)
        << c.what;
  }
  EXPECT_EQ(std::string(
                std::string_view(
                    "instance graphics hold geometry of their own: changing the type needs Revit"))
                .size(),
            75u);
}

TEST(ParameterEdit, LabelsShowTheValueInItsDebugForm) {
  EXPECT_EQ(parameter_record_edit(std::string("a \"b\"\\"), 12, -1001203).label,
            "element 12 parameter -1001203 = Text(\"a \\\"b\\\"\\\\\")");
  EXPECT_EQ(parameter_record_edit(std::int64_t{5}, 12, 7).label, "element 12 parameter 7 = Int(5)");
  // A whole double prints without a decimal point, so only the type word tells Double(3) from an
  // integer 3.
  EXPECT_EQ(parameter_record_edit(3.0, 12, 7).label, "element 12 parameter 7 = Double(3)");
  EXPECT_EQ(parameter_record_edit(0.25, 12, 7).label, "element 12 parameter 7 = Double(0.25)");
  // The guarded builder must give the same label as the plain one and address the element record,
  // kind 1.
  const RecordEdit guarded = set_param_record_edit({0.25, 12, 7});
  EXPECT_EQ(guarded.label, "element 12 parameter 7 = Double(0.25)");
  EXPECT_EQ(guarded.record_kind, 1);
}

TEST(ParameterEdit, MarkAndFamilyTextParameters) {
  const Schema s;
  // The Mark in the second object wins over the parameter set of the root.
  DecodedRecord door =
      record_of({Object{s.instance, {named("m_pParamValueSetAString", av::Null{})}},
                 Object{s.info, {named("m_doorNumber", av::Str{"D1"})}}});
  // The returned number is the index of the object that was changed. It is 1 here, not 0, which
  // shows that the Mark was found outside the root.
  ASSERT_EQ(parameter_edit(s.table, door, {std::string("D2"), 7, kAllModelMarkParam}),
            (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(*door.objects[1].object.field("m_doorNumber"), ArchiveValue(av::Str{"D2"}));

  // The expression decides whether a family parameter may be written: Null stands for a plain
  // value, a text for a formula that would compute the value.
  const auto family_item = [](std::int64_t id, ArchiveValue expression) {
    return obj({named("m_paramId", id_value(id)), named("m_oExpression", std::move(expression)),
                named("m_str", av::Str{"old"})});
  };
  const auto with_params = [&](ArchiveValue item) {
    auto r = record_of({Object{s.instance, {named("m_pParams", av::Ptr{3, s.info})}},
                        Object{s.info, {named("m_params", list({std::move(item)}))}}});
    r.pointer_targets[0] = {1};
    return r;
  };
  DecodedRecord plain = with_params(family_item(-42, av::Null{}));
  ASSERT_EQ(parameter_edit(s.table, plain, {std::string("new"), 7, -42}),
            (std::vector<std::uint64_t>{1}));
  // Same id, same new text and same old value as the plain record; only the expression differs, so
  // it alone causes the refusal.
  DecodedRecord formula = with_params(family_item(-42, av::Str{"a+b"}));
  EXPECT_EQ(refusal(parameter_edit(s.table, formula, {std::string("new"), 7, -42})),
            "the value comes from a formula in the family");
}

TEST(ParameterEdit, GuardRefusesCoordinatedGeometryAndNonFiniteValues) {
  const Schema s;
  // Tagged with the class derived from VWall, not with VWall itself, so the wall rule has to
  // follow the lineage.
  DecodedRecord wall = record_of({Object{s.swall, {}}});
  EXPECT_EQ(refusal(parameter_edit_guard(s.table, wall, {1.0, 7, -1001108})),
            "parameter -1001108 requires a coordinated wall geometry edit");
  DecodedRecord roof = record_of({Object{s.roof, {}}});
  EXPECT_EQ(refusal(parameter_edit_guard(s.table, roof, {0.5, 7, -1006016})),
            "parameter -1006016 requires a coordinated Roof geometry edit");
  // Only the wall text is ruled out. The record holds no parameter fields, so this check leaves
  // open whether the write succeeds or is refused for another reason.
  DecodedRecord door = record_of({Object{s.instance, {}}});
  EXPECT_NE(refusal(parameter_edit_guard(s.table, door, {1.0, 7, -1001108})),
            "parameter -1001108 requires a coordinated wall geometry edit")
      << "the wall parameters pass on anything that is not a wall";
  // NaN needs a case of its own: it compares false with every bound, so a plain range comparison
  // can miss it while catching infinity.
  for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    DecodedRecord any = record_of({Object{s.instance, {}}});
    EXPECT_EQ(refusal(parameter_edit_guard(s.table, any, {bad, 7, -5})),
              "a parameter value must be a finite number");
  }
}

// A floor or roof as Revit stores its Room Bounding: the root's flag, an
// integer parameter set, and the cell list whose cells are (in this order)
// a parameters cell and the space-bounding cells. Each field can be left
// out or changed to show what the reader refuses.
struct BoundingFloor {
  std::uint16_t root_class = 0;
  // A value of nullopt leaves the field out of the root, which is a different case from a flag
  // stored as false.
  std::optional<ArchiveValue> room = ArchiveValue(av::Bool{true});
  std::vector<ArchiveValue> cells = {av::Bool{true}};  // m_isSpaceBounding per bounding cell
  // An id of -1 means the element belongs to no family; the in-place roof case puts 4242 here and
  // is refused.
  ArchiveValue fam = id_value(-1);
  ArchiveValue moribund = av::Bool{false};
  // Adds the Room Bounding parameter to the integer set as well, a further copy of the value
  // beside the root flag and the cell flag.
  bool int_set_has_room_bounding = false;

  // Lays the objects out at fixed positions: 0 root, 1 integer set, 2 cell list, 3 parameters
  // cell, and the bounding cells from 4 on. The expected indices in the tests, such as {0, 4},
  // depend on this order.
  DecodedRecord build(const Schema& s) const {
    FieldList root{named("m_famId", fam), named("m_moribund", moribund),
                   named("m_pParamValueSetInt", av::Ptr{3, s.int_set}),
                   named("m_cellList", av::Ptr{4, s.cell_list})};
    if (room) root.push_back(named("m_roomBounding", *room));
    // The set always holds one entry for another parameter, so the reader has to look at the ids
    // and cannot judge by whether the set is empty.
    std::vector<ArchiveValue> set_entries{
        obj({named("m_paramId", id_value(-1001954)), named("m_value", av::Int{0})})};
    if (int_set_has_room_bounding)
      set_entries.push_back(obj(
          {named("m_paramId", id_value(kWallRoomBoundingParam)), named("m_value", av::Int{1})}));
    std::vector<ArchiveValue> cell_ptrs{av::Ptr{5, s.other_cell}};
    std::vector<Object> objects{Object{root_class, root},
                                Object{s.int_set, {named("m_paramSet", list(set_entries))}},
                                Object{s.cell_list, {}}, Object{s.other_cell, {}}};
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // Pointer numbers run two ahead of the object index: the first bounding cell is pointer 6
      // and object 4. Both must grow together as cells are added.
      cell_ptrs.push_back(av::Ptr{static_cast<std::uint32_t>(6 + i), s.bounding_cell});
      objects.push_back(Object{s.bounding_cell, {named("m_isSpaceBounding", cells[i])}});
    }
    // Filled in only now because the list of cell pointers is complete after the loop, and it must
    // happen before the objects are moved into the record.
    objects[2].fields.push_back(named("m_cells", list(cell_ptrs)));
    DecodedRecord r = record_of(std::move(objects));
    r.pointer_targets[0] = {1, 2};
    // The cell list at object 2 reaches the parameters cell and then each bounding cell: with one
    // bounding cell the targets are 3 and 4, with none only 3.
    for (std::uint64_t c = 0; c < 1 + cells.size(); ++c) r.pointer_targets[2].push_back(3 + c);
    return r;
  }
};

TEST(ParameterEdit, RoomBoundingOfFloorsAndRoofsGoesToItsTwoFlags) {
  const Schema s;
  const ParameterWrite clear{std::int64_t{0}, 7, kWallRoomBoundingParam};
  for (const std::uint16_t root_class : {s.floor, s.roof}) {
    DecodedRecord floor = BoundingFloor{root_class}.build(s);
    // The state pairs the flag's value with the index of the bounding cell: object 4, right after
    // the parameters cell at 3.
    ASSERT_EQ(read_room_bounding(s.table, floor), (RoomBoundingState{true, 4}));
    // The cell is the one the cell list names, not the first object that
    // has the field: the parameters cell before it is left alone.
    ASSERT_EQ(parameter_edit_guard(s.table, floor, clear), (std::vector<std::uint64_t>{0, 4}));
    EXPECT_EQ(*floor.objects[0].object.field("m_roomBounding"), ArchiveValue(av::Bool{false}));
    EXPECT_EQ(*floor.objects[4].object.field("m_isSpaceBounding"), ArchiveValue(av::Bool{false}));
    EXPECT_EQ(read_room_bounding(s.table, floor), (RoomBoundingState{false, 4}));
    // The flags already hold 0, so the second write reports no changed object. An empty list is
    // success here, not a refusal.
    EXPECT_EQ(parameter_edit_guard(s.table, floor, clear), (std::vector<std::uint64_t>{}))
        << "the stored value is not written again";
  }
  DecodedRecord floor = BoundingFloor{s.floor}.build(s);
  // 2 and -1 are integers out of range, while 1.0 and "1" would mean 1 but have the wrong type;
  // neither is converted.
  for (const ParamWriteValue& bad :
       {ParamWriteValue{std::int64_t{2}}, ParamWriteValue{std::int64_t{-1}}, ParamWriteValue{1.0},
        ParamWriteValue{std::string("1")}})
    EXPECT_EQ(refusal(parameter_edit_guard(s.table, floor, {bad, 7, kWallRoomBoundingParam})),
              "Room Bounding requires the integer value 0 or 1");
}

TEST(ParameterEdit, RoomBoundingRefusesRecordsWhoseCopiesAreNotTrusted) {
  const Schema s;
  struct Case {
    const char* what;
    BoundingFloor floor;
  };
  // The defaults describe a floor or roof that the reader accepts once the root class is set, so
  // each case names just the field that spoils it. In the first, the root says true and the cell
  // false.
  const std::vector<Case> cases = {
      {"the cell disagrees", {.root_class = s.floor, .cells = {av::Bool{false}}}},
      {"two bounding cells", {.root_class = s.floor, .cells = {av::Bool{true}, av::Bool{true}}}},
      {"no bounding cell", {.root_class = s.floor, .cells = {}}},
      {"no root flag", {.root_class = s.floor, .room = std::nullopt}},
      {"an in-place family roof", {.root_class = s.roof, .fam = id_value(4242)}},
      {"a moribund floor", {.root_class = s.floor, .moribund = av::Bool{true}}},
      {"a third copy in the parameter set",
       {.root_class = s.floor, .int_set_has_room_bounding = true}},
      {"not a floor or roof", {.root_class = s.direct_shape}},
  };
  for (const Case& c : cases) {
    DecodedRecord record = c.floor.build(s);
    // A full copy taken before the edit, for the field-by-field comparison below.
    const DecodedRecord before = record;
    EXPECT_FALSE(read_room_bounding(s.table, record)) << c.what;
    EXPECT_EQ(refusal(room_bounding_edit(s.table, record, std::int64_t{0})),
              "native Room Bounding fields are missing or disagree")
        << c.what;
    // A refusal must come before any write. If the edit cleared the root flag and only then
    // noticed a bad cell, the record would be left half changed, and this loop would show it.
    for (std::size_t p = 0; p < record.objects.size(); ++p)
      for (std::size_t f = 0; f < record.objects[p].object.fields.size(); ++f)
        EXPECT_EQ(record.objects[p].object.fields[f].value,
                  before.objects[p].object.fields[f].value)
            << c.what;
  }
}

TEST(Deletion, ChecksByCategoryLineageAndCutOut) {
  const Schema s;
  // The same three edits are used on all the records below, since their functions hold no state
  // beyond the id 1234, which returns in the wall messages.
  const auto edits = delete_or_rotate_record_edit(1234);
  ASSERT_EQ(edits.size(), 3u);
  // The position equals the record kind, which is why the checks below can use edits[0] for
  // headers and edits[1] for element records.
  for (std::uint8_t k = 0; k < 3; ++k) {
    EXPECT_EQ(edits[k].label, "delete element 1234");
    EXPECT_EQ(edits[k].record_kind, k);
    EXPECT_TRUE(edits[k].deletes_record);
  }
  const auto header = [&](std::int64_t category, std::int64_t family) {
    return record_of({Object{
        s.header,
        {named("m_categroryId", id_value(category)), named("m_familyId", id_value(family))}}});
  };
  struct HeaderCase {
    std::int64_t category, family;
    std::string refusal;
  };
  // The first two pass through the list of host categories and the third as a free family. The
  // last has that same accepted category, but family 77 is tested first and wins.
  for (const HeaderCase& c : std::vector<HeaderCase>{
           {-2000032, -1, ""},
           {-2000011, -1, ""},
           {-2000080, -1, ""},
           {-2000120, -1, "instances of this category belong to their host system"},
           {-2000080, 77, "element of an in-place family: deleting it needs Revit"}}) {
    DecodedRecord h = header(c.category, c.family);
    EXPECT_EQ(refusal(edits[0].edit_fn(s.table, h)), c.refusal) << c.category;
  }
  // The cut-out is simply another object of the wall's record; no pointer target leads to it, and
  // the check still has to find it.
  const auto wall_with_cutout = [&](ArchiveValue inst) {
    return record_of({Object{s.swall, {}}, Object{s.cutout, {named("m_instId", std::move(inst))}}});
  };
  DecodedRecord hosted = wall_with_cutout(id_value(245));
  EXPECT_EQ(refusal(edits[1].edit_fn(s.table, hosted)),
            "wall 1234 has a native cutout from element 245; this operation requires updating its "
            "hosted opening dependencies");
  // An id of -1 fails the test for a positive id, so the message names no element, yet the wall is
  // still refused.
  DecodedRecord unnamed = wall_with_cutout(id_value(-1));
  EXPECT_EQ(refusal(edits[1].edit_fn(s.table, unnamed)),
            "wall 1234 has a native cutout; this operation requires updating its opening "
            "dependencies");
  // Without a cut-out the wall is accepted at once and never reaches the instance guard, which
  // would refuse it for not being a family instance.
  DecodedRecord bare_wall = record_of({Object{s.swall, {}}});
  EXPECT_EQ(refusal(edits[1].edit_fn(s.table, bare_wall)), "");
  // A wall type has "Wall" in its class name but is no wall: it gets the
  // instance guard, which refuses it.
  DecodedRecord wall_type = record_of({Object{s.wall_type, {}}});
  EXPECT_EQ(refusal(edits[1].edit_fn(s.table, wall_type)), "not a family instance");
}

TEST(InstanceMove, TranslationMovesEveryPlacementAndBox) {
  const Schema s;
  const Box3 world{{-1, -2, 0}, {1, 2, 3}};
  Chair chair(s, kIdentityMatrix, {0, 0, 0}, world);
  InstanceMove move;
  move.translation = {5, -1, 0.5};
  auto edits = instance_move_record_edit(7, "move element 7", move);
  ASSERT_EQ(edits.size(), 3u);
  EXPECT_EQ(edits[0].record_kind, 0);
  EXPECT_EQ(edits[1].record_kind, 1);
  EXPECT_EQ(edits[2].record_kind, 2);
  ASSERT_EQ(refusal(run_in_commit_order(
                s.table, edits, {{1, &chair.element}, {2, &chair.graphics}, {0, &chair.header}})),
            "");
  EXPECT_EQ(point_in(chair.element.objects[0].object.field("m_instOrigin")), (Point3{5, -1, 0.5}));
  // A direction has no position, so the translation must leave it as it was; adding the offset
  // here would tilt the instance.
  EXPECT_EQ(point_in(chair.element.objects[0].object.field("m_RefDir")), (Point3{1, 0, 0}));
  // Old box plus {5, -1, 0.5}: x runs from -1 + 5 = 4 to 6, y from -2 - 1 = -3 to 1, z from 0.5 to
  // 3.5. These numbers are exact in binary, so the comparison needs no tolerance.
  const Box3 moved{{4, -3, 0.5}, {6, 1, 3.5}};
  for (const ArchiveValue* v : {chair.graphics.objects[0].object.field("m_bBox"),
                                chair.header.objects[1].object.field("m_minmax")}) {
    const auto got = box_in(v);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->min, moved.min);
    EXPECT_EQ(got->max, moved.max);
  }
  // The graphics record has its own copy of the placement. If it stayed behind, the next move
  // would be refused because the two placements differ.
  const auto t = read_instance_transform(chair.graphics.objects[1].object.fields);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->origin, (Point3{5, -1, 0.5}));
}

TEST(InstanceMove, QuarterTurnAboutItsOwnOriginSwapsTheExtents) {
  const Schema s;
  Chair chair(s, kIdentityMatrix, {10, 0, 0}, Box3{{8, -1, 0}, {12, 1, 1}});
  InstanceMove move;
  // acos(-1) is pi, so this is a quarter turn. The result is rounded and its cosine is not exactly
  // zero, hence the tolerances below.
  move.matrix = vertical_rotation(std::acos(-1.0) / 2);
  auto edits = instance_move_record_edit(7, "rotate", move);
  ASSERT_EQ(refusal(run_in_commit_order(
                s.table, edits, {{1, &chair.element}, {2, &chair.graphics}, {0, &chair.header}})),
            "");
  const auto origin = point_in(chair.element.objects[0].object.field("m_instOrigin"));
  EXPECT_NEAR((*origin)[0], 10, 1e-12);
  const auto dir = point_in(chair.element.objects[0].object.field("m_RefDir"));
  EXPECT_NEAR((*dir)[0], 0, 1e-12);
  EXPECT_NEAR((*dir)[1], 1, 1e-12);
  // The old box is 4 wide and 2 deep around the origin, so after the turn it must be 2 wide and 4
  // deep.
  const auto header = box_in(chair.header.objects[1].object.field("m_minmax"));
  EXPECT_NEAR(header->max[0] - header->min[0], 2, 1e-12);
  EXPECT_NEAR(header->max[1] - header->min[1], 4, 1e-12);
}

TEST(InstanceMove, MovedBoxEdgeCases) {
  const InstanceTransform identity{kIdentityMatrix, {0, 0, 0}};
  InstanceMove turn;
  turn.matrix = vertical_rotation(std::acos(-1.0) / 4);
  // The minimum x of 1 lies above the maximum of -1, which marks a box that holds nothing. Turning
  // its corners would produce an ordinary box, so it has to come back unchanged.
  const Box3 empty{{1, 0, 0}, {-1, 0, 0}};
  const Box3 same = moved_box(empty, identity, turn);
  EXPECT_EQ(same.min, empty.min);
  EXPECT_EQ(same.max, empty.max);
  // A degenerate old transform: the eight corners are bounded instead.
  const InstanceTransform flat{{1, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0}};
  const Box3 unit{{-1, -1, 0}, {1, 1, 1}};
  // The first two rows of the old matrix are equal, so it has no inverse and the box cannot be
  // taken back to local axes. Turning the corners by 45 degrees sends {1, -1} to x = 1.414 and
  // {-1, -1} to y = -1.414.
  const Box3 bounded = moved_box(unit, flat, turn);
  EXPECT_NEAR(bounded.max[0], std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(bounded.min[1], -std::sqrt(2.0), 1e-12);
}

TEST(InstanceMove, Refusals) {
  const Schema s;
  const Box3 world{{-1, -1, 0}, {1, 1, 1}};
  struct Case {
    const char* what;
    std::function<void(Chair&, InstanceMove&)> change;
    std::string refusal;
  };
  // The first two cases bracket the tolerance between the two placements: an offset of 5e-10 is
  // accepted and one of 2e-9 is refused.
  const std::vector<Case> cases = {
      {"graphics origin 5e-10 off",
       [](Chair& c, InstanceMove&) {
         // Replaces all fields of the graphics info, so its symbol id goes too; the move succeeds
         // without it.
         c.graphics.objects[1].object.fields = trf(kIdentityMatrix, {5e-10, 0, 0});
       },
       ""},
      {"graphics origin 2e-9 off",
       [](Chair& c, InstanceMove&) {
         c.graphics.objects[1].object.fields = trf(kIdentityMatrix, {2e-9, 0, 0});
       },
       "graphics placement differs from the element's"},
      {"NaN translation", [](Chair&, InstanceMove& m) { m.translation[1] = std::nan(""); },
       "the motion is not finite"},
      {"infinite angle",
       [](Chair&, InstanceMove& m) {
         m.matrix = vertical_rotation(std::numeric_limits<double>::infinity());
       },
       "the motion is not finite"},
      {"stairs",
       [&](Chair& c, InstanceMove&) {
         c = Chair(s, kIdentityMatrix, {0, 0, 0}, world, -2000120);
       },
       "OST_Stairs instances belong to their host system: moving them needs Revit"},
      {"graphics of its own",
       [&](Chair& c, InstanceMove&) {
         c.graphics.objects.push_back({std::nullopt, Object{s.g_other, {}}});
       },
       "instance graphics hold geometry of their own: moving them needs Revit"},
      {"a DirectShape",
       [&](Chair& c, InstanceMove&) { c.element.objects[0].object.tag = s.direct_shape; },
       "a DirectShape moves only through its own writer, which is not available here"},
  };
  for (const Case& c : cases) {
    Chair chair(s, kIdentityMatrix, {0, 0, 0}, world);
    InstanceMove move;
    // The change runs after this and may overwrite parts of the motion: the NaN case replaces only
    // y and leaves x at 1.
    move.translation = {1, 0, 0};
    c.change(chair, move);
    auto edits = instance_move_record_edit(7, "move", move);
    EXPECT_EQ(refusal(run_in_commit_order(
                  s.table, edits, {{1, &chair.element}, {2, &chair.graphics}, {0, &chair.header}})),
              c.refusal)
        << c.what;
  }
}

TEST(CopyEdit, RenewsTheSourceIdBeforeTheWrappedEdit) {
  const Schema s;
  // The source id 7 occurs in two shapes, nested under m_id in the root and as a plain integer in
  // m_elementId of the second object. A copy that kept either would still point at its source.
  DecodedRecord copy =
      record_of({Object{s.instance, {named("m_id", obj({named("m_id", av::Int{7})}))}},
                 Object{s.info, {named("m_elementId", av::Int{7})}}});
  // Reports its objects out of order and changes nothing, so any change found afterwards comes
  // from the wrapper.
  RecordEditFn wrapped = [](const ClassTable&, DecodedRecord&) -> NumbersOrRefusal {
    return std::vector<std::uint64_t>{1, 0};
  };
  const auto changed = copy_edit_wrapper(wrapped, 7, 900)(s.table, copy);
  ASSERT_TRUE(changed) << changed.error();
  // The renewed objects and those of the wrapped edit are merged into one ascending list, in which
  // an object reported by both appears once.
  EXPECT_EQ(*changed, (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(*copy.objects[1].object.field("m_elementId"), ArchiveValue(av::Int{900}));

  InstanceMove move;
  // The new id comes before the source id here, while `copy_edit_wrapper` above takes the source
  // first. Both are plain integers, so the compiler would not notice a swap.
  auto edits = copy_edits_from_move_edits(
      instance_move_record_edit(7, "copy element 7 as 900", move), 900, 7);
  ASSERT_EQ(edits.size(), 3u);
  for (std::uint8_t k = 0; k < 3; ++k) {
    EXPECT_EQ(edits[k].new_record_id, std::optional<std::uint64_t>(900));
    // The edit still addresses element 7, whose records are the source; the 900 sits apart in
    // new_record_id.
    EXPECT_EQ(edits[k].element_id, 7u);
    EXPECT_EQ(edits[k].record_kind, k);
    EXPECT_EQ(edits[k].label, "copy element 7 as 900");
  }
}

TEST(CommitWrappers, AuthoredBodiesPairWithExactlyOneWritingEdit) {
  const auto edit = [](std::uint64_t id, std::uint8_t kind,
                       std::optional<std::uint64_t> new_id = {}, bool deletes = false) {
    RecordEdit e;
    e.element_id = id;
    e.record_kind = kind;
    e.new_record_id = new_id;
    e.deletes_record = deletes;
    e.edit_fn = no_change_edit;
    return e;
  };
  // One body, meant for element 10. The cases below differ in how many edits would write that
  // element's record, and only a count of one may pass.
  const AuthoredBodies bodies{{{10, 102}, {1, 2, 3}}};
  const std::string refused = "authored body requires exactly one matching record edit";
  struct Case {
    const char* what;
    std::vector<RecordEdit> edits;
    bool refused;
  };
  // Two edits leave it open which one the body belongs to, and a delete writes no body. An edit
  // from 3 to new id 10 counts for 10, while one from 10 to 11 does not. The probe of kind 3 is
  // not counted.
  std::vector<Case> cases;
  cases.push_back({"two element edits", {edit(10, 1), edit(10, 1)}, true});
  cases.push_back({"a delete only", {edit(10, 1, {}, true)}, true});
  cases.push_back({"new id counts for the new record", {edit(3, 1, 10)}, false});
  cases.push_back({"an edit of the source only", {edit(10, 1, 11)}, true});
  cases.push_back({"one edit and a probe", {edit(10, 1), edit(10, 3)}, false});
  // Taken by non-const reference because the edits are moved out of the case; const would copy
  // them.
  for (Case& c : cases) {
    // Bytes that are no project: a passing check reaches the commit, which
    // then fails to open them.
    auto result = apply_authored_record_edits({0, 1, 2}, std::move(c.edits), bodies);
    ASSERT_FALSE(result) << c.what;
    // Every case fails, so only the text tells them apart: any other error means that the pairing
    // check let the edits through.
    EXPECT_EQ(result.error().text() == refused, c.refused)
        << c.what << ": " << result.error().display();
  }
}

TEST(ElementRename, LabelAndRecordWithoutObjects) {
  // The spaces around the name are kept, so the label has two spaces after "to" and one at its
  // end.
  const RecordEdit edit = rename_record_edit(311, " Level 1 ");
  EXPECT_EQ(edit.label, "rename element 311 to  Level 1 ");
  EXPECT_EQ(edit.record_kind, 1);
  // A record with no objects has no root to look at; the edit must answer with its usual refusal
  // instead of reaching into an empty list.
  DecodedRecord empty;
  EXPECT_EQ(refusal(rename_edit("Level 2", empty)),
            "only types, levels and grids can be renamed here");
}

}  // namespace
}  // namespace quelmar
