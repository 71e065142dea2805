// The hosted-opening check on a door and its wall built here: the one shape
// it accepts, and one change at a time that each of its refusals guards.

#include "quelmar/native_openings/hosted_opening.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"
#include "quelmar/partitions/frame_layout.hpp"

namespace quelmar {
namespace {

using namespace testing;
using B = RecordBuilder;

// The tags belong to this table alone, so records built with them must be read with the same
// table.
struct Schema {
  ClassTable table;
  std::uint16_t wall, driver, line, cutout, header, instance, door, window, info, element, ginst;
};

// Built once, at the first call, and shared by all records of this program.
const Schema& schema() {
  static const Schema s = [] {
    TableBuilder b;
    Schema out{};
    out.wall = b.add("SWall", {});
    out.driver = b.add("CurveDriver", {});
    out.line = b.add("GLine", {});
    out.cutout = b.add("WallCutoutGStep", {});
    out.header = b.add("ElemHeader", {});
    out.instance = b.add("FamilyInstance", {});
    out.door = b.add("FamInstDoor", {});
    out.window = b.add("FamInstWindow", {});
    out.info = b.add("InstanceInfo", {});
    out.element = b.add("GElement", {});
    out.ginst = b.add("GInstance", {});
    out.table = b.build();
    return out;
  }();
  return s;
}

// An element id is stored as an object with an m_id field, which is the form field_element_id
// reads.
ArchiveValue id(std::int64_t v) { return obj({named("m_id", integer(v))}); }
// A category has one more layer: an m_id that holds an id object.
ArchiveValue category(std::int64_t v) {
  return obj({named("m_id", obj({named("m_id", integer(v))}))});
}
// Both flags are false, as the free-standing check wants. The pinned door case appends an m_locked
// of true and expects to be refused.
FieldList standing() {
  return {named("m_locked", boolean(false)), named("m_moribund", boolean(false))};
}

// The parts of a plain door on a plain wall, each changeable by a case.
struct Pair {
  // The cases change these fields by position, so their order matters. line[1] is the direction,
  // cuts[0][0] the cut's instance and cuts[0][2] its infill, instance_root[1] the level and its
  // last field the type.
  FieldList line{named("m_origin", point(0, 0, 0)), named("m_dirVec", point(1, 0, 0)),
                 named("m_endParams", list({num(0), num(10)}))};
  FieldList driver{};  // beside m_pCrv
  FieldList wall_root{named("m_assocLevelId", id(3))};
  // A list of cuts, so that a case can remove the only one or add a second.
  std::vector<FieldList> cuts{{named("m_instId", id(20)), named("m_bCutSomething", integer(1)),
                               named("m_infillIdBefore", id(-1))}};
  FieldList instance_root{named("m_hostId", id(10)), named("m_assocLevelId", id(3)),
                          named("m_masterSymbolId", id(31))};
  std::uint16_t spec = 0;  // the door's class unless set
  // Symbol and transform are the same here as in drawn below, so the unchanged pair agrees. Cases
  // break the agreement by changing one side.
  FieldList placement{named("m_symbolId", id(30)),
                      named("m_Trf", obj({named("m_or", point(5, 0, 0))}))};
  FieldList drawn{named("m_symbolId", id(30)),
                  named("m_Trf", obj({named("m_or", point(5, 0, 0))}))};
  std::int64_t door_category = kDoorsCategory;
  std::int64_t wall_category = kWallsCategory;
};

DecodedRecord header(std::int64_t cat) {
  B b;
  b.add(schema().header, {named("m_categroryId", category(cat))});
  return b.finish();
}

// Builds just the five records that read_hosted_opening asks for: element and plain records for
// wall 10 and door 20, and the door's graphics.
NativeRecordMap records(const Pair& p) {
  NativeRecordMap out;
  {
    B b;
    // The root is reserved first to become object 0, where the readers look for it. Its fields are
    // set last, when the positions it points to are known.
    const auto root = b.reserve();
    // The line is added before the driver, because the driver's m_pCrv needs the line's position.
    const auto line = b.add(schema().line, p.line);
    auto driver_fields = p.driver;
    driver_fields.push_back(named("m_pCrv", B::ptr(line)));
    const auto driver = b.add(schema().driver, driver_fields);
    for (const auto& cut : p.cuts) b.add(schema().cutout, cut);
    auto fields = standing();
    fields.push_back(named("m_id", id(10)));
    fields.insert(fields.end(), p.wall_root.begin(), p.wall_root.end());
    fields.push_back(named("m_pCurveDriver", B::ptr(driver)));
    b.set(root, schema().wall, fields);
    out.emplace(std::pair(std::int64_t{10}, kElementFrameKind), b.finish());
  }
  {
    B b;
    const auto root = b.reserve();
    // A spec of 0 falls back to the door's class, so only the window case has to set one.
    const auto spec = b.add(p.spec ? p.spec : schema().door, {named("x", integer(0))});
    const auto placement = b.add(schema().info, p.placement);
    auto fields = standing();
    fields.push_back(named("m_id", id(20)));
    fields.insert(fields.end(), p.instance_root.begin(), p.instance_root.end());
    fields.push_back(named("m_oFamInstSpec", B::ptr(spec)));
    fields.push_back(named("m_pInstanceInfo", B::ptr(placement)));
    b.set(root, schema().instance, fields);
    out.emplace(std::pair(std::int64_t{20}, kElementFrameKind), b.finish());
  }
  {
    B b;
    // The order gives the positions the plain graphics check relies on: root 0, GInstance 1,
    // InstanceInfo 2, and no fourth object.
    const auto root = b.reserve();
    const auto node = b.add(schema().ginst, {named("x", integer(0))});
    // No pointer leads to this object. The check finds it by its position alone.
    b.add(schema().info, p.drawn);
    b.set(root, schema().element, {named("m_subNodes", B::ptr(node))});
    out.emplace(std::pair(std::int64_t{20}, kGraphicsFrameKind), b.finish());
  }
  out.emplace(std::pair(std::int64_t{10}, kPlainFrameKind), header(p.wall_category));
  out.emplace(std::pair(std::int64_t{20}, kPlainFrameKind), header(p.door_category));
  return out;
}

TEST(HostedOpening, APlainDoorOnAPlainWallAndEachRefusal) {
  struct Case {
    const char* what;
    std::function<void(Pair&)> change;
    std::string want;  // "" for accepted
  };
  // Each case makes one change to the plain pair. The two slopes enclose the tolerance: a
  // direction with z = 0.000002 is refused, one with 0.0000005 passes.
  const Case cases[] = {
      {"the plain door", [](Pair&) {}, ""},
      {"a joined wall",
       [](Pair& p) { p.driver.push_back(named("m_controlJoinsSet", list({integer(1)}))); },
       "expected one independent straight wall without joins"},
      {"a sloping axis", [](Pair& p) { p.line[1] = named("m_dirVec", point(0.6, 0.8, 0.000002)); },
       "expected a finite horizontal wall axis"},
      {"an axis within the slope tolerance",
       [](Pair& p) { p.line[1] = named("m_dirVec", point(0.6, 0.8, 0.0000005)); }, ""},
      {"no cut", [](Pair& p) { p.cuts.clear(); }, "missing reciprocal native wall cut"},
      {"two cuts", [](Pair& p) { p.cuts.push_back(p.cuts.front()); },
       "expected exactly one supported reciprocal wall cut"},
      {"a cut of another instance", [](Pair& p) { p.cuts[0][0] = named("m_instId", id(21)); },
       "expected exactly one supported reciprocal wall cut"},
      {"an infill of 0", [](Pair& p) { p.cuts[0][2] = named("m_infillIdBefore", id(0)); },
       "expected exactly one supported reciprocal wall cut"},
      {"a true-Boolean cut without its array",
       [](Pair& p) { p.cuts[0].push_back(named("m_bIsTrueBoolean", boolean(true))); },
       "expected exactly one supported reciprocal wall cut"},
      {"a true-Boolean cut with an empty array",
       [](Pair& p) {
         // The flag alone is refused in the case before. Here the empty array beside it makes the
         // cut acceptable.
         p.cuts[0].push_back(named("m_bIsTrueBoolean", boolean(true)));
         p.cuts[0].push_back(named("m_bIsTrueBooleanArr", list({})));
       },
       ""},
      {"another level", [](Pair& p) { p.instance_root[1] = named("m_assocLevelId", id(4)); },
       "expected an independent wall-hosted instance on its wall's level"},
      {"no levels",
       [](Pair& p) {
         // Index 1 is the instance's level, and the wall's only own field is its level. With both
         // gone the levels are equally absent, which must not count as equal.
         p.instance_root.erase(p.instance_root.begin() + 1);
         p.wall_root.clear();
       },
       "expected an independent wall-hosted instance on its wall's level"},
      {"another host", [](Pair& p) { p.instance_root[0] = named("m_hostId", id(11)); },
       "expected an independent wall-hosted instance on its wall's level"},
      {"a pinned door",
       [](Pair& p) { p.instance_root.push_back(named("m_locked", boolean(true))); },
       "expected an independent wall-hosted instance on its wall's level"},
      {"a wall of another category", [](Pair& p) { p.wall_category = -2000032; },
       "expected an independent wall-hosted instance on its wall's level"},
      {"a door spec in the windows category", [](Pair& p) { p.door_category = kWindowsCategory; },
       "expected a native door or window"},
      {"a window",
       [](Pair& p) {
         // Class and category have to change together; the case before changes only the category
         // and is refused.
         p.spec = schema().window;
         p.door_category = kWindowsCategory;
       },
       ""},
      {"no symbol", [](Pair& p) { p.placement.erase(p.placement.begin()); },
       "missing native geometry symbol"},
      {"no type", [](Pair& p) { p.instance_root.pop_back(); }, "missing loaded family type"},
      {"drawn elsewhere",
       [](Pair& p) { p.drawn[1] = named("m_Trf", obj({named("m_or", point(6, 0, 0))})); },
       "native opening graphics and placement differ"},
      {"drawn without a transform", [](Pair& p) { p.drawn.pop_back(); },
       "native opening graphics and placement differ"},
      {"neither with a transform",
       [](Pair& p) {
         // With both transforms gone the two sides agree again, unlike the case before, where only
         // the drawn one is missing.
         p.drawn.pop_back();
         p.placement.pop_back();
       },
       ""},
      {"a component table",
       [](Pair& p) { p.instance_root.push_back(named("m_subInstTable", list({integer(1)}))); },
       "native opening graphics and placement differ"},
  };
  for (const Case& c : cases) {
    // A fresh pair for each case, so that no change carries over to the next.
    Pair p;
    c.change(p);
    const auto got = read_hosted_opening(schema().table, records(p), 10, 20, std::nullopt);
    // Success is turned into an empty string, so one comparison covers accepted and refused cases
    // and prints an unexpected refusal.
    EXPECT_EQ(got ? std::string() : got.error(), c.want) << c.what;
    if (got) {
      EXPECT_EQ(got->symbol_id, 30) << c.what;
      EXPECT_EQ(got->type_id, 31) << c.what;
      // p.spec stays 0 in the door cases, so the right side is true only for the window.
      EXPECT_EQ(got->is_window, p.spec == schema().window) << c.what;
    }
  }
  Pair p;
  // The unchanged door is refused for having a component pair at all. Components 21 and 22 have no
  // records here, and none are needed, because the door is refused before the graphics are looked
  // at.
  EXPECT_EQ(read_hosted_opening(schema().table, records(p), 10, 20, ComponentPair{21, 22}).error(),
            "shared components are supported for native windows");
  auto missing = records(p);
  // The other four records stay, so the graphics record alone is what is missing.
  missing.erase(std::pair(std::int64_t{20}, kGraphicsFrameKind));
  EXPECT_EQ(read_hosted_opening(schema().table, missing, 10, 20, std::nullopt).error(),
            "missing hosted opening record");
}

}  // namespace
}  // namespace quelmar
