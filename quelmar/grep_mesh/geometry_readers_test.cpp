// Field readers, the graphics class context and surface evaluation: the
// small rules every face and node of a real file goes through.

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "quelmar/archive/named_field_index.hpp"
#include "quelmar/grep_mesh/brep_surface.hpp"
#include "quelmar/grep_mesh/class_names.hpp"
#include "quelmar/grep_mesh/geometry_fields.hpp"
#include "quelmar/grep_mesh/geometry_scan.hpp"
#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"
#include "quelmar/grep_mesh/vec3_math.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

// The tag matters just to tests that judge an object by its class, such as the conditions; the
// plain field readers are given objects with tag 0.
Object object_of(FieldList fields, std::uint16_t tag = 0) {
  Object o;
  o.tag = tag;
  o.fields = std::move(fields);
  return o;
}

// A point is a list that holds three numbers once other kinds of value are passed over; anything
// else gives no value rather than a partly filled point.
TEST(GeometryFields, PointsCollectExactlyThreeNumbers) {
  // An integer counts as a number, so a mixed list still makes a point.
  EXPECT_EQ(read_xyz_field(object_of({named("p", list({integer(1), num(2.5), num(3)}))}), "p"),
            (Vec3{1, 2.5, 3}));
  // `q` exists but is a bare number, not a list, and the good point beside it under `p` must not
  // be taken instead.
  EXPECT_FALSE(read_xyz_field(object_of({named("p", point(1, 2, 3)), named("q", num(1))}), "q"));
  EXPECT_FALSE(
      read_xyz_field(object_of({named("p", list({num(1), num(2), num(3), num(4)}))}), "p"));
  // The boolean is skipped before counting, so four items still give three numbers.
  EXPECT_EQ(
      read_xyz_field(object_of({named("p", list({num(1), boolean(true), num(2), num(3)}))}), "p"),
      (Vec3{1, 2, 3}));
  // The last field of a name decides, even when an earlier one would fit.
  EXPECT_FALSE(read_xyz_field(
      object_of({named("m_origin", point(1, 2, 3)), named("m_origin", text("x"))}), "m_origin"));
  // A number field does not unwrap a list, even one that holds a single number.
  EXPECT_FALSE(read_number_field(object_of({named("n", list({num(1)}))}), "n"));
}

// The nine numbers are stored row by row while the basis vectors are columns, so each vector takes
// every third number.
TEST(GeometryFields, TransformColumnsAreTheBasis) {
  std::vector<ArchiveValue> nine;
  // The values 1 to 9 tell rows from columns: the first column is 1, 4, 7, where a reader that
  // took rows would give 1, 2, 3.
  for (int i = 1; i <= 9; ++i) nine.push_back(num(i));
  const auto t = read_transform(obj({named("m_3x3", list(nine)), named("m_or", point(7, 8, 9))}));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->basis_x, (Vec3{1, 4, 7}));
  EXPECT_EQ(t->basis_y, (Vec3{2, 5, 8}));
  EXPECT_EQ(t->basis_z, (Vec3{3, 6, 9}));
  EXPECT_EQ(t->origin, (Vec3{7, 8, 9}));
  // A tenth number refuses the transform; the first nine are not used on their own.
  auto ten = nine;
  ten.push_back(num(10));
  EXPECT_FALSE(read_transform(obj({named("m_3x3", list(ten)), named("m_or", point(0, 0, 0))})));
  // Without an origin there is no transform, rather than one placed at zero.
  EXPECT_FALSE(read_transform(obj({named("m_3x3", list(nine))})));
  EXPECT_FALSE(read_transform(num(1)));
}

