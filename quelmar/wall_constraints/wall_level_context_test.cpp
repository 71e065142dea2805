/*
 * Builds small synthetic wall and header records, runs the level-keeping edits on them, and checks
 * the stored numbers, level ids and refusal texts. The object order that `wall_record` lays down
 * is shared state in effect: `param`, `curve_to` and the tests reach objects by fixed index. A
 * wall edit leaves its outcome in a `WallLevelContextCell`, and the header edit reads that cell.
 * The header tests therefore fill the cell by hand, while the last test wraps a whole edit list
 * and lets the element edit fill it.
 */
#include "quelmar/wall_constraints/wall_level_context.hpp"

#include <string>

#include <gtest/gtest.h>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"
#include "quelmar/wall_brep/straight_wall_edit.hpp"
#include "quelmar/wall_constraints/wall_id_parameter.hpp"
#include "quelmar/wall_csg/field_lookup.hpp"

namespace quelmar {
namespace {

using namespace testing;
using B = RecordBuilder;

// The class tags belong to the table beside them, so records and edits have to take both from the
// same `schema()`.
struct Schema {
  ClassTable table;
  std::uint16_t vwall, swall, driver, line, set, header;
};

// Built once, on first use, and shared by the tests as a constant. `VWall` is added before `SWall`
// because its tag is passed in when `SWall` is added.
const Schema& schema() {
  static const Schema s = [] {
    TableBuilder b;
    Schema out{};
    out.vwall = b.add("VWall", {});
    out.swall = b.add("SWall", {}, out.vwall);
    out.driver = b.add("VWallDriver", {});
    out.line = b.add("GLine", {});
    out.set = b.add("ParamValueSet", {});
    out.header = b.add("ElementParents", {});
    out.table = b.build();
    return out;
  }();
  return s;
}

// Ids sit two objects deep, an "m_id" inside an "m_id", and `element_id_of_value` reads them back
// from that shape.
ArchiveValue id_value(std::int64_t id) {
  return obj({named("m_id", obj({named("m_id", integer(id))}))});
}
// One item of an "m_paramSet" list. The value may be a number or an `id_value`, so the same helper
// fills both the double set and the id set.
ArchiveValue entry(std::int64_t param, ArchiveValue value) {
  return obj({named("m_value", std::move(value)), named("m_paramId", id_value(param))});
}

// Levels at 0, 3 and 6 ft.
const std::vector<LevelElevation> kLevels{{10, 0.0}, {15, 3.0}, {20, 6.0}};

// The defaults describe an unconnected wall: `top` is -1, meaning no top level, and the height
// alone decides where the wall ends. The base level is not a choice here; `wall_record` puts each
// wall on level 10, at elevation 0.
struct Wall {
  double base_offset = 0, top_offset = 0, height = 9;
  std::int64_t top = -1;
};

// Root 0, driver 1, line 2, doubles 3, ids 4.
DecodedRecord wall_record(const Wall& w) {
  B b;
  // Reserving root and driver first pins them to indices 0 and 1. They are filled last, since
  // their pointers need the indices of the line and the two parameter sets.
  const auto root = b.reserve();
  const auto driver = b.reserve();
  // The origin stays at z = 0 even when the wall has a base offset: the line lies on the base
  // level's datum, and the offset parameter alone carries the rise. The end parameters 0 and 4
  // agree with the x values in `ends_at`.
  const auto line =
      b.add(schema().line, {named("m_origin", point(0, 0, 0)), named("m_dirVec", point(1, 0, 0)),
                            named("m_endParams", list({num(0), num(4)}))});
  // Base offset and height are each stored under two parameter ids with equal values. Tests read
  // both of a pair to see that an edit keeps them in step.
  const auto doubles = b.add(
      schema().set, {named("m_paramSet", list({entry(kWallBaseOffsetParam, num(w.base_offset)),
                                               entry(kWallComputedOffsetParam, num(w.base_offset)),
                                               entry(kWallTopOffsetParam, num(w.top_offset)),
                                               entry(kWallUnconnectedHeightParam, num(w.height)),
                                               entry(kWallUserHeightParam, num(w.height))}))});
  // Positions matter here: tests read the top level at item 0 and the base level at item 1.
  const auto ids = b.add(
      schema().set, {named("m_paramSet", list({entry(kWallHeightTypeParam, id_value(w.top)),
                                               entry(kWallBaseConstraintParam, id_value(10))}))});
  b.set(driver, schema().driver, {named("m_pCrv", B::ptr(line))});
  // Both levels appear twice in a wall record, as root fields and as id parameters. An edit that
  // changes a level has to write both places, or the record contradicts itself.
  b.set(root, schema().swall,
        {named("m_assocLevelId", id_value(10)), named("m_upToLevelId", id_value(w.top)),
         named("m_locked", boolean(false)), named("m_moribund", boolean(false)),
         named("m_pCurveDriver", B::ptr(driver)), named("m_pParamValueSetDouble", B::ptr(doubles)),
         named("m_pParamValueSetElementId", B::ptr(ids))});
  return b.finish();
}

// Reads the double set at index 3. The id must be one of the five that `wall_record` stores,
// because the optional is dereferenced without a check.
double param(const DecodedRecord& r, std::int64_t id) {
  const auto& items = r.objects[3].object.field("m_paramSet")->get_if<av::List>()->items;
  return *param_set_number(items, id);
}

// A level line from x = 0 to x = 4. Element 2 is the start's z, which `run` passes on to the curve
// edit.
WallEndpoints ends_at(double z0) { return {0, 0, z0, 4, 0, z0}; }

// A stand-in for the curve edit: puts the line at z0, as the real one does.
RecordEditFn curve_to(double z0, bool* ran = nullptr) {
  // `ran` is captured as a pointer, so the flag must outlive the returned edit.
  return [z0, ran](const ClassTable&, DecodedRecord& r) {
    if (ran) *ran = true;
    *r.objects[2].object.field("m_origin") = point(0, 0, z0);
    // 2 is the index of the line object written just above.
    return NumbersOrRefusal(std::vector<std::uint64_t>{2});
  };
}

// Turns success into an empty string and a refusal into its text, so a failed `EXPECT_EQ` prints
// the reason. The curve edit gets its z from the request, so the line is moved to the very
// elevation asked for.
std::string run(DecodedRecord& r, const WallLevelRequest& request, WallLevelContextCell& cell) {
  const auto out =
      keep_wall_level_context(kLevels, request, cell, curve_to(request.ends[2]), schema().table, r);
  return out ? "" : out.error();
}

// Level 15 lies at 3.0 and the offset is -0.5, so the top is at 2.5. With the base at 0 the height
// becomes 2.5, replacing the stored 9.
TEST(WallLevelContext, AttachingTheTopSetsHeightOffsetAndLevel) {
  DecodedRecord r = wall_record({});
  auto cell = std::make_shared<std::optional<WallLevelContext>>();
  EXPECT_EQ(run(r, {WallLevelMode::AttachTop, 15, -0.5, ends_at(0)}, cell), "");
  EXPECT_EQ(param(r, kWallUnconnectedHeightParam), 2.5);
  EXPECT_EQ(param(r, kWallTopOffsetParam), -0.5);
  EXPECT_EQ(element_id_of_value(*r.objects[0].object.field("m_upToLevelId")), 15);
  const auto& ids = r.objects[4].object.field("m_paramSet")->get_if<av::List>()->items;
  EXPECT_EQ(element_id_of_value(*ids[0].get_if<av::Obj>()->field("m_value")), 15);
  ASSERT_TRUE(*cell);
  EXPECT_EQ((*cell)->old_top, -1);
  EXPECT_EQ((*cell)->new_top, 15);
  EXPECT_EQ((*cell)->height, 2.5);
  // The driving line stays on its base level's datum.
  EXPECT_EQ(r.objects[2].object.field("m_origin")->xyz(), (std::array<double, 3>{0, 0, 0}));
}

// The stored height of 9 plays no part while the top is bound. The top is at 3.0 + 0.2 = 3.2 and
// the base at 0 + 0.5 = 0.5, which leaves 2.7. The top offset is cleared, since there is no level
// left for it to count from.
TEST(WallLevelContext, DetachingKeepsTheTopWhereItWas) {
  DecodedRecord r = wall_record({.base_offset = 0.5, .top_offset = 0.2, .top = 15});
  auto cell = std::make_shared<std::optional<WallLevelContext>>();
  EXPECT_EQ(run(r, {WallLevelMode::DetachTop, -1, 0, ends_at(0.5)}, cell), "");
  EXPECT_NEAR(param(r, kWallUnconnectedHeightParam), 2.7, 1e-12);
  EXPECT_NEAR(param(r, kWallUserHeightParam), 2.7, 1e-12);
  EXPECT_EQ(param(r, kWallTopOffsetParam), 0.0);
  EXPECT_EQ(element_id_of_value(*r.objects[0].object.field("m_upToLevelId")), -1);
}

// `curve_to` lifts the line to 1.2, yet the origin is expected back at 0: the rise belongs in the
// base offset, and leaving it in both places would count it twice.
TEST(WallLevelContext, SettingTheBaseElevationKeepsTheLevels) {
  // Unconnected: the wall keeps its height and stands 1.2 higher.
  DecodedRecord free = wall_record({.height = 4});
  auto cell = std::make_shared<std::optional<WallLevelContext>>();
  EXPECT_EQ(run(free, {WallLevelMode::SetBaseElevation, -1, 0, ends_at(1.2)}, cell), "");
  EXPECT_EQ(param(free, kWallBaseOffsetParam), 1.2);
  EXPECT_EQ(param(free, kWallComputedOffsetParam), 1.2);
  EXPECT_EQ(param(free, kWallUnconnectedHeightParam), 4.0);
  EXPECT_EQ(free.objects[2].object.field("m_origin")->xyz(), (std::array<double, 3>{0, 0, 0}));
  // Bound to the level at 6: the height shrinks by as much as the base rises.
  DecodedRecord bound = wall_record({.height = 6, .top = 20});
  // The top stays at 6.0, so the height is 6.0 - 1.2 = 4.8. The cell from the first run is reused
  // and holds this run's context afterwards; `top_command` is false because the request set the
  // base, not the top.
  EXPECT_EQ(run(bound, {WallLevelMode::SetBaseElevation, -1, 0, ends_at(1.2)}, cell), "");
  EXPECT_NEAR(param(bound, kWallUnconnectedHeightParam), 4.8, 1e-12);
  EXPECT_EQ(element_id_of_value(*bound.objects[0].object.field("m_upToLevelId")), 20);
  EXPECT_FALSE((*cell)->top_command);
}

// Each refusal has to come before any change is made: the curve edit must not have run and the
// cell must still be empty, so that a later header edit finds nothing to follow.
TEST(WallLevelContext, RequestsItCannotKeepAreRefusedBeforeTheCurveEdit) {
  struct Case {
    const char* what;
    Wall wall;
    WallLevelRequest request;
    std::string refusal;
  };
  // The arithmetic behind the less obvious rows: level 10 with offset -1 puts the top at -1, below
  // a base at 0. A base offset of 1 means the wall stands at 1 while the request's line says 0. A
  // base at 4 lies above level 15 at 3.0, so the height would be -1.
  const Case cases[] = {
      {"detaching with an offset",
       {.top = 15},
       {WallLevelMode::DetachTop, -1, 0.3, ends_at(0)},
       "invalid requested wall top level or offset"},
      {"a top the project lacks",
       {},
       {WallLevelMode::AttachTop, 99, 0, ends_at(0)},
       "requested wall top is not a project level"},
      {"a non-finite top offset",
       {},
       {WallLevelMode::AttachTop, 15, NAN, ends_at(0)},
       "invalid requested wall top level or offset"},
      {"a top below the base",
       {},
       {WallLevelMode::AttachTop, 10, -1, ends_at(0)},
       "wall height or elevation is invalid"},
      {"a base the record does not have",
       {.base_offset = 1},
       {WallLevelMode::AttachTop, 15, 0, ends_at(0)},
       "wall top constraint must keep the physical base elevation"},
      {"a base above a bound top",
       {.top = 15},
       {WallLevelMode::SetBaseElevation, -1, 0, ends_at(4)},
       "wall height or elevation is invalid"},
  };
  for (const Case& c : cases) {
    DecodedRecord r = wall_record(c.wall);
    auto cell = std::make_shared<std::optional<WallLevelContext>>();
    bool ran = false;
    const auto out =
        keep_wall_level_context(kLevels, c.request, cell, curve_to(0, &ran), schema().table, r);
    // Stops the test if the request was accepted, because `error()` may only be read from a
    // refusal.
    ASSERT_FALSE(out) << c.what;
    EXPECT_EQ(out.error(), c.refusal) << c.what;
    EXPECT_FALSE(ran) << c.what;
    EXPECT_FALSE(*cell) << c.what;
  }
}

// Root 0 points to object 1, whose "m_deletion" list holds the ids in the given order.
// `header_levels` relies on that index.
DecodedRecord header_record(std::vector<std::int64_t> levels) {
  B b;
  const auto root = b.reserve();
  std::vector<ArchiveValue> ids;
  for (std::int64_t l : levels) ids.push_back(id_value(l));
  const auto parents = b.add(schema().header, {named("m_deletion", list(std::move(ids)))});
  b.set(root, schema().header, {named("m_parents", B::ptr(parents))});
  return b.finish();
}

// An item without a readable id comes out as 0. No expected list contains 0, so such an item shows
// up as a mismatch instead of vanishing.
std::vector<std::int64_t> header_levels(const DecodedRecord& r) {
  std::vector<std::int64_t> out;
  for (const ArchiveValue& v : r.objects[1].object.field("m_deletion")->get_if<av::List>()->items)
    out.push_back(element_id_of_value(v).value_or(0));
  return out;
}

// The context says which ids to look for: the old top is replaced in place by the new one, or
// removed when the new top is -1. Id 3 is not a level of this wall and must survive untouched.
TEST(WallHeaderLevels, TheHeaderFollowsTheTop) {
  const RecordEditFn box = [](const ClassTable&, DecodedRecord&) {
    return NumbersOrRefusal(std::vector<std::uint64_t>{});
  };
  // Base 10 stays 10, top goes from 15 to 20, and the flag marks a top command.
  auto cell = std::make_shared<std::optional<WallLevelContext>>(
      WallLevelContext{10, 10, 15, 20, true, 0, 0, 6});
  DecodedRecord moved = header_record({3, 10, 15});
  ASSERT_TRUE(keep_wall_header_levels(cell, box, schema().table, moved));
  EXPECT_EQ(header_levels(moved), (std::vector<std::int64_t>{3, 10, 20}));

  **cell = WallLevelContext{10, 10, 15, -1, true, 0, 0, 3};
  DecodedRecord detached = header_record({10, 15});
  ASSERT_TRUE(keep_wall_header_levels(cell, box, schema().table, detached));
  EXPECT_EQ(header_levels(detached), (std::vector<std::int64_t>{10}));

  **cell = WallLevelContext{10, 10, 15, 20, true, 0, 0, 6};
  // For a top command the header must already list the old top. Level 15 is absent here, so the
  // edit refuses rather than adding 20 on its own.
  DecodedRecord lacking = header_record({10});
  const auto refused = keep_wall_header_levels(cell, box, schema().table, lacking);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "wall header does not reference its previous top level");

