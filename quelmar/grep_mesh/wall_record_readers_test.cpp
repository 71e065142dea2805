// A wall's driving line as `read_wall_line` reads it: the last field of each
// name deciding, however the line's fields lie, and nothing read of a line
// that is no "GLine"; the straight-wall test judging what it read.

#include "quelmar/grep_mesh/wall_record_readers.hpp"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"

namespace quelmar {
namespace {

using testing::list;
using testing::named;
using testing::num;
using testing::point;
using testing::RecordBuilder;
using testing::TableBuilder;

// The tags are those `TableBuilder` gave the classes, valid with this `table` alone.
struct LineSchema {
  std::uint16_t wall, line, arc, driver;
  ClassTable table;
};

LineSchema line_schema() {
  TableBuilder b;
  LineSchema s{};
  const auto element = b.add("Element", {});
  // The wall must be named exactly "SWall" or "VWall" for the straight-wall test; deriving it from
  // "Element" plays no part in that.
  s.wall = b.add("SWall", {}, element);
  s.line = b.add("GLine", {});
  // A curve class other than "GLine", to show that the class name, not the fields present, decides
  // whether the line is read.
  s.arc = b.add("GArc", {});
  s.driver = b.add("CurveDriver", {});
  s.table = b.build();
  return s;
}

// A wall of id 7 whose driver's `m_pCrv` leads to a line of class
// `line_class` with `line_fields`, the driver's `driver_fields` after it.
struct WallRecord {
  DecodedRecord record;
  std::uint64_t driver = 0;
  std::uint64_t line = 0;
};

WallRecord wall_record(const LineSchema& s, std::uint16_t line_class, FieldList line_fields,
                       FieldList driver_fields = {}) {
  RecordBuilder b;
  // The root is reserved first to take position 0, where the readers look for it. Root and driver
  // are reserved before the line is added and filled in afterwards, once the positions they point
  // to are known.
  const auto root = b.reserve();
  const auto driver = b.reserve();
  const auto line = b.add(line_class, std::move(line_fields));
  // Put in front, so the given fields keep their order and stay the driver's last ones, which the
  // cases on repeated names rely on.
  driver_fields.insert(driver_fields.begin(), named("m_pCrv", RecordBuilder::ptr(line)));
  b.set(driver, s.driver, std::move(driver_fields));
  b.set(root, s.wall, {named("m_id", num(7)), named("m_pCurveDriver", RecordBuilder::ptr(driver))});
  return {b.finish(), driver, line};
}

TEST(WallLine, TheLastFieldOfEachNameDecides) {
  const LineSchema s = line_schema();
  using Xyz = std::array<double, 3>;
  // `origin` and `direction` are what is read, `straight` is the verdict on it: a vertical
  // direction is read faithfully and refused afterwards.
  struct Case {
    const char* what;
    bool gline;
    FieldList fields;
    std::optional<Xyz> origin;
    std::optional<Xyz> direction;
    // Whether the end parameters were found at all, not whether they are in order.
    bool ends;
    bool straight;
  };
  // In the second case the walk from the end meets origin (1, 2, 3), then direction (0, 1, 0),
  // passes over the origin (9, 9, 9), takes the end parameters and stops before the vertical
  // direction. In the third the last direction is (0, 0, 1), whose length in plan is 0, so the
  // wall is refused despite the horizontal one before it.
  const std::vector<Case> cases{
      {"one of each",
       true,
       {named("m_origin", point(1, 2, 3)), named("m_dirVec", point(1, 0, 0)),
        named("m_endParams", list({num(0), num(4)}))},
       Xyz{1, 2, 3},
       Xyz{1, 0, 0},
       true,
       true},
      {"stored in another order, a name repeated: the last decides",
       true,
       {named("m_dirVec", point(0, 0, 1)), named("m_endParams", list({num(0), num(4)})),
        named("m_origin", point(9, 9, 9)), named("m_dirVec", point(0, 1, 0)),
        named("m_origin", point(1, 2, 3))},
       Xyz{1, 2, 3},
       Xyz{0, 1, 0},
       true,
       true},
      {"a horizontal direction followed by a vertical one",
       true,
       {named("m_origin", point(1, 2, 3)), named("m_dirVec", point(1, 0, 0)),
        named("m_endParams", list({num(0), num(4)})), named("m_dirVec", point(0, 0, 1))},
       Xyz{1, 2, 3},
       Xyz{0, 0, 1},
       true,
       false},
      {"no direction",
       true,
       {named("m_origin", point(1, 2, 3)), named("m_endParams", list({num(0), num(4)}))},
       Xyz{1, 2, 3},
       std::nullopt,
       true,
       false},
      {"a direction that is no point",
       true,
       {named("m_origin", point(1, 2, 3)), named("m_dirVec", list({num(1)})),
        named("m_endParams", list({num(0), num(4)}))},
       Xyz{1, 2, 3},
       std::nullopt,
       true,
       false},
      {"no end parameters",
       true,
       {named("m_origin", point(1, 2, 3)), named("m_dirVec", point(1, 0, 0))},
       Xyz{1, 2, 3},
       Xyz{1, 0, 0},
       false,
       false},
      {"an arc: its fields are not read",
       false,
       {named("m_origin", point(1, 2, 3)), named("m_dirVec", point(1, 0, 0)),
        named("m_endParams", list({num(0), num(4)}))},
       std::nullopt,
       std::nullopt,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // `record` has to stay alive through the checks, since `read` points into it.
    const auto [record, driver, line] = wall_record(s, c.gline ? s.line : s.arc, c.fields);
    const auto read = read_wall_line(s.table, record, driver);
    // An arc is read as well: its position is known, and just its fields are left out. The checks
    // below dereference `read`, so a failure must end the test here.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->driver, driver);
    EXPECT_EQ(read->line, line);
    EXPECT_EQ(read->gline, c.gline);
    // Compared exactly, as the values are handed on without any rounding.
    EXPECT_EQ(read->origin, c.origin);
    EXPECT_EQ(read->direction, c.direction);
    EXPECT_EQ(read->end_params != nullptr, c.ends);
    EXPECT_EQ(independent_straight_wall(s.table, record, driver).has_value(), c.straight);
  }
}

// The driver's lists are read with its line: the straight-wall test and the
// joins reader find in it what each found in its own walk of the driver.
TEST(WallLine, TheDriversLastListsDecideTheStraightWallAndTheJoins) {
  const LineSchema s = line_schema();
  const auto empty = [] { return list({}); };
  // One bare number is enough to make a list not empty. It is not used for `m_controlJoinsSet`,
  // whose entries must be objects to be read.
  const auto one = [] { return list({num(1)}); };
  struct Case {
    const char* what;
    FieldList lists;
    bool straight;
    bool joins_read;  // the join set is a list, read as the wall's end joins
  };
  // The wall is straight when the last list of each name is absent or empty; the joins are read
  // when a join set exists, even an empty one. In the case of the emptied side join, the walk from
  // the end takes the empty `m_sideJoins` first and passes over the full one, so the wall is
  // straight.
  const std::vector<Case> cases{
      {"no list at all", {}, true, false},
      {"every list empty",
       {named("m_controlJoinsSet", empty()), named("m_sideJoins", empty()),
        named("m_sideAlignments", empty()), named("m_midParams", empty())},
       true,
       true},
      {"a side join",
       {named("m_controlJoinsSet", empty()), named("m_sideJoins", one())},
       false,
       true},
      {"an alignment", {named("m_sideAlignments", one())}, false, false},
      {"a mid parameter, the first list of the driver's last field",
       {named("m_midParams", one())},
       false,
       false},
      {"a side join emptied by a later field of the name",
       {named("m_sideJoins", one()), named("m_controlJoinsSet", empty()),
        named("m_sideJoins", empty())},
       true,
       true},
      {"an empty mid parameter list followed by a full one",
       {named("m_midParams", empty()), named("m_midParams", one())},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The line is a valid one in every case, so the driver's lists alone decide the verdict.
    const auto [record, driver, line] =
        wall_record(s, s.line,
                    {named("m_origin", point(1, 2, 3)), named("m_dirVec", point(1, 0, 0)),
                     named("m_endParams", list({num(0), num(4)}))},
                    c.lists);
    const auto read = read_wall_line(s.table, record, driver);
    ASSERT_TRUE(read);
    EXPECT_EQ(independent_straight_wall(s.table, record, driver).has_value(), c.straight);
    // 7 is the id `wall_record` gives the wall's root.
    const auto joins = wall_join_partners_by_end(record, *read, 7);
    EXPECT_EQ(joins.has_value(), c.joins_read);
    // Equal also when both give none, so the two ways to the join set must agree on failure too.
    EXPECT_EQ(joins, wall_join_partners_by_end(record, driver, 7));
  }
}

TEST(WallLine, NoneWithoutADriverOrALine) {
  const LineSchema s = line_schema();
  RecordBuilder b;
  const auto root = b.reserve();
  const auto driver = b.reserve();
  // The driver does lead to a "GLine", but under another name than `m_pCrv`, so it must not be
  // taken for the wall's line.
  b.set(driver, s.driver, {named("m_pOther", RecordBuilder::ptr(b.add(s.line, {})))});
  b.set(root, s.wall, {named("m_pCurveDriver", RecordBuilder::ptr(driver))});
  const DecodedRecord record = b.finish();
  // First no driver at all, then a driver without `m_pCrv`: both give none.
  EXPECT_FALSE(read_wall_line(s.table, record, std::nullopt));
  EXPECT_FALSE(read_wall_line(s.table, record, driver));
  // The wall's class is a fitting one, so the refusal can come only from the missing line.
  EXPECT_EQ(independent_straight_wall(s.table, record, driver).error(),
            "missing wall driving line");
}

}  // namespace
}  // namespace quelmar
