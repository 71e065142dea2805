/*
 * Checks the grid code on objects and bytes built in memory, so no project file is needed. The
 * small builders make a stored plane and a plain grid root; each test changes a fresh one, or
 * writes a grid into it, and compares the result with exact values. The plane tests go through
 * write_grid_to_plane and read back with grid_line_of_plane. The movement and creation tests pass
 * three bytes that cannot be opened, which shows what is decided before opening.
 */
#include "quelmar/native_grids/grid_planes.hpp"

#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/native_grids/grid_creation.hpp"
#include "quelmar/native_grids/grid_movement.hpp"
#include "quelmar/native_records/grid_plane_line.hpp"

namespace quelmar {
namespace {

ArchiveValue numbers(std::initializer_list<double> values) {
  av::List list;
  for (const double v : values) list.items.push_back(av::F64{v});
  return list;
}

void add(Object& o, const char* name, ArchiveValue value) {
  o.fields.push_back({std::make_shared<const std::string>(name), std::move(value)});
}

// A plane along y at x = 3: corners -5 and 15 are measured along m_xVec from y = 4, so it spans y
// -1 to 19 and z 5 to 45. Its origin, direction and far corner differ from those the round trip
// test writes, so a field left unwritten shows up there.
Object stored_plane() {
  Object envelope;
  av::List corners;
  corners.items.push_back(numbers({-5, 0}));
  corners.items.push_back(numbers({15, 40}));
  add(envelope, "m_corners", std::move(corners));
  Object o;
  add(o, "m_origin", numbers({3, 4, 5}));
  add(o, "m_xVec", numbers({0, 1, 0}));
  add(o, "m_yVec", numbers({0, 0, 1}));
  add(o, "m_Envelope", std::move(envelope));
  return o;
}

// The field values is_plain_grid accepts. m_refPointsForNewViews must stay the last field added,
// since one test removes it with pop_back to get a root with a field missing.
Object plain_root() {
  Object root;
  add(root, "m_cellList", av::Null{});
  add(root, "m_pLeader", av::Null{});
  add(root, "m_pGridChainMembershipCell", av::Null{});
  add(root, "m_freeEnd", numbers({0, 0, 0}));
  add(root, "m_bubbleEnd", numbers({0, 0, 0}));
  add(root, "m_cutVec", numbers({0, 0, 0}));
  add(root, "m_genDbViewId", av::Int{-1});
  add(root, "m_constrInfo", av::List{});
  av::List refs;
  refs.items.push_back(numbers({0, 0, 0}));
  add(root, "m_refPointsForNewViews", std::move(refs));
  return root;
}

TEST(GridPlanes, AWrittenPlaneReadsBackAsTheGrid) {
  Object plane = stored_plane();
  // The origin goes to the start at the bottom, (0, 0, -5). Corners are relative to it, so length
  // 10 and height 95 - (-5) = 100 give (0, 0) and (10, 100).
  const NativeGrid grid{"A", {0, 0}, {10, 0}, -5, 95};
  ASSERT_TRUE(write_grid_to_plane(plane.fields, grid));
  EXPECT_EQ(*plane.field("m_origin"), numbers({0, 0, -5}));
  EXPECT_EQ(*plane.field("m_xVec"), numbers({1, 0, 0}));
  const auto* corners = plane.field("m_Envelope")->get_if<av::Obj>()->field("m_corners");
  av::List expected;
  expected.items.push_back(numbers({0, 0}));
  expected.items.push_back(numbers({10, 100}));
  EXPECT_EQ(*corners, ArchiveValue(expected));
  const auto back = grid_line_of_plane("A", plane);
  ASSERT_TRUE(back);
  EXPECT_TRUE(native_grid_eq(*back, grid));
}

TEST(GridPlanes, APlaneWithoutItsFieldsIsRefusedByName) {
  const struct {
    const char* drop;
    const char* reason;
  } cases[] = {{"m_origin", "unexpected point field"},
               {"m_Envelope", "grid without UV bounds"},
               {"m_corners", "grid without UV corners"}};
  for (const auto& c : cases) {
    Object plane = stored_plane();
    // Removes only fields of the plane itself. m_corners lies one level down in the envelope, so
    // for that case nothing is erased here and the envelope is emptied instead.
    erase_if(plane.fields, [&](const ObjectField& f) { return f.name_text() == c.drop; });
    if (std::string(c.drop) == "m_corners")
      plane.field("m_Envelope")->get_if<av::Obj>()->fields.clear();
    const auto written = write_grid_to_plane(plane.fields, {"A", {0, 0}, {1, 0}, 0, 1});
    ASSERT_FALSE(written) << c.drop;
    EXPECT_EQ(written.error(), c.reason);
  }
}

TEST(GridPlanes, OnlyAGridWithoutViewLeaderChainOrConstraintStateIsPlain) {
  EXPECT_TRUE(is_plain_grid(plain_root()));
  const struct {
    const char* field;
    ArchiveValue value;
  } cases[] = {
      {"m_pLeader", av::Ptr{3, 7}},
      {"m_bubbleEnd", numbers({0, 1, 0})},
      {"m_genDbViewId", av::Int{312}},
      {"m_constrInfo", numbers({1})},
      {"m_refPointsForNewViews",
       [] {
         av::List refs;
         refs.items.push_back(numbers({0, 0, 1}));
         return ArchiveValue(refs);
       }()},
  };
  for (const auto& c : cases) {
    // A fresh root for each case, so that one changed field alone accounts for the refusal.
    Object root = plain_root();
    *root.field(c.field) = c.value;
    EXPECT_FALSE(is_plain_grid(root)) << c.field;
  }
  Object missing = plain_root();
  missing.fields.pop_back();
  EXPECT_FALSE(is_plain_grid(missing));
}

TEST(GridPlanes, TheSameGridEitherWayRoundWithinATenthOfAMicroFoot) {
  const NativeGrid a{"A", {0, 0}, {10, 0}, 0, 30};
  EXPECT_TRUE(native_grid_eq(a, {"A", {10, 0}, {0, 0}, 0, 30}));
  // Start and top are each 5e-8 off, under the limit of 1e-7; the next line is 2e-7 off and no
  // longer equal.
  EXPECT_TRUE(native_grid_eq(a, {"A", {5e-8, 0}, {10, 0}, 0, 30 + 5e-8}));
  EXPECT_FALSE(native_grid_eq(a, {"A", {2e-7, 0}, {10, 0}, 0, 30}));
  EXPECT_FALSE(native_grid_eq(a, {"B", {0, 0}, {10, 0}, 0, 30}));
  EXPECT_FALSE(native_grid_eq(a, {"A", {0, 0}, {10, 0}, 0, 31}));
}

TEST(GridPlanes, BlankNamesAreThoseOfUnicodeWhiteSpaceOnly) {
  EXPECT_TRUE(blank_grid_name(""));
  EXPECT_TRUE(blank_grid_name(" \t "));
  // No-break, ideographic and thin space, which a test for ASCII white space would miss. Below,
  // the lone byte 0xff is not valid UTF-8 and counts as a name that is not blank.
  EXPECT_TRUE(blank_grid_name("\u00a0\u3000\u2009"));
  EXPECT_FALSE(blank_grid_name(" A "));
  EXPECT_FALSE(blank_grid_name("\u0411"));
  EXPECT_FALSE(blank_grid_name("\xff"));
}

// The offset is checked before the project is opened: these bytes are no
// project at all, and the refusal must still be the offset's.
TEST(GridMovement, AnOffsetAlongTheGridOrNotFiniteIsRefusedFirst) {
  const NativeGrid along_x{"A", {0, 0}, {10, 0}, 0, 30};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // For a grid along x the offset's part along the grid is dx, so 2e-7 is already too much. NaN
  // makes every ordered comparison false, so a check that only looks for too large a value would
  // let it pass. A grid whose ends coincide has no direction to be perpendicular to.
  const struct {
    const char* what;
    NativeGrid grid;
    double dx, dy;
  } cases[] = {{"along the grid", along_x, 1, 0},
               {"2e-7 ft along", along_x, 2e-7, 1},
               {"NaN", along_x, nan, 1},
               {"1e300 both ways", along_x, 1e300, 1e300},
               {"infinite", along_x, 0, std::numeric_limits<double>::infinity()},
               {"a grid of no length", {"A", {1, 1}, {1, 1}, 0, 30}, 0, 1}};
  for (const auto& c : cases) {
    const auto moved = move_native_grid({1, 2, 3}, c.grid, c.dx, c.dy);
    ASSERT_FALSE(moved) << c.what;
    EXPECT_EQ(moved.error().text(), "expected a finite offset perpendicular to a straight grid")
        << c.what;
  }
  // 1e-8 ft along passes the check and fails only at opening the bytes.
  const auto small = move_native_grid({1, 2, 3}, along_x, 1e-8, 1);
  ASSERT_FALSE(small);
  EXPECT_NE(small.error().text(), "expected a finite offset perpendicular to a straight grid");
}

TEST(GridCreation, NoGridsGiveTheBytesBackUnopened) {
  // Success on bytes that are no project shows that an empty request returns its input before any
  // parsing.
  const auto report = create_native_grids({1, 2, 3}, {});
  ASSERT_TRUE(report);
  EXPECT_EQ(report->bytes, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_TRUE(report->applied.empty());
}

}  // namespace
}  // namespace quelmar