  // A cell that exists but holds no context is refused too; this is the state before a wall edit
  // has succeeded.
  auto empty = std::make_shared<std::optional<WallLevelContext>>();
  EXPECT_EQ(keep_wall_header_levels(empty, box, schema().table, moved).error(),
            "missing wall level context");
}

// The base goes to the highest level at or below the new elevation, with a small allowance for a
// line just under a level: 2.96 still takes level 15 at 3.0, with offset -0.04. Below the lowest
// level the lowest one is taken, so -2 gives level 10 with offset -2.
TEST(WallLevelContext, AModifiedWallTakesTheLevelItsNewBaseStandsOn) {
  struct Case {
    double z0;
    std::int64_t base;
    double offset;
  };
  // Listed out of elevation order on purpose: the choice must not depend on it.
  const std::vector<LevelElevation> unsorted{{15, 3.0}, {10, 0.0}, {20, 6.0}};
  for (const Case c : {Case{3.04, 15, 0.04}, Case{2.96, 15, -0.04}, Case{0.5, 10, 0.5},
                       Case{-2, 10, -2}, Case{0, 10, 0}}) {
    DecodedRecord r = wall_record({.height = 2});
    auto cell = std::make_shared<std::optional<WallLevelContext>>();
    // The two zeros mean that no new height is asked for, so the unconnected height of 2 has to
    // stay as it is.
    const WallLevelRequest request{WallLevelMode::ModifyWall, 0, 0, ends_at(c.z0)};
    const auto out =
        keep_wall_level_context(unsorted, request, cell, curve_to(c.z0), schema().table, r);
    ASSERT_TRUE(out) << c.z0 << ": " << out.error();
    EXPECT_EQ(element_id_of_value(*r.objects[0].object.field("m_assocLevelId")), c.base) << c.z0;
    // Compared with a tolerance because 3.04 - 3.0 is not exactly 0.04 in doubles.
    EXPECT_NEAR(param(r, kWallBaseOffsetParam), c.offset, 1e-12) << c.z0;
    EXPECT_NEAR(param(r, kWallComputedOffsetParam), c.offset, 1e-12) << c.z0;
    EXPECT_EQ(param(r, kWallUnconnectedHeightParam), 2.0) << c.z0;
    const auto& ids = r.objects[4].object.field("m_paramSet")->get_if<av::List>()->items;
    EXPECT_EQ(element_id_of_value(*ids[1].get_if<av::Obj>()->field("m_value")), c.base) << c.z0;
    // The line's origin must end on the chosen level's elevation, not at `z0`; the difference is
    // in the offset.
    const double datum = c.base == 15 ? 3.0 : 0.0;
    EXPECT_EQ(r.objects[2].object.field("m_origin")->xyz(), (std::array<double, 3>{0, 0, datum}));
  }
}

// Levels at one elevation are ordered by id, so the moved wall's base does
// not depend on the order the file lists them in: the last of the ties (the
// greatest id) is the one the scan from the top meets first.
TEST(WallLevelContext, LevelsAtOneElevationAreOrderedById) {
  const std::vector<LevelElevation> listed{{30, 3.0}, {10, 0.0}, {15, 3.0}};
  const auto sorted = levels_by_elevation(listed);
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[0].id, 10);
  EXPECT_EQ(sorted[1].id, 15);
  EXPECT_EQ(sorted[2].id, 30);
  // 3.02 is just above levels 15 and 30 alike. Both listings hold the same levels in different
  // orders, and both must give 30.
  for (const auto& levels :
       {listed, std::vector<LevelElevation>{{15, 3.0}, {30, 3.0}, {10, 0.0}}}) {
    DecodedRecord r = wall_record({.height = 2});
    auto cell = std::make_shared<std::optional<WallLevelContext>>();
    const WallLevelRequest request{WallLevelMode::ModifyWall, 0, 0, ends_at(3.02)};
    ASSERT_TRUE(keep_wall_level_context(levels, request, cell, curve_to(3.02), schema().table, r));
    EXPECT_EQ(element_id_of_value(*r.objects[0].object.field("m_assocLevelId")), 30);
  }
}