TEST(GeometryFields, ListItemsAndIds) {
  const Object o = object_of(
      {named("r", av::Ref{5}), named("i", integer(3)), named("l", list({integer(1), integer(2)}))});
  // A lone reference is read as a list of one item, while a lone integer gives an empty list.
  EXPECT_EQ(list_field_items(o, "r").size(), 1u);
  EXPECT_TRUE(list_field_items(o, "i").empty());
  EXPECT_EQ(list_field_items(o, "l").size(), 2u);
  // Conversion cuts toward zero (rounding down would give -3), turns NaN into 0 and clamps values
  // beyond 64 bits, where a plain cast would be undefined.
  EXPECT_EQ(number_to_id(-2.9), -2);
  EXPECT_EQ(number_to_id(NAN), 0);
  EXPECT_EQ(number_to_id(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(number_to_id(-1e300), std::numeric_limits<std::int64_t>::min());
  // A missing field reads as -1, so it can be told from a stored 0.
  EXPECT_EQ(field_number_id(o, "missing"), -1);
}

TEST(ClassNames, OutsideTheTableIsHex) {
  const auto s = graphics_schema();
  EXPECT_EQ(class_name_of_tag(*s.grep.table, 7), "0x7");
  // Lowercase hex without padding: 500 = 1 * 256 + 15 * 16 + 4 gives 1f4.
  EXPECT_EQ(class_name_of_tag(*s.grep.table, 500), "0x1f4");
  EXPECT_EQ(class_name_of_tag(*s.grep.table, 12), "GRep");
  EXPECT_EQ(class_name_of_tag(*s.grep.table, 10), "0xa");
}

// A node class takes its kind from the closest ancestor that has one; for a surface class such as
// the plane the kind stays with the class itself.
TEST(GrepClasses, KindsFollowTheNearestAncestorForNodesOnly) {
  const auto s = graphics_schema();
  EXPECT_EQ(s.grep.kind_of(s.group), NodeKind::Group);
  EXPECT_EQ(s.grep.kind_of(s.filter), NodeKind::Filter);
  // The derived filter inherits its kind, whereas the plane's child below does not.
  EXPECT_EQ(s.grep.kind_of(s.sub_filter), NodeKind::Filter);
  EXPECT_EQ(s.grep.kind_of(s.plane), NodeKind::Plane);
  EXPECT_EQ(s.grep.kind_of(s.plane_child), NodeKind::None);
  EXPECT_EQ(s.grep.kind_of(s.plain), NodeKind::None);
  // Tags that stand for no class of the table give None instead of reading outside it.
  EXPECT_EQ(s.grep.kind_of(3), NodeKind::None);
  EXPECT_EQ(s.grep.kind_of(9999), NodeKind::None);

  // Of two classes with one name only the first is the named class.
  TableBuilder b;
  b.add("GGroup", {});
  // `derived` hangs below this duplicate, so a lookup that compared ancestors by name instead of
  // by tag would wrongly make both of them groups.
  const auto second = b.add("GGroup", {});
  const auto derived = b.add("MyGroup", {}, second);
  const auto grep = GrepClasses::from_class_table(b.build());
  EXPECT_EQ(grep.kind_of(second), NodeKind::None);
  EXPECT_EQ(grep.kind_of(derived), NodeKind::None);
}

// What the meshing and the scan take of a table's classes is kept with the
// table: tables whose classes have other tags (two releases), one without
// them (damaged) between, and the first again, each give their own
// classes' kinds and flags; a copy given one more class gives that class's.
TEST(GrepClasses, KindsAndFlagsAreThoseOfTheirOwnTable) {
  struct Tags {
    std::uint16_t group = 0, wall = 0;
  };
  // Builds the same four classes after `leading` filler classes, which shifts the tags of the
  // group and the wall, and reports both tags through `tags`.
  const auto table_of = [](int leading, Tags& tags) {
    TableBuilder b;
    for (int i = 0; i < leading; ++i) b.add("Leading" + std::to_string(i), {});
    b.add("GRep", {});
    tags.group = b.add("GGroup", {});
    const auto element = b.add("Element", {});
    tags.wall = b.add("Wall", {}, element);
    return std::make_shared<const ClassTable>(b.build());
  };
  Tags first_tags, shifted_tags;
  const auto first = table_of(0, first_tags);
  const auto shifted = table_of(3, shifted_tags);
  // `check` expects one table's group tag to be a group and the other's not to be; equal tags
  // would make those two expectations contradict each other.
  ASSERT_NE(first_tags.group, shifted_tags.group);
  // Has a GRep class, so a scan can still be created on it, but no groups and no elements.
  TableBuilder damaged_builder;
  damaged_builder.add("GRep", {});
  const auto damaged = std::make_shared<const ClassTable>(damaged_builder.build());
  // Asks a table for its own tags and for those of the other table; results carried over from the
  // other table would fail on both counts.
  const auto check = [](const std::shared_ptr<const ClassTable>& table, const Tags& own,
                        const Tags& other) {
    const GrepClasses grep = GrepClasses::from_class_table(table);
    EXPECT_EQ(grep.kind_of(own.group), NodeKind::Group);
    EXPECT_EQ(grep.kind_of(other.group), NodeKind::None);
    const auto scan = GeometryScan::create(table);
    ASSERT_TRUE(scan);
    EXPECT_TRUE(class_flag(scan->element_classes, own.wall));
    EXPECT_FALSE(class_flag(scan->element_classes, other.wall));
    // The information's root layouts, read by every batch of the scan,
    // are its own table's: a record is only read with that table.
    ASSERT_NE(scan->info_root_layouts, nullptr);
    // Compares addresses, not contents: the layouts must refer to this very table object.
    EXPECT_EQ(&scan->info_root_layouts->table(), table.get());
  };
  check(first, first_tags, shifted_tags);
  check(shifted, shifted_tags, first_tags);
  // The group tag comes from the first table; here it must find nothing, although that table was
  // in use just before.
  const GrepClasses none = GrepClasses::from_class_table(damaged);
  EXPECT_EQ(none.kind_of(first_tags.group), NodeKind::None);
  // Creation succeeds without an element class, and the flags are then empty rather than a list of
  // false values.
  ASSERT_TRUE(GeometryScan::create(damaged));
  EXPECT_TRUE(GeometryScan::create(damaged)->element_classes.empty());
  // Asked again after two other tables, so results kept from whichever table came last would show
  // here.
  check(first, first_tags, shifted_tags);

  // The copy is made after the first table's kinds have been worked out, so anything the copy
  // brought along would lack the class added next.
  ClassTable grown = *first;
  ClassDef filter;
  filter.name = "GFilter";
  // A class's tag is its index plus `kFirstClassTag`. The size is read before the push, so it is
  // the index the new class will get.
  filter.tag = static_cast<std::uint16_t>(grown.classes.size() + kFirstClassTag);
  grown.classes.push_back(filter);
  // Has to follow the push so that the new class is covered, and come before the table is handed
  // over as const.
  trace_lineages(grown);
  const GrepClasses grown_grep =
      GrepClasses::from_class_table(std::make_shared<const ClassTable>(std::move(grown)));
  // `filter` was copied into the table, so its tag can still be read after `grown` has been moved
  // from.
  EXPECT_EQ(grown_grep.kind_of(filter.tag), NodeKind::Filter);
  EXPECT_EQ(grown_grep.kind_of(first_tags.group), NodeKind::Group);
}

// Checks single conditions against the context's view direction and mode, including the cases
// where the condition falls back to its negate flag.
TEST(GrepClasses, ConditionsUnderModeAndDirection) {
  auto s = graphics_schema();
  const double d_at = 0.001745329251994328;
  // A direction whose dot with the default view direction is exactly d_at.
  const double k = d_at / s.grep.direction[0];
  struct Case {
    const char* name;
    Object condition;
    bool holds;
  };
  // The order matters: the sixth entry, which depends on the mode, is picked out by index after
  // the loop.
  const std::vector<Case> cases = {
      {"cut yields negate", object_of({named("m_negateDirCondition", boolean(true))}, s.cond_cut),
       true},
      {"dir comp 10 at the threshold",
       object_of({named("m_comp", integer(10)), named("m_dir", point(k, 0, 0))}, s.cond_dir), true},
      {"dir d = 0 leaves negate",
       object_of({named("m_comp", integer(11)), named("m_dir", point(0, 0, 0))}, s.cond_dir),
       false},
      {"dir d = 0 negated",
       object_of({named("m_comp", integer(10)), named("m_dir", point(0, 0, 0)),
                  named("m_negateDirCondition", boolean(true))},
                 s.cond_dir),
       true},
      {"dir comp 12 yields negate",
       object_of({named("m_comp", integer(12)), named("m_dir", point(1, -1, 1))}, s.cond_dir),
       false},
      {"int param 3 equals mode",
       object_of({named("m_param", integer(3)), named("m_comp", integer(3)),
                  named("m_value", integer(3))},
                 s.cond_int),
       true},
      {"int param 7 always",
       object_of({named("m_param", integer(7)), named("m_comp", integer(5)),
                  named("m_negateDirCondition", boolean(true))},
                 s.cond_int),
       true},
      {"int without fields", object_of({}, s.cond_int), false},
      {"selected never", object_of({}, s.cond_selected), false},
      {"kind 0 holds", object_of({}, s.plain), true},
  };
  for (const Case& c : cases) EXPECT_EQ(s.grep.condition_holds(c.condition), c.holds) << c.name;
  // The sixth condition compares the mode with 3 for equality. It held above and must fail once
  // the mode is 1, which shows that the mode is read at each call.
  s.grep.mode = 1;
  EXPECT_FALSE(s.grep.condition_holds(cases[5].condition));
}

// Checks visibility both through a whole node and through the bare flags and command, which must
// agree.
TEST(GrepClasses, NodeVisibility) {
  // Without a command the field is left out altogether, rather than written with some default.
  const auto info = [](std::int64_t flags, std::optional<std::int64_t> command) {
    FieldList f{named("m_flags", integer(flags))};
    if (command) f.push_back(named("m_controlCommand", integer(*command)));
    return object_of({named("m_GInfo", obj(f))});
  };
  struct Case {
    std::int64_t flags;
    std::optional<std::int64_t> command;
    bool visible;
  };
  // Flags of 0x20 hide a node, and 0x4000 does not outweigh them: 0x4020 is hidden too. Command 2
  // hides a node unless 0x4000 is set. The shift binds tighter than the bitwise or, so `0x10000 |
  // 0x20 << 16` is 0x210000, whose low 16 bits are zero. In the same way 0x80000 shows, while
  // 0x80100 hides through its 0x100.
  const std::vector<Case> cases{
      {0x4000, 2, true},
      {0, 2, false},
      {0x20, 0, false},
      {0x4020, std::nullopt, false},
      {0x10000 | 0x20 << 16, std::nullopt, true},  // only the low 16 bits
      {0x10000 | 0x4000 << 16, 2, false},          // nor the allowing bit above them
      {0x80000, 0, true},
      {0x80100, std::nullopt, false},
      {-1, std::nullopt, false},
  };
  for (const Case& c : cases) {
    const std::string name =
        "flags " + std::to_string(c.flags) + ", command " + std::to_string(c.command.value_or(-1));
    EXPECT_EQ(node_visible(info(c.flags, c.command)), c.visible) << name;
    // What the face bytes' reader judges by, without the graphics info's object.
    EXPECT_EQ(graphics_info_shows(c.flags, c.command.value_or(0)), c.visible) << name;
  }
  // A node without graphics info is visible.
  EXPECT_TRUE(node_visible(object_of({})));
}

// The test returns the flags along with the verdict, and leaves them unset when the node has no
// integer flags to judge by.
TEST(GrepClasses, GraphicsInfoTestGivesTheFlagsItJudgedBy) {
  struct Case {
    const char* name;
    Object node;
    bool visible;
    std::optional<std::int64_t> flags;
  };
  // Where a name is repeated the last field decides, for the graphics info as well as for its
  // flags and command. A last field of the wrong type does not fall back to an earlier one: flags
  // 0x20 followed by a non-integer show the node, and command 2 followed by a non-integer no
  // longer hides it.
  const std::vector<Case> cases{
      {"no fields", object_of({}), true, std::nullopt},
      {"no graphics info", object_of({named("m_other", integer(0x20))}), true, std::nullopt},
      {"graphics info of no fields", object_of({named("m_GInfo", obj({}))}), true, std::nullopt},
      {"graphics info without flags",
       object_of({named("m_GInfo", obj({named("m_controlCommand", integer(0))}))}), true,
       std::nullopt},
      {"flags that are no integer",
       object_of({named("m_GInfo", obj({named("m_flags", num(0x80020))}))}), true, std::nullopt},
      {"hidden, its flags given",
       object_of({named("m_GInfo", obj({named("m_flags", integer(0x80020))}))}), false, 0x80020},
      {"the last graphics info wins",
       object_of({named("m_GInfo", obj({named("m_flags", integer(0x20))})),
                  named("m_GInfo", obj({named("m_flags", integer(0x80000))}))}),
       true, 0x80000},
      {"the last flags win",
       object_of({named(
           "m_GInfo", obj({named("m_flags", integer(0x4000)), named("m_controlCommand", integer(2)),
                           named("m_flags", integer(0x20))}))}),
       false, 0x20},
      {"the last command wins",
       object_of({named("m_GInfo",
                        obj({named("m_controlCommand", integer(2)), named("m_flags", integer(0)),
                             named("m_controlCommand", integer(0))}))}),
       true, 0},
      {"command ahead of the flags",
       object_of({named(
           "m_GInfo", obj({named("m_controlCommand", integer(2)), named("m_other", integer(0x4000)),
                           named("m_flags", integer(0))}))}),
       false, 0},
      {"last flags that are no integer",
       object_of(
           {named("m_GInfo", obj({named("m_flags", integer(0x20)), named("m_flags", num(0x20))}))}),
       true, std::nullopt},
      {"last command that is no integer",
       object_of({named("m_GInfo",
                        obj({named("m_controlCommand", integer(2)), named("m_flags", integer(0)),
                             named("m_controlCommand", num(2))}))}),
       true, 0},
  };
  for (const Case& c : cases) {
    const GraphicsInfoTest test = test_graphics_info(c.node);
    EXPECT_EQ(test.visible, c.visible) << c.name;
    // Both entry points must reach the same verdict for odd nodes as well.
    EXPECT_EQ(test.visible, node_visible(c.node)) << c.name;
    // Unset flags differ from flags of 0, so a reader that gave 0 for missing flags would fail
    // here.
    EXPECT_EQ(test.flags, c.flags) << c.name;
  }
}

// The plane's axes are not unit vectors; their lengths are the distance covered per unit of u and
// v.
TEST(BrepSurface, PlaneScalesByItsAxes) {
  const BrepSurface plane = surface::Plane{{1, 0, 0}, {2, 0, 0}, {0, 3, 0}};
  // Origin plus both axes: (1, 0, 0) + (2, 0, 0) + (0, 3, 0) = (3, 3, 0).
  EXPECT_EQ(eval_surface_point(plane, 1, 1), (Vec3{3, 3, 0}));
  EXPECT_EQ(parameter_scale(plane, 0, 0), (std::pair<double, double>{2, 3}));
  // The cross product of the axes is (0, 0, 6), which has to come back at unit length.
  EXPECT_EQ(surface_normal(plane, 0, 0), (Vec3{0, 0, 1}));
  // Axes of zero length span no plane; the normal is then zero rather than NaN from a division by
  // zero.
  const BrepSurface flat = surface::Plane{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  EXPECT_EQ(surface_normal(flat, 0, 0), (Vec3{0, 0, 0}));
}

TEST(BrepSurface, ConeNappesAndApex) {
  const double h = std::numbers::pi / 4;
  const BrepSurface cone =
      surface::Cone{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, std::sin(h), std::cos(h)};
  // At v = 0 the radius is zero, so whatever the angle the point is exactly the apex.
  for (double u : {0.0, 1.0, 3.0}) EXPECT_EQ(eval_surface_point(cone, u, 0), (Vec3{0, 0, 0}));
  // Crossing the apex turns the normal round, so the same angle on the two nappes gives opposite
  // vectors.
  const Vec3 up = surface_normal(cone, 0, 1), down = surface_normal(cone, 0, -1);
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(up[i], -down[i]);
  // Negative v runs to the other nappe: z is -cos(45°), about -0.71.
  EXPECT_LT(eval_surface_point(cone, 0, -1)[2], 0);
}

TEST(BrepSurface, HermitePatchOfTwoByTwoNodes) {
  auto grid = std::make_unique<HermiteGrid>();
  grid->u_params = {0, 2};
  grid->v_params = {0, 1};
  // Nodes are stored with u running fastest: (u, v) = (0, 0), (2, 0), (0, 1), (2, 1).
  grid->points = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}};
  // Tangents of a flat bilinear patch: the patch is the plane itself,
  // also outside the parameter ranges.
  grid->u_tangents = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
  // Tangents are per unit of the parameter, not per span: x grows by 2 over a u span of 2, so the
  // u tangent is 1. A reader that did not scale them by the span length would bend the patch and
  // miss the expected points.
  grid->v_tangents = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
  grid->twists = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  const BrepSurface s = surface::Hermite{std::move(grid)};
  // The last pair lies outside both ranges and must be extrapolated, not clamped to the edge.
  for (const auto& [u, v] : {std::pair{0.5, 0.25}, {1.5, 0.9}, {3.0, -1.0}}) {
    const Vec3 p = eval_surface_point(s, u, v);
    EXPECT_NEAR(p[0], u, 1e-12);
    EXPECT_NEAR(p[1], v, 1e-12);
    EXPECT_NEAR(p[2], 0, 1e-12);
  }
}

// A cylinder's and a cone's point from the cosine and sine of u, as the
// refinement takes it from an angle it met before: the bits of the point
// evaluated at u, wherever u and v lie (both signs, past a turn, far out).
TEST(BrepSurface, TurnedPointsAreTheEvaluatedOnes) {
  std::vector<BrepSurface> turned;
  turned.push_back(
      surface::Cylinder{{10.25, -3.5, 7}, {0.6, 0.8, 0}, {-0.8, 0.6, 0}, {0, 0, 1}, 2.5});
  turned.push_back(
      surface::Cone{{1, 2, 3}, {1, 0, 0}, {0, 0.6, 0.8}, {0, -0.8, 0.6}, 0.5, 0.8660254037844386});
  // A plane has no angle in u, so the shortcut does not apply to it.
  EXPECT_FALSE(surface_turns_by_angle(surface::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  for (std::size_t i = 0; i < turned.size(); ++i) {
    EXPECT_TRUE(surface_turns_by_angle(turned[i]));
    for (const double u : {0.0, -0.0, 0.3, -1.25, 3.14159, 7.5, 1e6})
      for (const double v : {0.0, 0.6, -2.5, 1e5}) {
        // The cosine goes in before the sine, both taken from the same u that the plain evaluation
        // gets.
        const Vec3 p = eval_turned_surface_point(turned[i], std::cos(u), std::sin(u), v);
        // Compared exactly, with no tolerance: a point must not depend on which of the two ways it
        // was reached.
        EXPECT_EQ(p, eval_surface_point(turned[i], u, v)) << i << " at " << u << ", " << v;
      }
  }
}

// The normal of the surfaces without a closed form is the cross product of
// central differences of `eval_surface_point`; it shares the points those
// differences have in common, and must give the same bits (the meshes and
// the engine state are compared bytewise across builds). Each surface is
// asymmetric in u and v, so that a side, the profile or a parameter taken
// for the other shows.
TEST(BrepSurface, SharedNormalPointsAreTheEvaluatedOnes) {
  // The plain reference: four separate evaluations around (u, v). The differences are not divided
  // by 2e, since normalising drops the length anyway, and a division could change the last bits.
  const auto differences = [](const BrepSurface& s, double u, double v) {
    constexpr double e = 1e-5;
    const Vec3 du = vec::sub(eval_surface_point(s, u + e, v), eval_surface_point(s, u - e, v));
    const Vec3 dv = vec::sub(eval_surface_point(s, u, v + e), eval_surface_point(s, u, v - e));
    // The order du × dv decides which side the normal points to.
    return vec::normalised(vec::cross(du, dv));
  };
  const BrepCurve arc = curve::Arc{{1, 2, 0}, {1, 0, 0}, {0, 1, 0.3}, 2.5};
  const BrepCurve line = curve::Line{{0, 0, 4}, {3, 1, 0.5}};
  // The knots are unevenly spaced (0.7, then 1.3), so a mistaken span or span length changes the
  // point.
  const BrepCurve spline = curve::HermiteSpline{
      {0, 0.7, 2}, {{0, 0, 0}, {1, 2, 0.5}, {3, 1, 1}}, {{1, 1, 0}, {2, -1, 0.2}, {0.5, 0.5, 1}}};
  std::vector<BrepSurface> surfaces;
  // The ruled surfaces cover a curve on both sides, a curve against a point and a point against a
  // curve. Each curve side has a parameter range of its own.
  surfaces.push_back(
      surface::Ruled{surface::RuledCurveSide{arc, 0.2, 1.9}, surface::RuledCurveSide{line, -1, 2}});
  surfaces.push_back(surface::Ruled{surface::RuledCurveSide{spline, 0, 2}, Vec3{5, 5, 5}});
  surfaces.push_back(surface::Ruled{Vec3{-1, 0, 2}, surface::RuledCurveSide{arc, 1, 3}});
  // Two revolutions with different profiles and frames, so that mixed-up axes show as well.
  surfaces.push_back(surface::Revolution{spline, {0.5, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  surfaces.push_back(surface::Revolution{arc, {0, 0, 0}, {0, 0.8, 0.6}, {1, 0, 0}, {0, 0.6, -0.8}});
  for (std::size_t i = 0; i < surfaces.size(); ++i)
    for (const auto& [u, v] : {std::pair{0.3, 0.6}, {1.7, -0.4}, {0.0, 1.0}, {2.9, 2.2}}) {
      SCOPED_TRACE(::testing::Message() << "surface " << i << " at " << u << ", " << v);
      EXPECT_EQ(surface_normal(surfaces[i], u, v), differences(surfaces[i], u, v));
    }
  // Many points at once, u repeated (and zero of both signs), as a face's
  // vertices give them: each the normal of its own point.
  const std::vector<std::array<double, 2>> points{{0.3, 0.6}, {0.3, -0.4}, {1.7, 0.6}, {0.3, 2.2},
                                                  {0.0, 1.0}, {-0.0, 0.5}, {1.7, -0.4}};
  for (std::size_t i = 0; i < surfaces.size(); ++i) {
    // A marker entry already in the list: the call must append behind it, neither clearing nor
    // overwriting it.
    std::vector<Vec3> normals{{9, 9, 9}};
    surface_normals(surfaces[i], points, normals);
    // Stops the test before the loop below could index past a list that came out short; seven
    // points and the marker make eight.
    ASSERT_EQ(normals.size(), points.size() + 1) << "surface " << i;
    EXPECT_EQ(normals[0], (Vec3{9, 9, 9})) << "surface " << i;
    for (std::size_t k = 0; k < points.size(); ++k)
      EXPECT_EQ(normals[k + 1], surface_normal(surfaces[i], points[k][0], points[k][1]))
          << "surface " << i << " point " << k;
  }
  // A cylinder's normals, worked out once for each u, and a cone's: each
  // the normal of its own point too.
  std::vector<BrepSurface> turned;
  // These two have closed-form normals, so they are checked against the single-point function
  // instead of the differences.
  turned.push_back(surface::Cylinder{{1, 2, 3}, {0.6, 0.8, 0}, {-0.8, 0.6, 0}, {0, 0, 1}, 2.5});
  turned.push_back(
      surface::Cone{{0, 0, 1}, {1, 0, 0}, {0, 0.6, 0.8}, {0, -0.8, 0.6}, 0.5, 0.8660254037844386});
  for (std::size_t i = 0; i < turned.size(); ++i) {
    std::vector<Vec3> normals{{9, 9, 9}};
    surface_normals(turned[i], points, normals);
    ASSERT_EQ(normals.size(), points.size() + 1) << "turned surface " << i;
    EXPECT_EQ(normals[0], (Vec3{9, 9, 9})) << "turned surface " << i;
    for (std::size_t k = 0; k < points.size(); ++k)
      EXPECT_EQ(normals[k + 1], surface_normal(turned[i], points[k][0], points[k][1]))
          << "turned surface " << i << " point " << k;
  }
}

TEST(BrepSurface, KnotSpans) {
  const std::vector<double> p{0, 1, 1, 3};
  // At a repeated knot the span chosen is the empty one, from 1 to 1, and its local parameter is
  // set to 0 because dividing by its length would be 0 / 0.
  EXPECT_EQ(find_knot_span(p, 1).index, 1u);
  EXPECT_EQ(find_knot_span(p, 1).local, 0);  // the zero-length span
  // Parameters outside the knots use the first or the last span.
  EXPECT_EQ(find_knot_span(p, -5).index, 0u);
  EXPECT_EQ(find_knot_span(p, 10).index, 2u);
  // The local parameter is not clamped: (10 - 1) / (3 - 1) = 4.5, so a curve carries on past its
  // end.
  EXPECT_DOUBLE_EQ(find_knot_span(p, 10).local, 4.5);
  EXPECT_EQ(find_knot_span(p, 2).index, 2u);
  // Both knots are 0, so the one span has no length and the curve stays at its first point.
  const BrepCurve spline =
      curve::HermiteSpline{{0, 0}, {{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 0, 0}}};
  EXPECT_EQ(eval_curve_point(spline, 0.5), (Vec3{0, 0, 0}));
}

// A surface that cannot be read gives a label naming its class, with the class of the unreadable
// side in brackets for a ruled surface.
TEST(BrepSurface, ReadingRefusesWithLabels) {
  const auto s = graphics_schema();
  RecordBuilder b;
  // Has to be added first, since the ruled surface below points to object 0. It has a centre but
  // no axes or radius, so it cannot be read as a curve.
  const auto arc = b.add(s.arc, {named("m_center", point(0, 0, 0))});
  const auto ruled = b.add(s.ruled, {named("m_Point1", point(0, 0, 0)),
                                     named("m_pProfileCurve2", RecordBuilder::ptr(0))});
  // Its second side is a good point, so the four-number first side alone is what refuses it.
  const auto bad_ruled = b.add(s.ruled, {named("m_Point1", list({num(1), num(2), num(3), num(4)})),
                                         named("m_Point2", point(0, 0, 1))});
  const auto line =
      b.add(s.line, {named("m_origin", point(0, 0, 1)), named("m_dirVec", point(1, 0, 0)),
                     named("m_endParams", list({num(0), num(2)}))});
  // One side is a point and the other a line, which makes a readable surface that narrows to the
  // point at v = 0.
  const auto cone_like = b.add(s.ruled, {named("m_Point1", point(0, 0, 0)),
                                         named("m_pProfileCurve2", RecordBuilder::ptr(line))});
  // Two u and two v parameters call for four nodes, and the list has three.
  FieldList hermite{named("m_uParams", list({num(0), num(1)})),
                    named("m_vParams", list({num(0), num(1)})),
                    named("m_NodeArray", list({obj({}), obj({}), obj({})}))};
  const auto short_hermite = b.add(s.hermite, hermite);
  // A plane without its y axis, and one whole.
  const auto axis_short =
      b.add(s.plane, {named("m_origin", point(0, 0, 0)), named("m_xVec", point(1, 0, 0))});
  const auto plane =
      b.add(s.plane, {named("m_origin", point(0, 0, 1)), named("m_xVec", point(1, 0, 0)),
                      named("m_yVec", point(0, 2, 0))});
  // Finished after the last add; the values returned by `add` are then used to find the objects in
  // this record.
  const DecodedRecord r = b.finish();

  // An arc is a curve, not a surface, so it is refused under its own class name.
  auto arc_surface = read_surface_definition(s.grep, r, arc);
  ASSERT_FALSE(arc_surface);
  EXPECT_EQ(arc_surface.error(), "GArc");
  auto unreadable_side = read_surface_definition(s.grep, r, ruled);
  ASSERT_FALSE(unreadable_side);
  EXPECT_EQ(unreadable_side.error(), "RuledSurf(GArc)");
  EXPECT_FALSE(read_surface_definition(s.grep, r, bad_ruled));
  EXPECT_FALSE(read_surface_definition(s.grep, r, short_hermite));
  auto ok = read_surface_definition(s.grep, r, cone_like);
  ASSERT_TRUE(ok);
  // u runs from 0 to 1 over the line's range of 0 to 2, so 0.5 is line parameter 1: (0, 0, 1) +
  // (1, 0, 0). At v = 1 the point lies on that second side.
  EXPECT_EQ(eval_surface_point(*ok, 0.5, 1), (Vec3{1, 0, 1}));
  EXPECT_EQ(eval_surface_point(*ok, 0.5, 0), (Vec3{0, 0, 0}));
  // A missing axis refuses the plane; it is not filled in with zeros, which would give a surface
  // without a normal.
  auto unreadable_plane = read_surface_definition(s.grep, r, axis_short);
  ASSERT_FALSE(unreadable_plane);
  EXPECT_EQ(unreadable_plane.error(), "Plane");
  auto read_plane = read_surface_definition(s.grep, r, plane);
  ASSERT_TRUE(read_plane);
  // The y axis keeps its stored length of 2: (0, 0, 1) + (1, 0, 0) + (0, 2, 0) = (1, 2, 1).
  EXPECT_EQ(eval_surface_point(*read_plane, 1, 1), (Vec3{1, 2, 1}));
}

}  // namespace
}  // namespace quelmar
