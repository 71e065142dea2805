/*
 * Pins the JSON text and reading rules of the wall-to-grid lock state, the validity rule of a lock
 * and the sign rule of a grid's normal. The JSON tests go through json::to_json and json::parse,
 * and several compare whole texts or error messages, so a reordered field or a reworded message
 * fails here. Each test builds its own values and shares none with another.
 */
#include "src/model/records/wall_grid_lock.hpp"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "src/json/document.hpp"
#include "src/model/records/record_codecs.hpp"

namespace dorvek {
namespace {

// The ids go in as 12, 7, -3 and come out as -3, 7, 12, the order of the integer map; sorted as
// text, 12 would stand before 7. Wall -3 is written although is_valid_lock refuses such an id: the
// writer does not apply that rule.
TEST(WallGridLockDocument, WritesWallIdsInNumericOrder) {
  WallGridLockDocument doc;
  doc.walls[12] = {311, "A", 1, 100.0};
  doc.walls[7] = {312, "Б", -1, -2.5};
  doc.walls[-3] = {1, "C", 1, 0.0};
  EXPECT_EQ(json::to_json(doc, json::JsonLayout::Compact).value(),
            R"({"version":1,"walls":{"-3":{"grid_id":1,"grid":"C","face":1,"offset_mm":0.0},)"
            R"("7":{"grid_id":312,"grid":"Б","face":-1,"offset_mm":-2.5},)"
            R"("12":{"grid_id":311,"grid":"A","face":1,"offset_mm":100.0}}})");
}

TEST(WallGridLockDocument, ReadingRules) {
  struct Case {
    const char* what;
    const char* input;
    const char* error;
  };
  // A null error means that the text must parse. The array form gives the fields by position, so
  // the 1 in front is the version and the object after it the walls.
  const Case cases[] = {
      {"empty walls", R"({"version":1,"walls":{}})", nullptr},
      {"array form", R"([1,{"5":[1,"A",1,2.0]}])", nullptr},
      {"version 2 reads", R"({"version":2,"walls":{}})", nullptr},
      {"plus sign key",
       R"({"version":1,"walls":{"+5":{"grid_id":1,"grid":"A","face":1,"offset_mm":0}}})",
       "invalid value: expected key to be a number in quotes"},
      {"space in key",
       R"({"version":1,"walls":{" 5":{"grid_id":1,"grid":"A","face":1,"offset_mm":0}}})",
       "invalid value: expected key to be a number in quotes"},
      {"null offset",
       R"({"version":1,"walls":{"5":{"grid_id":1,"grid":"A","face":1,"offset_mm":null}}})",
       "invalid type: null, expected f64"},
      {"missing grid", R"({"version":1,"walls":{"5":{"grid_id":1,"face":1,"offset_mm":0}}})",
       "missing field `grid`"},
      {"missing walls", R"({"version":1})", "missing field `walls`"},
      {"duplicate version", R"({"version":1,"walls":{},"version":1})", "duplicate field `version`"},
  };
  for (const auto& c : cases) {
    auto got = json::parse<WallGridLockDocument>(std::string_view(c.input));
    if (c.error) {
      ASSERT_FALSE(got) << c.what;
      EXPECT_EQ(got.error().message, c.error) << c.what;
    } else {
      EXPECT_TRUE(got) << c.what << ": " << got.error().display();
    }
  }
  // A repeated wall id is accepted, unlike the repeated `version` field above, which is an error.
  auto repeated = json::parse<WallGridLockDocument>(
      std::string_view(R"({"version":1,"walls":{"5":[1,"A",1,1.0],"5":[2,"B",-1,2.0]}})"));
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->walls.at(5).grid, "B");  // the later lock wins
}

TEST(WallGridLock, Validity) {
  const WallGridLock good{1, "A", 1, 0.0};
  EXPECT_TRUE(is_valid_lock(1, good));
  EXPECT_FALSE(is_valid_lock(0, good));
  EXPECT_FALSE(is_valid_lock(-4, good));
  // From here each line breaks one field of the valid lock: grid id, name, face, then the offset
  // twice.
  EXPECT_FALSE(is_valid_lock(1, {0, "A", 1, 0.0}));
  EXPECT_FALSE(is_valid_lock(1, {1, "", 1, 0.0}));
  EXPECT_FALSE(is_valid_lock(1, {1, "A", 0, 0.0}));
  EXPECT_FALSE(is_valid_lock(1, {1, "A", 1, NAN}));
  EXPECT_FALSE(is_valid_lock(1, {1, "A", 1, -INFINITY}));
}

TEST(WallGridState, EmptyStateText) {
  EXPECT_EQ(json::to_json(WallGridState{}, json::JsonLayout::Compact).value(),
            R"({"grids":[],"locks":{},"source_locks":{},"shifts_mm":{},"read_error":null,)"
            R"("plan_bubbles":{"grids":{},"styles":{},"views":{},"symbols":{}}})");
}

TEST(WallGridState, RoundTripsAndReadsItsShortForms) {
  WallGridState s;
  s.grids.push_back({311, GridRecord{"A", {0, 0}, {10, 0}, -1.0, 30.0}});
  s.locks[5] = {311, "A", 1, 12.5};
  s.source_locks = s.locks;
  s.shifts_mm[311] = -100.0;
  s.read_error = "Неподдерживаемые данные привязок DORVEK.";
  s.plan_bubbles.grids["A"] = {311, 900};
  s.plan_bubbles.styles[900] = {true, false};
  s.plan_bubbles.views[44][311] = 2;
  s.plan_bubbles.symbols[900] = 901;
  const auto text = json::to_json(s, json::JsonLayout::Compact).value();
  EXPECT_EQ(json::parse<WallGridState>(text).value(), s);

  // The object form may leave out `read_error` and `plan_bubbles`; they then read as none and as
  // empty maps.
  auto no_optional = json::parse<WallGridState>(
      std::string_view(R"({"grids":[],"locks":{},"source_locks":{},"shifts_mm":{}})"));
  ASSERT_TRUE(no_optional) << no_optional.error().display();
  EXPECT_FALSE(no_optional->read_error);
  EXPECT_EQ(no_optional->plan_bubbles, GridPlanBubbles{});

  // By position the rule is tighter: `plan_bubbles` at the end may be missing, but `read_error`
  // before it must be present, even if only as null. Four elements are refused.
  EXPECT_TRUE(json::parse<WallGridState>(std::string_view(R"([[],{},{},{},null])")));
  EXPECT_FALSE(json::parse<WallGridState>(std::string_view(R"([[],{},{},{}])")));
  auto no_symbols =
      json::parse<GridPlanBubbles>(std::string_view(R"({"grids":{},"styles":{},"views":{}})"));
  EXPECT_TRUE(no_symbols);
  // A shift has no null form: null is a type error and is not read as 0.
  EXPECT_EQ(
      json::parse<WallGridState>(
          std::string_view(R"({"grids":[],"locks":{},"source_locks":{},"shifts_mm":{"1":null}})"))
          .error()
          .message,
      "invalid type: null, expected f64");
  // This has to stay after the round trip above: a NaN shift makes `s` unequal even to itself.
  s.shifts_mm[311] = NAN;
  EXPECT_FALSE(json::to_json(s, json::JsonLayout::Compact));  // a stored text refuses it
}

TEST(GridRecord, ReadingRules) {
  EXPECT_EQ(
      json::parse<GridRecord>(std::string_view(R"({"name":"A","a":[0,0],"b":[1,0],"z_min":0})"))
          .error()
          .message,
      "missing field `z_max`");
  // Both `name` and `a` are missing here; the error names the one that comes first in the record.
  EXPECT_EQ(json::parse<GridRecord>(std::string_view(R"({"b":[1,0],"z_min":0,"z_max":1})"))
                .error()
                .message,
            "missing field `name`");
  EXPECT_EQ(json::parse<GridRecord>(std::string_view(R"(["A",[0,0],[1,0],0])")).error().message,
            "invalid length 4, expected struct Grid with 5 elements");
}

TEST(GridPositiveNormal, PointsTheLargerComponentPositive) {
  const auto normal = [](double ax, double ay, double bx, double by) {
    return grid_positive_normal(GridRecord{"G", {ax, ay}, {bx, by}, 0, 0});
  };
  // Negative zero equals 0.0 under ==, so the sign of a zero component does not matter in these
  // four checks. Each pair draws one line in both directions and must get one normal.
  EXPECT_EQ(normal(0, 0, 10, 0), (std::array<double, 2>{-0.0, 1.0}));
  EXPECT_EQ(normal(10, 0, 0, 0), (std::array<double, 2>{-0.0, 1.0}));
  EXPECT_EQ(normal(0, 0, 0, 5), (std::array<double, 2>{1.0, 0.0}));
  EXPECT_EQ(normal(0, 5, 0, 0), (std::array<double, 2>{1.0, -0.0}));
  const auto diagonal = normal(0, 0, 1, -1);  // (1, 1)/sqrt2 either way; x decides the tie
  ASSERT_TRUE(diagonal);
  EXPECT_GT((*diagonal)[0], 0.0);
  // 1e-7 ft is under the 1e-6 ft limit, and an infinite end gives an infinite length; neither line
  // has a normal.
  EXPECT_FALSE(normal(0, 0, 1e-7, 0));
  EXPECT_FALSE(normal(0, 0, INFINITY, 0));
}

}  // namespace
}  // namespace dorvek