// The 1 marks a new height and the 4 is its value. A height and a top level cannot both decide
// where the wall ends, so level 20 is dropped, its offset of 0.3 is cleared, and both height
// parameters become 4.
TEST(WallLevelContext, ANewHeightDetachesTheTop) {
  DecodedRecord r = wall_record({.top_offset = 0.3, .height = 6, .top = 20});
  auto cell = std::make_shared<std::optional<WallLevelContext>>();
  EXPECT_EQ(run(r, {WallLevelMode::ModifyWall, 1, 4, ends_at(0)}, cell), "");
  EXPECT_EQ(element_id_of_value(*r.objects[0].object.field("m_upToLevelId")), -1);
  EXPECT_EQ(param(r, kWallUnconnectedHeightParam), 4.0);
  EXPECT_EQ(param(r, kWallUserHeightParam), 4.0);
  EXPECT_EQ(param(r, kWallTopOffsetParam), 0.0);
  // Without a new height a bound wall keeps its top; its height follows the base.
  DecodedRecord bound = wall_record({.height = 6, .top = 20});
  EXPECT_EQ(run(bound, {WallLevelMode::ModifyWall, 0, 0, ends_at(0)}, cell), "");
  EXPECT_EQ(element_id_of_value(*bound.objects[0].object.field("m_upToLevelId")), 20);
  EXPECT_EQ(param(bound, kWallUnconnectedHeightParam), 6.0);
}

