/*
 * Checks which walls may not be edited, and with what message. A builder makes a wall that passes,
 * and each case adds at most one field or object to it, so a refusal can be traced to that
 * addition. The refusal text and the plain yes-or-no check must agree on each case, and a curve
 * edit on a refused wall must leave the record as it was.
 */
#include "quelmar/grep_mesh/wall_edit_refusal.hpp"

#include <string>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/free_standing_record.hpp"
#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"
#include "quelmar/wall_brep/straight_wall_edit.hpp"
#include "quelmar/wall_csg/field_lookup.hpp"

namespace quelmar {
namespace {

using namespace testing;
using B = RecordBuilder;

struct Schema {
  ClassTable table;
  std::uint16_t swall, driver, line, grid, curtain_grid, membership;
};

// Built once and shared, so the class tags used in the records match the table given to the
// checks. CurtainGrid has to be added before CurtainGridWithPanels, which takes its tag.
const Schema& schema() {
  static const Schema s = [] {
    TableBuilder b;
    Schema out{};
    out.swall = b.add("SWall", {});
    out.driver = b.add("VWallDriver", {});
    out.line = b.add("GLine", {});
    out.grid = b.add("CurtainGrid", {});
    out.curtain_grid = b.add("CurtainGridWithPanels", {}, out.grid);
    out.membership = b.add("GroupMembership", {});
    out.table = b.build();
    return out;
  }();
  return s;
}

// Ids are nested twice: an object whose m_id is itself an object holding the integer in m_id.
ArchiveValue id_value(std::int64_t id) {
  return obj({named("m_id", obj({named("m_id", integer(id))}))});
}

// A straight wall from (0, 0) to (4, 0) with the root fields `extra`
// appended, and an object of class `extra_tag` when given.
DecodedRecord wall(FieldList extra, std::uint16_t extra_tag = 0) {
  B b;
  // Root and driver get their slots before their contents exist: the driver's fields need the
  // line's pointer, and the root's need the driver's.
  const auto root = b.reserve();
  const auto driver = b.reserve();
  const auto line =
      b.add(schema().line, {named("m_origin", point(0, 0, 0)), named("m_dirVec", point(1, 0, 0)),
                            named("m_endParams", list({num(0), num(4)}))});
  if (extra_tag) b.add(extra_tag, {});
  b.set(driver, schema().driver, {named("m_pCrv", B::ptr(line))});
  FieldList fields{named("m_famId", id_value(-1)),         named("m_designOptionId", id_value(-1)),
                   named("m_locked", boolean(false)),      named("m_moribund", boolean(false)),
                   named("m_constrInfo", list({})),        named("m_upToLevelId", id_value(-1)),
                   named("m_pCurveDriver", B::ptr(driver))};
  // Extras go after the defaults, so a name can occur twice. The family case holds m_famId -1
  // first and 198575 last, and its expected refusal depends on the later field counting.
  for (ObjectField& f : extra) fields.push_back(std::move(f));
  b.set(root, schema().swall, std::move(fields));
  return b.finish();
}

TEST(WallEditRefusal, OnlyBasicProjectWallsStandingOnTheirOwn) {
  struct Case {
    const char* what;
    FieldList extra;
    std::uint16_t extra_tag = 0;
    // Left empty when the wall may be edited.
    std::optional<std::string> refusal;
  };
  // One field, m_designOptionId, leads to three results: -1 in the plain wall is accepted, -4
  // reads as part of another element, and 374238 as a design option.
  const std::vector<Case> cases{
      {"a plain wall", {}, 0, std::nullopt},
      {"a pinned wall (the pin edit's business)",
       {named("m_locked", boolean(true))},
       0,
       std::nullopt},
      {"a family's wall",
       {named("m_famId", id_value(198575))},
       0,
       "wall 7 belongs to a family, not to the project"},
      {"a curtain panel",
       {named("m_designOptionId", id_value(-4))},
       0,
       "wall 7 is part of another element (a curtain panel or a stacked wall's member)"},
      {"a design option's wall",
       {named("m_designOptionId", id_value(374238))},
       0,
       "wall 7 belongs to a design option"},
      {"a group member", {}, schema().membership, "wall 7 is a member of a group"},
      {"a curtain wall",
       {},
       schema().curtain_grid,
       "wall 7 is a curtain wall; only basic walls are edited natively"},
      {"a wall being deleted", {named("m_moribund", boolean(true))}, 0, "wall 7 is being deleted"},
  };
  for (const Case& c : cases) {
    const DecodedRecord r = wall(c.extra, c.extra_tag);
    EXPECT_EQ(native_wall_edit_refusal(schema().table, r, 7), c.refusal) << c.what;
    // The open asks only whether there is a refusal, without its text.
    const auto failure = free_standing_failure(schema().table, r, {.ignore_pin = true});
    // The failure was computed with ignore_pin set, so the pinned wall has to come out as not
    // refused here too.
    EXPECT_EQ(native_wall_edit_refused(schema().table, r, failure), c.refusal.has_value())
        << c.what;
  }
}

TEST(WallEditRefusal, TheCurveEditRefusesBeforeWritingAnything) {
  DecodedRecord r = wall({named("m_famId", id_value(198575))});
  const DecodedRecord before = r;
  auto request = wall_curve_request(7, {0, 0, 0}, {9, 0, 0}, std::nullopt);
  // The request itself must be valid, so that the failure below can come only from the wall.
  ASSERT_TRUE(request);
  WallEditCells cells;
  const auto out = rewrite_wall_curve(*request, cells, schema().table, r);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "wall 7 belongs to a family, not to the project");
  EXPECT_EQ(r.objects.size(), before.objects.size());
  // Compares each object's fields with the copy taken before the call, ignoring none, so that a
  // partial write before the refusal would be noticed.
  for (std::size_t i = 0; i < r.objects.size(); ++i)
    EXPECT_TRUE(
        fields_equal_ignoring(r.objects[i].object.fields, before.objects[i].object.fields, {}));
  EXPECT_FALSE(cells.axis);
}

}  // namespace
}  // namespace quelmar
