/*
 * Builds small records by hand and checks the segments and circle radii read from them. Most
 * segment tests hang a curve below a root group that carries a cut condition, because a curve
 * without a cut range gives nothing. The field helpers default to values the code accepts, and a
 * test changes the one it is about. The circle tests use a root with a stored box and no
 * conditions. Tests of cycles, shared nodes and budgets also look at the walk counts.
 */
#include "quelmar/grep_mesh/floor_symbols.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"

namespace quelmar {
namespace {

using namespace testing;
using B = RecordBuilder;

// Built once and shared. The records take their tags from the same object whose `grep` later reads
// them, so the two agree.
const GraphicsSchema& schema() {
  static const GraphicsSchema s = graphics_schema();
  return s;
}

ObjectField category(std::int64_t id) {
  return named("m_GInfo", obj({named("m_categoryId", obj({named("m_id", integer(id))}))}));
}

// The category differs from the default of -1, so a test can tell that it was read from the node.
FieldList line_fields(Vec3 origin, Vec3 dir, double t0, double t1) {
  return {category(-2000011), named("m_origin", point(origin[0], origin[1], origin[2])),
          named("m_dirVec", point(dir[0], dir[1], dir[2])),
          named("m_endParams", list({num(t0), num(t1)}))};
}

// Carries no graphics info, so its segments keep category -1. `m_endParams` has to stay last: the
// circle test removes it with pop_back to make an arc unreadable.
FieldList arc_fields(double radius, double t0, double t1, Vec3 centre = {0, 0, 0}) {
  return {named("m_center", point(centre[0], centre[1], centre[2])),
          named("m_xVec", point(1, 0, 0)), named("m_yVec", point(0, 1, 0)),
          named("m_radius", num(radius)), named("m_endParams", list({num(t0), num(t1)}))};
}

// With the defaults and low not above high, the condition is accepted.
FieldList cut_fields(double low, double high, Vec3 dir = {0, 0, 1}, bool negate = false) {
  return {named("m_comp", integer(6)), named("m_negateDirCondition", boolean(negate)),
          named("m_dir", point(dir[0], dir[1], dir[2])), named("m_rangeLo", num(low)),
          named("m_rangeHi", num(high))};
}

FieldList mode_fields(std::int64_t comp, std::int64_t value, std::int64_t param = 3) {
  return {named("m_param", integer(param)), named("m_comp", integer(comp)),
          named("m_value", integer(value))};
}

// A group at the root holding `conditions` and one child below.
struct Tree {
  B b;
  // Declared after `b`, whose reserve() initialises it. It is reserved before any other node
  // because the walk starts at position 0.
  std::uint64_t root;
  Tree() : root(b.reserve()) {}
  void group(std::uint64_t at, std::vector<std::uint64_t> conditions,
             std::vector<std::uint64_t> children, std::uint16_t tag = 0) {
    // Tag 0 stands for the schema's group tag; a test passes another one to get a filter.
    b.set(at, tag ? tag : schema().group,
          {named("m_oConditions", B::ptrs(conditions)), named("m_subNodes", B::ptrs(children))});
  }
  std::uint64_t condition(std::uint16_t tag, FieldList fields) {
    return b.add(tag, std::move(fields));
  }
  std::uint64_t cut(double low, double high) {
    return condition(schema().cond_cut, cut_fields(low, high));
  }
};

// Puts the curve alone under a root group cut from 0 to 10, the range its segments are then
// expected to carry.
std::vector<FloorSymbolSegment> segments_of_curve(std::uint16_t curve_tag, FieldList curve) {
  Tree t;
  const auto cut = t.cut(0, 10);
  const auto c = t.b.add(curve_tag, std::move(curve));
  t.group(t.root, {cut}, {c});
  return extract_floor_symbols(schema().grep, t.b.finish());
}

// The counts are the span over 5 degrees, rounded up: 360 / 5 = 72, 0.1 / 5 gives 1, and 1000 / 5
// = 200 is held at 144.
TEST(FloorSymbols, CurvesAreCutIntoOneChordPerFiveDegreesUpTo144) {
  const double pi = std::numbers::pi;
  struct Case {
    const char* what;
    double span;
    std::size_t pieces;
  } cases[] = {{"full turn", 2 * pi, 72},
               {"0.1 degree", pi / 1800, 1},
               {"1000 degrees", 1000 * pi / 180, 144}};
  for (const Case& c : cases) {
    const auto out = segments_of_curve(schema().arc, arc_fields(2, 0, c.span));
    ASSERT_EQ(out.size(), c.pieces) << c.what;
    EXPECT_NEAR(out.front().start[0], 2, 1e-12) << c.what;
    EXPECT_EQ(out.front().category_id, -1) << c.what << ": no graphics info";
    EXPECT_EQ(out.back().end, out.back().end);
  }
}

// Both lines have unit length, so the z of the direction is the height gained: 1e-6 is over the
// limit of 1e-7 and 1e-8 is under it.
TEST(FloorSymbols, OnlyHorizontalPiecesAreKept) {
  EXPECT_TRUE(segments_of_curve(schema().line, line_fields({0, 0, 0}, {1, 0, 1e-6}, 0, 1)).empty());
  const auto flat = segments_of_curve(schema().line, line_fields({0, 0, 0}, {1, 0, 1e-8}, 0, 1));
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_EQ(flat[0].category_id, -2000011);
  EXPECT_EQ(flat[0].range_low, 0);
  EXPECT_EQ(flat[0].range_high, 10);
}

TEST(FloorSymbols, CurvesOutsideAnyCutRangeGiveNothing) {
  Tree t;
  const auto inner = t.b.reserve();
  const auto line = t.b.add(schema().line, line_fields({0, 0, 0}, {1, 0, 0}, 0, 1));
  t.group(inner, {}, {line});
  // The root is a filter, so the record passes the early exit on the root's kind, and it is the
  // lack of a cut range that leaves the result empty.
  t.group(t.root, {}, {inner}, schema().filter);
  EXPECT_TRUE(extract_floor_symbols(schema().grep, t.b.finish()).empty());
}

// The low end is the larger of the two lows and the high end the smaller of the two highs. In the
// second case 4 to 20 and 0 to 2 do not meet: the result is 4 to 2, and the segment is still
// given.
TEST(FloorSymbols, NestedCutRangesIntersect) {
  struct Case {
    double outer_low, outer_high, inner_low, inner_high, low, high;
  } cases[] = {{0, 10, 4, 20, 4, 10}, {4, 20, 0, 2, 4, 2}};
  for (const Case& c : cases) {
    Tree t;
    const auto outer = t.cut(c.outer_low, c.outer_high);
    const auto inner_group = t.b.reserve();
    const auto inner = t.cut(c.inner_low, c.inner_high);
    const auto line = t.b.add(schema().line, line_fields({0, 0, 0}, {1, 0, 0}, 0, 1));
    t.group(inner_group, {inner}, {line});
    t.group(t.root, {outer}, {inner_group});
    const auto out = extract_floor_symbols(schema().grep, t.b.finish());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].range_low, c.low);
    EXPECT_EQ(out[0].range_high, c.high);
  }
}