// Unlike a top command, a modified wall can change its base as well, so ids may need replacing,
// adding or removing without leaving duplicates.
TEST(WallHeaderLevels, ListsFollowAModifiedWall) {
  const RecordEditFn box = [](const ClassTable&, DecodedRecord&) {
    return NumbersOrRefusal(std::vector<std::uint64_t>{});
  };
  auto cell = std::make_shared<std::optional<WallLevelContext>>();
  struct Case {
    const char* what;
    WallLevelContext context;
    std::vector<std::int64_t> before, after;
  };
  // In the second row level 10 was base and top at once: it stays as the top, and the new base 15
  // is appended. In the fourth, 10 turns into 15 where it stands and the later 15 is dropped,
  // giving 20, 15. The last row shows that an unsorted list is not reordered.
  const Case cases[] = {
      {"the base moves, the top stays", {10, 15, 20, 20, false, 3, 3, 3}, {3, 10, 20}, {3, 15, 20}},
      {"base and top were one level", {10, 15, 10, 10, false, 3, 3, 3}, {3, 10}, {3, 10, 15}},
      {"the top detached", {10, 10, 20, -1, false, 0, 0, 3}, {3, 10, 20}, {3, 10}},
      {"out of order: the first new base only",
       {10, 15, 20, 20, false, 3, 3, 3},
       {20, 10, 15},
       {20, 15}},
      {"nothing changed", {10, 10, 20, 20, false, 0, 0, 3}, {20, 10}, {20, 10}},
  };
  for (const Case& c : cases) {
    *cell = c.context;
    DecodedRecord r = header_record(c.before);
    const auto out = keep_wall_header_levels(cell, box, schema().table, r);
    ASSERT_TRUE(out) << c.what << ": " << out.error();
    EXPECT_EQ(header_levels(r), c.after) << c.what;
  }
}

