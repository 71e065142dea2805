// The twin-wall match, the dependency transfer and the parameter-set
// adoption on wall records built here: a straight wall 10 ft long along x,
// 0.5 ft thick and 9 ft high, and its twin moved in plan.

#include "quelmar/native_openings/target_wall_match.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"

namespace quelmar {
namespace {

using namespace testing;
using B = RecordBuilder;

// The tags b.add returned, kept beside the table built by those same calls. wall_element and
// wall_header mark their objects with these tags, and match_target_wall is handed the table to
// read them by.
struct Schema {
  ClassTable table;
  std::uint16_t wall, driver, line, doubles, strings, plain, outline, cutout;
};

// Built on the first call and then shared, so donor and target records carry tags from one and the
// same table.
const Schema& schema() {
  static const Schema s = [] {
    TableBuilder b;
    Schema out{};
    out.wall = b.add("SWall", {});
    out.driver = b.add("CurveDriver", {});
    out.line = b.add("GLine", {});
    out.doubles = b.add("ParamValueSetDouble", {});
    out.strings = b.add("ParamValueSetAString", {});
    out.plain = b.add("WallRunTimeData", {});
    out.outline = b.add("Outline", {});
    out.cutout = b.add("WallCutoutGStep", {});
    out.table = b.build();
    return out;
  }();
  return s;
}

// As Revit stores an element id.
ArchiveValue id_value(std::int64_t id) {
  // The id sits two levels deep, m_id within m_id; the dependency test reads it back with
  // element_id_of_value.
  return obj({named("m_id", obj({named("m_id", integer(id))}))});
}
ArchiveValue ids(std::vector<std::int64_t> list_ids) {
  std::vector<ArchiveValue> items;
  for (const auto id : list_ids) items.push_back(id_value(id));
  return list(std::move(items));
}

// The defaults describe the donor, so a test names only what its target has different. One shape
// can feed both wall_element, which reads the axis and parameters, and wall_header, which reads
// the origin and top for the box.
struct WallShape {
  double x = 0, y = 0, z = 0;  // axis origin
  double start = 0, end = 10;  // end parameters
  // An absolute height, not one above z: raising z lifts the bottom of the box and leaves its top
  // in place.
  double top = 9;              // box top
  double user_height = 9;
  std::int64_t top_level = -1;
  bool cutout = false;
  bool own_strings = false;
};

// Root is reserved before the other objects so that it is object 0, the index the parameter-set
// test looks pointers up by. Reserving it and the driver early also lets their fields be set once
// the objects they point to exist.
DecodedRecord wall_element(const WallShape& w) {
  const Schema& s = schema();
  B b;
  const auto root = b.reserve();
  const auto driver = b.reserve();
  const auto line =
      b.add(s.line, {named("m_origin", point(w.x, w.y, w.z)), named("m_dirVec", point(1, 0, 0)),
                     named("m_endParams", list({num(w.start), num(w.end)}))});
  b.set(driver, s.driver, {named("m_pCrv", B::ptr(line)), named("m_noJoinAtEnd", boolean(false))});
  // Two parameters, of which only the unconnected height varies between shapes. The other stays 0
  // in donor and target, so a mismatch in this set can come from the height alone.
  const auto doubles = b.add(
      s.doubles,
      {named("m_paramSet",
             list({obj({named("m_paramId", integer(kWallUserHeightParam)),
                        named("m_value", num(w.user_height))}),
                   obj({named("m_paramId", integer(-1001108)), named("m_value", num(0))})}))});
  const auto runtime = b.add(s.plain, {named("m_flags", integer(3))});
  const auto cells = b.add(s.plain, {named("m_cells", integer(1))});
  const auto steps =
      b.add(s.plain, {named("m_nonBRepGList", list({})), named("m_bRepFormGList", list({}))});
  // The order of these fields matters twice: the string set is replaced below by its position, and
  // the last test expects its pointer to come third, after the curve driver and the double set.
  FieldList fields{named("m_id", integer(w.x == 0 ? 500 : 600)),
                   named("m_locked", boolean(false)),
                   named("m_moribund", boolean(false)),
                   named("m_pCurveDriver", B::ptr(driver)),
                   named("m_pParamValueSetDouble", B::ptr(doubles)),
                   named("m_pParamValueSetAString", ArchiveValue{}),
                   named("m_upToLevelId", integer(w.top_level)),
                   named("m_wallRunTimeData", B::ptr(runtime)),
                   named("m_cellList", B::ptr(cells)),
                   named("m_geomSteps", B::ptr(steps))};
  if (w.own_strings) {
    const auto strings = b.add(s.strings, {named("m_paramSet", list({text("mine")}))});
    // Position 5 is m_pParamValueSetAString in the list above; a field inserted before it must
    // shift this index too.
    fields[5] = named("m_pParamValueSetAString", B::ptr(strings));
  }
  // No pointer leads to this object. Its presence among the wall's objects has to be enough for
  // the match to see a hosted opening.
  if (w.cutout) b.add(s.cutout, {});
  b.set(root, s.wall, std::move(fields));
  return b.finish();
}

// Only m_deletion can be filled; the other two lists stay empty in donor and target alike, so they
// agree in the transfer test.
DecodedRecord wall_header(const WallShape& w, std::vector<std::int64_t> deletion = {}) {
  const Schema& s = schema();
  B b;
  const auto root = b.reserve();
  // The axis runs through the middle of the thickness: with y = 5 the box spans 4.75 to 5.25.
  const auto box = b.add(
      s.outline,
      {named("m_minmax", list({point(w.x, w.y - 0.25, w.z), point(w.x + 10, w.y + 0.25, w.top)}))});
  const auto parents =
      b.add(s.plain, {named("m_deletion", ids(std::move(deletion))), named("m_regenOnly", ids({})),
                      named("m_appearanceParents", ids({}))});
  b.set(root, s.plain,
        {named("m_categroryId", obj({named("m_id", obj({named("m_id", integer(-2000011))}))})),
         named("m_pBBox", B::ptr(box)), named("m_parents", B::ptr(parents))});
  return b.finish();
}

// Axis and box come from separate shapes, so a case can disturb one and leave the other a perfect
// twin. That shows which of the two checks refuses.
std::expected<PlanOffset, std::string> match(const WallShape& target, const WallShape& target_box) {
  const WallShape donor;
  return match_target_wall(schema().table, wall_element(donor), wall_element(target),
                           wall_header(donor), wall_header(target_box));
}

TEST(TargetWallMatch, TwinsWithinTheTolerancesGiveTheirPlanTranslation) {
  const std::string axes = "wall axes differ in height, length or parameter origin";
  const std::string extents = "wall dimensions or vertical extents differ";
  // An empty refusal means the pair must be accepted.
  struct Case {
    const char* what;
    std::function<void(WallShape& axis, WallShape& box)> change;
    std::optional<std::string> refusal;
  };
  // The numeric cases sit on both sides of a tolerance: 1e-7 and 2e-6 around the axis limit of
  // 1e-6, 0.001 and 0.003 around the box limit of 0.002. For overlap, a target at x = 5, y = 0
  // spans 5 to 15 along the donor's 0 to 10 and is refused, while at y = 0.5 it spans 0.25 to 0.75
  // against the donor's -0.25 to 0.25, so the faces only touch and it passes.
  const Case cases[] = {
      {"a twin 5 ft aside", [](WallShape&, WallShape&) {}, std::nullopt},
      {"an origin 1e-7 ft higher", [](WallShape& a, WallShape&) { a.z += 1e-7; }, std::nullopt},
      {"an origin 2e-6 ft higher", [](WallShape& a, WallShape&) { a.z += 2e-6; }, axes},
      {"an end 2e-6 ft further", [](WallShape& a, WallShape&) { a.end += 2e-6; }, axes},
      {"a box 0.001 ft taller", [](WallShape&, WallShape& b) { b.top += 0.001; }, std::nullopt},
      {"a box 0.003 ft taller", [](WallShape&, WallShape& b) { b.top += 0.003; }, extents},
      {"a twin half along the donor",
       [](WallShape& a, WallShape& b) { a.x = b.x = 5, a.y = b.y = 0; },
       "placement target overlaps the donor"},
      {"a twin one thickness aside", [](WallShape& a, WallShape& b) { a.y = b.y = 0.5; },
       std::nullopt},
      {"a target with an opening", [](WallShape& a, WallShape&) { a.cutout = true; },
       "target must be an empty independent wall with the same type, level, constraints and "
       "direction"},
      {"another unconnected height, no top level",
       [](WallShape& a, WallShape&) { a.user_height = 12; },
       "wall geometry or stored constraints differ in m_pParamValueSetDouble"},
  };
  for (const Case& c : cases) {
    // Both shapes start 5 ft aside, clear of the donor; each change is applied on top of that.
    WallShape axis{.y = 5}, box{.y = 5};
    c.change(axis, box);
    auto offset = match(axis, box);
    if (c.refusal) {
      ASSERT_FALSE(offset.has_value()) << c.what;
      EXPECT_EQ(offset.error(), *c.refusal) << c.what;
    } else {
      // The streamed text is evaluated only when the assertion fails, so error() is not called on
      // a result that holds a value.
      ASSERT_TRUE(offset.has_value()) << c.what << ": " << offset.error();
      // The donor's axis starts at the origin, so the translation equals the target's own x and y.
      EXPECT_NEAR(offset->dx, axis.x, 1e-12) << c.what;
      EXPECT_NEAR(offset->dy, axis.y, 1e-12) << c.what;
    }
  }
  // A wall bound to a top level may have another unconnected height, as
  // long as the donor is bound the same way.
  const WallShape donor{.top_level = 7};
  // Both boxes still end at 9, since the box takes its top from another field than the 12 ft
  // height; the double set is all that differs in height.
  const WallShape target{.y = 5, .user_height = 12, .top_level = 7};
  auto bound = match_target_wall(schema().table, wall_element(donor), wall_element(target),
                                 wall_header(donor), wall_header(target));
  EXPECT_TRUE(bound.has_value()) << bound.error();
}

TEST(TargetWallMatch, TheOpeningGraphsDependenciesReachTheTargetRenumberedAndSorted) {
  const PlacementMap placement{{500, 600}, {501, 900}, {502, 901}, {503, 902}};
  // Entries 40 and 500 already have their counterparts 40 and 600 in the target. The other three
  // become 902, 900 and 901 in the donor's order, so the expected list also proves the sorting.
  const DecodedRecord donor = wall_header({}, {503, 40, 500, 501, 502});
  DecodedRecord target = wall_header({.y = 5}, {40, 600});
  ASSERT_TRUE(transfer_wall_dependencies(donor, target, placement).has_value());
  const auto at = *single_root_target(target, "m_parents");
  std::vector<std::int64_t> got;
  for (const ArchiveValue& item :
       target.objects[at].object.field("m_deletion")->get_if<av::List>()->items)
    got.push_back(*element_id_of_value(item));
  EXPECT_EQ(got, (std::vector<std::int64_t>{40, 600, 900, 901, 902}));

  // The lists must otherwise agree.
  DecodedRecord other = wall_header({.y = 5}, {41, 600});
  auto refused = transfer_wall_dependencies(donor, other, placement);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "wall dependencies differ in m_deletion");
  EXPECT_EQ(transfer_wall_dependencies(donor, target, {}).error(), "empty placement map");
}

TEST(TargetWallMatch, TheCopiedWallKeepsTheTargetsOwnStringParameters) {
  // The donor owns a string set, the target none: the copy's set empties.
  DecodedRecord copied = wall_element({.own_strings = true});
  // The set object itself stays and is still pointed to; only its list is emptied, which is why
  // one pointer target is expected below.
  ASSERT_TRUE(adopt_target_parameter_sets(copied, wall_element({.y = 5})).has_value());
  const auto strings = copied.field_pointer_targets(0, "m_pParamValueSetAString");
  ASSERT_EQ(strings.size(), 1u);
  EXPECT_TRUE(
      copied.objects[strings[0]].object.field("m_paramSet")->get_if<av::List>()->items.empty());

  // The opposite: the target's set object joins the copy, in the root's
  // pointer order, as a new object.
  DecodedRecord bare = wall_element({});
  // The count before the call is also the index a newly appended object gets, which the last check
  // relies on.
  const std::size_t before = bare.objects.size();
  const DecodedRecord owner = wall_element({.y = 5, .own_strings = true});
  ASSERT_TRUE(adopt_target_parameter_sets(bare, owner).has_value());
  ASSERT_EQ(bare.objects.size(), before + 1);
  EXPECT_EQ(bare.objects.back().object.field("m_paramSet")->get_if<av::List>()->items.size(), 1u);
  const auto* pointer = bare.root()->field("m_pParamValueSetAString")->get_if<av::Ptr>();
  ASSERT_NE(pointer, nullptr);
  EXPECT_EQ(pointer->index, 0xFFFFFFFFu);
  // Pointers before it: the curve driver and the double set.
  EXPECT_EQ(bare.pointer_targets[0][2], before);
}

}  // namespace
}  // namespace quelmar
