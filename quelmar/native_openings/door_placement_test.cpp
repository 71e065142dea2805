// The door placement checks on a door and its wall built here: a door moved
// along its wall passes with the numbers the calibration takes, and one
// change at a time meets each refusal.

#include "quelmar/native_openings/door_placement.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"
#include "quelmar/partitions/frame_layout.hpp"

namespace quelmar {
namespace {

using namespace testing;
using B = RecordBuilder;

// The class table these tests decode against, with the tag each class received when it was added.
// Records are built from the tags, so a case can swap one class for another by changing a number.
struct Schema {
  ClassTable table;
  std::uint16_t vwall, wall, driver, line, arc, cutout, header, box, instance, door, window, info,
      graphics;
};

// The static is filled on the first call and shared afterwards, so tags taken in one case fit the
// table passed to the checks in another.
const Schema& schema() {
  static const Schema s = [] {
    TableBuilder b;
    Schema out{};
    out.vwall = b.add("VWall", {});
    // SWall names VWall as its base. The host check asks for a class descending from VWall, so
    // this link is what lets the plain wall pass, while CurveDriver, which has no base, fails.
    out.wall = b.add("SWall", {}, out.vwall);
    out.driver = b.add("CurveDriver", {});
    out.line = b.add("GLine", {});
    out.arc = b.add("GArc", {});
    out.cutout = b.add("WallCutoutGStep", {});
    out.header = b.add("ElemHeader", {});
    out.box = b.add("BBox", {});
    out.instance = b.add("FamilyInstance", {});
    out.door = b.add("FamInstDoor", {});
    out.window = b.add("FamInstWindow", {});
    out.info = b.add("InstanceInfo", {});
    out.graphics = b.add("GElement", {});
    out.table = b.build();
    return out;
  }();
  return s;
}

constexpr std::int64_t kWall = 10, kDoor = 20;

ArchiveValue id(std::int64_t v) { return obj({named("m_id", integer(v))}); }
// A category id sits one object deeper than an element id: m_id holds an object whose own m_id is
// the number.
ArchiveValue category(std::int64_t v) {
  return obj({named("m_id", obj({named("m_id", integer(v))}))});
}

// A door at parameter t along a wall on the x axis (or along `dir`), its
// parts changeable by a case.
struct Door {
  double t = 4;
  std::array<double, 3> dir{1, 0, 0};
  std::uint16_t curve = 0;  // GLine unless set
  std::uint16_t spec = 0;   // FamInstDoor unless set
  std::uint16_t wall_class = 0;
  int cuts = 1;
  std::int64_t cut_something = 1;
  std::int64_t door_category = kDoorsCategory;
  // Written to the door's m_hostId alone. The wall keeps id 10, so 11 here leaves the wall's cut
  // naming a door that names another host.
  std::int64_t host = kWall;
  // Shifts of the transform origin and of each box beyond the move.
  double transform_extra = 0, header_box_extra = 0, graphics_box_extra = 0;
  // Added to m_hostParam but not to the origin, which makes the two disagree.
  double host_param_extra = 0;
};

// Builds five records: element and header records for both the wall and the door, and the door's
// graphics. Origin, transform, host parameter and both boxes are derived from t, so changing t
// alone gives a consistent move, and each extra puts one of them out of step.
NativeRecordMap records(const Door& d) {
  // The extra goes on x, which is along the wall for the default direction. With t 6.5 and extra
  // 0.001 the point is at 6.501, so it has moved 2.501 from 4 while the instance origin moved 2.5.
  const auto at = [&](double along, double extra = 0) {
    return point(d.dir[0] * along + extra, d.dir[1] * along, d.dir[2] * along);
  };
  NativeRecordMap out;
  {
    B b;
    // Reserved first and filled last: the root's pointers need what add returns for the objects
    // below it.
    const auto root = b.reserve();
    const auto line = b.add(
        d.curve ? d.curve : schema().line,
        {named("m_origin", point(0, 0, 0)), named("m_dirVec", point(d.dir[0], d.dir[1], d.dir[2])),
         named("m_endParams", list({num(0), num(10)}))});
    const auto driver = b.add(schema().driver, {named("m_pCrv", B::ptr(line))});
    // Each cut names this door, so two of them break the rule of a single cut and zero leaves none
    // to find.
    for (int i = 0; i < d.cuts; ++i)
      b.add(schema().cutout,
            {named("m_instId", id(kDoor)), named("m_bCutSomething", integer(d.cut_something))});
    b.set(root, d.wall_class ? d.wall_class : schema().wall,
          {named("m_id", id(kWall)), named("m_pCurveDriver", B::ptr(driver))});
    out.emplace(std::pair(kWall, kElementFrameKind), b.finish());
  }
  {
    B b;
    const auto root = b.reserve();
    const auto spec = b.add(d.spec ? d.spec : schema().door, {named("x", integer(0))});
    const auto info =
        b.add(schema().info, {named("m_Trf", obj({named("m_or", at(d.t, d.transform_extra))}))});
    b.set(root, schema().instance,
          {named("m_hostId", id(d.host)), named("m_instOrigin", at(d.t)),
           named("m_hostParam", num(d.t + d.host_param_extra)),
           named("m_oFamInstSpec", B::ptr(spec)), named("m_pInstanceInfo", B::ptr(info))});
    out.emplace(std::pair(kDoor, kElementFrameKind), b.finish());
  }
  // Two by 0.4 by 7 feet around the door, minimum corner first. At t 4 the box runs from x 3 to 5,
  // at t 6.5 from 5.5 to 7.5.
  const auto box = [&](double extra) {
    const double x = d.dir[0] * d.t + extra, y = d.dir[1] * d.t;
    return list({num(x - 1), num(y - 0.2), num(0), num(x + 1), num(y + 0.2), num(7)});
  };
  {
    B b;
    const auto root = b.reserve();
    const auto bbox = b.add(schema().box, {named("m_minmax", box(d.header_box_extra))});
    b.set(root, schema().header,
          {named("m_categroryId", category(d.door_category)), named("m_pBBox", B::ptr(bbox))});
    out.emplace(std::pair(kDoor, kPlainFrameKind), b.finish());
  }
  {
    B b;
    b.add(schema().graphics, {named("m_bBox", box(d.graphics_box_extra))});
    out.emplace(std::pair(kDoor, kGraphicsFrameKind), b.finish());
  }
  {
    B b;
    b.add(schema().header, {named("m_categroryId", category(kWallsCategory))});
    out.emplace(std::pair(kWall, kPlainFrameKind), b.finish());
  }
  return out;
}

TEST(DoorPlacement, TheDoorAndItsOneCutAndEachRefusal) {
  struct Case {
    const char* what;
    std::function<void(Door&)> change;
    std::string want;  // "" for accepted
  };
  const std::string not_door = "expected a native door and its single reciprocal wall cut";
  const Case cases[] = {
      {"the plain door", [](Door&) {}, ""},
      {"a window", [](Door& d) { d.spec = schema().window; }, not_door},
      {"two cuts", [](Door& d) { d.cuts = 2; }, not_door},
      {"no cut", [](Door& d) { d.cuts = 0; }, not_door},
      {"a cut that cut nothing", [](Door& d) { d.cut_something = 0; }, not_door},
      {"another host", [](Door& d) { d.host = 11; }, not_door},
      {"a window's category", [](Door& d) { d.door_category = kWindowsCategory; }, not_door},
      {"a host that is no wall", [](Door& d) { d.wall_class = schema().driver; }, not_door},
  };
  for (const Case& c : cases) {
    Door door;
    c.change(door);
    const auto got = require_door_hosted_by_wall(schema().table, kWall, kDoor, records(door));
    EXPECT_EQ(got ? std::string() : got.error().text(), c.want) << c.what;
  }
  NativeRecordMap partial = records(Door{});
  // The map is keyed (id, kind), while the refusal prints (kind, id).
  partial.erase({kWall, kPlainFrameKind});
  const auto missing = require_door_hosted_by_wall(schema().table, kWall, kDoor, partial);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "native record (101, 10) is missing");
}

TEST(DoorPlacement, OnlyAMoveAlongTheWallPassesWithTheCalibrationNumbers) {
  struct Case {
    const char* what;
    std::function<void(Door&)> change;  // of the donor
    std::string want;
  };
  const std::string moved =
      "native opening positions differ by more than translation along the host";
  const std::string boxes = "native opening bounds do not follow the placement";
  // A shift of 5e-8 is half the tolerance and counts as no move. At t 10 the door's records agree
  // with each other, yet it is refused because 10 is the wall's end parameter.
  const Case cases[] = {
      {"moved along the wall", [](Door& d) { d.t = 6.5; }, ""},
      {"not moved", [](Door&) {}, moved},
      {"moved by less than the tolerance", [](Door& d) { d.t = 4 + 5e-8; }, moved},
      {"the transform origin moved aside",
       [](Door& d) {
         d.t = 6.5;
         d.transform_extra = 1e-3;
       },
       moved},
      {"the header box left behind",
       [](Door& d) {
         d.t = 6.5;
         // Cancels the move of 2.5, so the box stays at x 3 to 5.
         d.header_box_extra = -2.5;
       },
       boxes},
      {"the graphics box moved further",
       [](Door& d) {
         d.t = 6.5;
         // Twice the 1e-7 tolerance, which is enough to be refused.
         d.graphics_box_extra = 2e-7;
       },
       boxes},
      {"at the wall's end parameter", [](Door& d) { d.t = 10; },
       "native opening position differs from its wall parameter"},
      {"a parameter off the origin",
       [](Door& d) {
         d.t = 6.5;
         d.host_param_extra = 1e-3;
       },
       "native opening position differs from its wall parameter"},
  };
  const NativeRecordMap source = records(Door{});
  for (const Case& c : cases) {
    Door donor;
    c.change(donor);
    const auto got =
        check_placement_translation(schema().table, kWall, kDoor, source, records(donor));
    EXPECT_EQ(got ? std::string() : got.error().text(), c.want) << c.what;
    if (got && c.want.empty()) {
      EXPECT_EQ(got->wall_start, 0);
      EXPECT_DOUBLE_EQ(got->source_host_param, 4);
      EXPECT_DOUBLE_EQ(got->donor_host_param, donor.t);
    }
  }
  // The wall's own shape: a sloped line or an arc refuses before the door.
  Door sloped;
  // A unit vector, so the slope is the one thing wrong: the origin goes from (2.4, 0, 3.2) to
  // (3.9, 0, 5.2) and changes height.
  sloped.dir = {0.6, 0.0, 0.8};
  Door sloped_donor = sloped;
  sloped_donor.t = 6.5;
  const auto slope = check_placement_translation(schema().table, kWall, kDoor, records(sloped),
                                                 records(sloped_donor));
  ASSERT_FALSE(slope);
  EXPECT_EQ(slope.error().text(), moved);
  Door arc;
  // The fixture swaps just the class tag and keeps the line's fields, so the refusal rests on the
  // class of the curve.
  arc.curve = schema().arc;
  const auto curved =
      check_placement_translation(schema().table, kWall, kDoor, records(arc), records(Door{}));
  ASSERT_FALSE(curved);
  EXPECT_EQ(curved.error().text(), "native hosted opening placement requires a straight wall");
}

}  // namespace
}  // namespace quelmar