// Without a top level the stored 7 is returned and the base elevation, the last argument, has no
// effect. With level 20 the height is 6.0 + 0.5 - 1 = 5.5. An unknown level or an absent stored
// height is an error, not a default.
TEST(WallHeightFromConstraints, StoredHeightOrTopLevel) {
  const std::vector<ArchiveValue> stored{entry(kWallUserHeightParam, num(7)),
                                         entry(kWallTopOffsetParam, num(0.5))};
  EXPECT_EQ(wall_height_from_constraints(-1, kLevels, stored, 1), 7.0);
  EXPECT_EQ(wall_height_from_constraints(20, kLevels, stored, 1), 5.5);
  EXPECT_EQ(wall_height_from_constraints(99, kLevels, stored, 1).error(),
            "wall top level is missing");
  EXPECT_EQ(wall_height_from_constraints(-1, kLevels, {}, 1).error(), "wall has no stored height");
}

// The wrapping of a modify command's edits: its element and header edits
// keep the wall's levels through one shared cell, so the header follows the
// base the element edit chose; its geometry edit runs as it was; a list
// without element or header edits is left as it is.
TEST(KeepWallConstraints, WrapsTheElementAndHeaderEditsAroundOneCell) {
  const ProjectLevels levels = std::make_shared<const std::vector<LevelElevation>>(kLevels);
  const WallLevelRequest request{WallLevelMode::ModifyWall, 0, 0, ends_at(3.04)};
  bool curve_ran = false, box_ran = false, geometry_ran = false;
  // Gives the edits one element id, so that only the record kind tells them apart.
  const auto edit = [](RecordKind kind, RecordEditFn fn) {
    RecordEdit e;
    e.element_id = 77;
    e.record_kind = static_cast<std::uint8_t>(kind);
    e.edit_fn = std::move(fn);
    return e;
  };
  // An edit that only records that it ran and reports no changed objects.
  const auto marking = [](bool* ran) -> RecordEditFn {
    return [ran](const ClassTable&, DecodedRecord&) {
      *ran = true;
      return NumbersOrRefusal(std::vector<std::uint64_t>{});
    };
  };

  std::vector<RecordEdit> none;
  keep_wall_constraints(none, levels, request);
  EXPECT_TRUE(none.empty());

  std::vector<RecordEdit> edits = {edit(RecordKind::Element, curve_to(3.04, &curve_ran)),
                                   edit(RecordKind::Graphics, marking(&geometry_ran)),
                                   edit(RecordKind::Header, marking(&box_ran))};
  // Edits are wrapped in place: the list keeps its length and order, so the indices below still
  // name the element, graphics and header edits.
  keep_wall_constraints(edits, levels, request);
  ASSERT_EQ(edits.size(), 3u);
  DecodedRecord header = header_record({3, 10, 20});
  // The header edit alone has no context to follow yet.
  EXPECT_EQ(edits[2].edit_fn(schema().table, header).error(), "missing wall level context");
  // The cell is checked before the wrapped edit is called, so a header edit run too early has no
  // side effect and can be run again later, as it is below.
  EXPECT_FALSE(box_ran);

  DecodedRecord wall = wall_record({.height = 2});
  // Fills the shared cell: a base at 3.04 moves the wall from level 10 to level 15.
  ASSERT_TRUE(edits[0].edit_fn(schema().table, wall));
  EXPECT_TRUE(curve_ran);
  EXPECT_EQ(element_id_of_value(*wall.objects[0].object.field("m_assocLevelId")), 15);
  DecodedRecord untouched = wall_record({});
  ASSERT_TRUE(edits[1].edit_fn(schema().table, untouched));
  EXPECT_TRUE(geometry_ran);
  ASSERT_TRUE(edits[2].edit_fn(schema().table, header));
  EXPECT_TRUE(box_ran);
  // 10 became 15, the base chosen by the element edit. The wall has no top level, so 20 is an
  // unrelated entry and stays.
  EXPECT_EQ(header_levels(header), (std::vector<std::int64_t>{3, 15, 20}));
}

}  // namespace
}  // namespace quelmar
