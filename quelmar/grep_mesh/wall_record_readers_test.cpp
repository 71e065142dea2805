// A wall's driving line as `read_wall_line` reads it: the last field of each
// name deciding, however the line's fields lie, and nothing read of a line
// that is no "GLine"; the straight-wall test judging what it read.

#include "quelmar/grep_mesh/wall_record_readers.hpp"

#include <array>
#include <optional>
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

struct LineSchema {
  std::uint16_t wall, line, arc, driver;
  ClassTable table;
};

LineSchema line_schema() {
  TableBuilder b;
  LineSchema s{};
  const auto element = b.add("Element", {});
  s.wall = b.add("SWall", {}, element);
  s.line = b.add("GLine", {});
  s.arc = b.add("GArc", {});
  s.driver = b.add("CurveDriver", {});
  s.table = b.build();
  return s;
}

TEST(WallLine, TheLastFieldOfEachNameDecides) {
  const LineSchema s = line_schema();
  using Xyz = std::array<double, 3>;
  struct Case {
    const char* what;
    bool gline;
    FieldList fields;
    std::optional<Xyz> origin;
    std::optional<Xyz> direction;
    bool ends;
    bool straight;
  };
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
    RecordBuilder b;
    const auto root = b.reserve();
    const auto driver = b.reserve();
    const auto line = b.add(c.gline ? s.line : s.arc, c.fields);
    b.set(driver, s.driver, {named("m_pCrv", RecordBuilder::ptr(line))});
    b.set(root, s.wall, {named("m_pCurveDriver", RecordBuilder::ptr(driver))});
    const DecodedRecord record = b.finish();
    const auto read = read_wall_line(s.table, record, driver);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->driver, driver);
    EXPECT_EQ(read->line, line);
    EXPECT_EQ(read->gline, c.gline);
    EXPECT_EQ(read->origin, c.origin);
    EXPECT_EQ(read->direction, c.direction);
    EXPECT_EQ(read->end_params != nullptr, c.ends);
    EXPECT_EQ(independent_straight_wall(s.table, record, driver).has_value(), c.straight);
  }
}

TEST(WallLine, NoneWithoutADriverOrALine) {
  const LineSchema s = line_schema();
  RecordBuilder b;
  const auto root = b.reserve();
  const auto driver = b.reserve();
  b.set(driver, s.driver, {named("m_pOther", RecordBuilder::ptr(b.add(s.line, {})))});
  b.set(root, s.wall, {named("m_pCurveDriver", RecordBuilder::ptr(driver))});
  const DecodedRecord record = b.finish();
  EXPECT_FALSE(read_wall_line(s.table, record, std::nullopt));
  EXPECT_FALSE(read_wall_line(s.table, record, driver));
  EXPECT_EQ(independent_straight_wall(s.table, record, driver).error(),
            "missing wall driving line");
}

}  // namespace
}  // namespace quelmar