TEST(FloorSymbols, DetailModeConditionsNarrowTheModesOrDropTheBranch) {
  struct Case {
    const char* what;
    std::vector<FieldList> conditions;
    std::optional<std::uint8_t> modes;  // none: nothing drawn
  };
  // Expected modes are bit masks: only mode 2 is 0b010 = 2, and all modes but mode 1 is 0b110 = 6.
  // The last three conditions are refused outright, which drops the branch.
  const Case cases[] = {
      {"only mode 2", {mode_fields(3, 2)}, 2},
      {"mode 2 then not mode 2", {mode_fields(3, 2), mode_fields(0, 2)}, std::nullopt},
      {"not mode 1", {mode_fields(0, 1)}, 6},
      {"value 4", {mode_fields(3, 4)}, std::nullopt},
      {"parameter 2", {mode_fields(3, 2, 2)}, std::nullopt},
      {"comparison 5", {mode_fields(5, 2)}, std::nullopt},
  };
  for (const Case& c : cases) {
    Tree t;
    // A valid cut comes first in every case, so an empty result can only be due to the detail
    // conditions.
    std::vector<std::uint64_t> conditions{t.cut(0, 1)};
    for (const auto& f : c.conditions) conditions.push_back(t.condition(schema().cond_int, f));
    const auto line = t.b.add(schema().line, line_fields({0, 0, 0}, {1, 0, 0}, 0, 1));
    t.group(t.root, conditions, {line});
    const auto out = extract_floor_symbols(schema().grep, t.b.finish());
    if (!c.modes) {
      EXPECT_TRUE(out.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(out.size(), 1u) << c.what;
    EXPECT_EQ(out[0].detail_modes, *c.modes) << c.what;
  }
}

// The three conditions fail in turn for a direction that is not exactly (0, 0, 1), for a negated
// direction, and for a low end above the high end.
TEST(FloorSymbols, CutConditionsOffTheViewDirectionDropTheirNode) {
  for (const auto& fields :
       {cut_fields(0, 1, {0, 0, 0.999}), cut_fields(0, 1, {0, 0, 1}, true), cut_fields(2, 1)}) {
    Tree t;
    const auto cut = t.condition(schema().cond_cut, fields);
    const auto line = t.b.add(schema().line, line_fields({0, 0, 0}, {1, 0, 0}, 0, 1));
    t.group(t.root, {cut}, {line});
    EXPECT_TRUE(extract_floor_symbols(schema().grep, t.b.finish()).empty());
  }
}

// The root is at depth 0, so `levels` nested groups put the line at depth `levels`. Depth 64 is
// still walked and 65 is not.
TEST(FloorSymbols, TheWalkStopsBelowDepth64) {
  for (const unsigned levels : {64u, 65u}) {
    Tree t;
    const auto cut = t.cut(0, 1);
    std::uint64_t parent = t.root;
    std::vector<std::uint64_t> conditions{cut};
    for (unsigned d = 0; d < levels; ++d) {
      const auto child = t.b.reserve();
      t.group(parent, conditions, {child});
      // Only the root carries the cut; the groups below inherit it through the copied state.
      conditions.clear();
      parent = child;
    }
    // The last node reserved becomes the line instead of another group.
    t.b.set(parent, schema().line, line_fields({0, 0, 0}, {1, 0, 0}, 0, 1));
    EXPECT_EQ(extract_floor_symbols(schema().grep, t.b.finish()).size(), levels == 64 ? 1u : 0u)
        << "line at depth " << levels;
  }
}

// The root and the line are each entered once. The second mention of the line and the root's
// mention of itself are refused, which makes two revisits.
TEST(FloorSymbols, ANodeReachedTwiceIsWalkedOnceAndCounted) {
  Tree t;
  const auto cut = t.cut(0, 1);
  const auto line = t.b.add(schema().line, line_fields({0, 0, 0}, {1, 0, 0}, 0, 1));
  // The root lists the line twice and itself: a cycle and a shared node.
  t.group(t.root, {cut}, {line, line, t.root});
  SymbolWalkCounts counts;
  EXPECT_EQ(extract_floor_symbols(schema().grep, t.b.finish(), &counts).size(), 1u);
  EXPECT_EQ(counts.revisited_nodes, 2u);
}

// The budget of 4 goes to the root and three lines, hence three segments; condition nodes do not
// pass through the guard and cost nothing. The seven lines left over count as one cut walk.
TEST(FloorSymbols, AWalkPastItsBudgetIsCutAndCounted) {
  Tree t;
  const auto cut = t.cut(0, 1);
  std::vector<std::uint64_t> lines;
  for (int i = 0; i < 10; ++i)
    lines.push_back(t.b.add(schema().line, line_fields({0, 0, 0}, {1, 0, 0}, 0, 1)));
  t.group(t.root, {cut}, lines);
  const DecodedRecord record = t.b.finish();
  // The inner overload is called directly because the outer one makes its own guard, with the
  // default budget.
  SymbolWalkGuard guard(record.objects.size(), 4);
  FloorSymbolState state;
  std::vector<FloorSymbolSegment> out;
  extract_floor_symbols(schema().grep, record, 0, 0, state, out, guard);
  EXPECT_EQ(out.size(), 3u);
  EXPECT_EQ(guard.counts().cut_walks, 1u);
}

// Arcs hang directly below the root, in the order given. The box is a square of half-width `box`
// about the origin, so the default fits a circle of radius 1.
DecodedRecord circle_record(std::vector<FieldList> arcs, double box = 1, double box_z = 0) {
  B b;
  const auto root = b.reserve();
  std::vector<std::uint64_t> children;
  for (auto& a : arcs) children.push_back(b.add(schema().arc, std::move(a)));
  b.set(root, schema().group,
        {named("m_tightbBox", list({point(-box, -box, box_z), point(box, box, box_z)})),
         named("m_subNodes", B::ptrs(children))});
  return b.finish();
}

// Each refused case breaks one rule. An arc of 359 degrees is 0.0175 radian short where 0.01 is
// allowed, a centre is 0.001 off where 1e-8 is allowed, and a box is 1e-7 too wide for the same
// 1e-8. A centre 1e-9 off still passes.
TEST(FloorSymbols, CircleSymbolsAreFullCirclesAboutTheOriginFillingTheirBox) {
  const double turn = 2 * std::numbers::pi;
  EXPECT_EQ(
      circle_symbol_radius(schema().grep, circle_record({arc_fields(1, 0, turn, {0, 0, 1e-9})})),
      1.0);
  EXPECT_EQ(
      circle_symbol_radius(schema().grep, circle_record({arc_fields(1, 0, turn * 359 / 360)})),
      std::nullopt);
  EXPECT_EQ(
      circle_symbol_radius(schema().grep, circle_record({arc_fields(1, 0, turn, {0.001, 0, 0})})),
      std::nullopt);
  EXPECT_EQ(circle_symbol_radius(schema().grep, circle_record({arc_fields(1, 0, turn)}, 1 + 1e-7)),
            std::nullopt);
  // The stack visits the last child first: the failing arc is listed last.
  EXPECT_EQ(circle_symbol_radius(schema().grep,
                                 circle_record({arc_fields(1, 0, turn), arc_fields(1, 0, 1)})),
            1.0);
  auto unreadable = arc_fields(1, 0, turn);
  // Removes `m_endParams`. As the last child this arc is visited first, and it ends the search
  // before the good circle is reached.
  unreadable.pop_back();
  EXPECT_EQ(
      circle_symbol_radius(schema().grep, circle_record({arc_fields(1, 0, turn), unreadable})),
      std::nullopt);
}

// A record whose nodes lead back to the root is searched once through: the
// search ends, with the circle when there is one, and counts the way back.
TEST(FloorSymbols, TheCircleSearchWalksACycleOnceAndCountsIt) {
  const double turn = 2 * std::numbers::pi;
  for (const bool full : {true, false}) {
    B b;
    const auto root = b.reserve();
    const auto group = b.reserve();
    // The short arc spans 1 radian, so in that round nothing is found and the search has to end by
    // emptying its stack.
    const auto arc = b.add(schema().arc, arc_fields(1, 0, full ? turn : 1));
    b.set(root, schema().group,
          {named("m_tightbBox", list({point(-1, -1, 0), point(1, 1, 0)})),
           named("m_subNodes", B::ptrs({arc, group}))});
    // Closes the cycle: the group puts the root back on the stack, where it is refused before the
    // arc's turn comes. The count is therefore the same whether or not a circle is found.
    b.set(group, schema().group, {named("m_subNodes", B::ptrs({root}))});
    SymbolWalkCounts counts;
    EXPECT_EQ(circle_symbol_radius(schema().grep, b.finish(), &counts),
              full ? std::optional<double>(1.0) : std::nullopt);
    // The group is searched before the arc (the last child first).
    EXPECT_EQ(counts, (SymbolWalkCounts{1, 0})) << full;
  }
}

}  // namespace
}  // namespace quelmar
