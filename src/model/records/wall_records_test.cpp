/*
 * Pins the texts and rules of several wall records: the openings of a straight wall, the arc wall,
 * the join manifest and the test for a door or window hosted by a wall. The record tests start
 * from one valid sample, change a single value and check whether the result is still accepted, so
 * a failure points at one rule. Expected texts are compared in full, which fixes field order,
 * number format and error wording. Limits are tested at the exact value where a rule turns.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "src/json/document.hpp"
#include "src/model/records/arc_wall.hpp"
#include "src/model/records/hosted_insert.hpp"
#include "src/model/records/record_codecs.hpp"
#include "src/model/records/wall_join_manifest.hpp"
#include "src/model/records/wall_layout.hpp"

namespace dorvek {
namespace {

// A 10 ft wall, 10 ft high, with a door from 1 to 4 ft and a bare cut from 5 to 6 ft. The tests
// below rely on this order: openings[0] can take a leaf, openings[1] cannot.
WallLayout sample_layout() {
  WallLayout w;
  w.axis = {{{0, 0, 0}, {10, 0, 0}}};
  w.thickness = 0.5;
  w.height = 10;
  // The values go by position in WallOpening: from, to, bottom, top, is_door, flip, empty, leaf. A
  // field moved there shifts them here.
  w.openings.push_back({1, 4, 0, 7, true, false, false, std::nullopt});
  w.openings.push_back({5, 6, 3, 5, false, true, true, std::nullopt});
  return w;
}

TEST(WallOpeningsRecord, WritesPrefixAndOmitsEmptyWhenFalse) {
  const auto text = write_wall_openings_record(sample_layout()).value();
  EXPECT_EQ(
      text,
      "wall-openings-v1:"
      R"({"axis":[[0.0,0.0,0.0],[10.0,0.0,0.0]],"thickness":0.5,"height":10.0,"openings":[)"
      R"({"from":1.0,"to":4.0,"bottom":0.0,"top":7.0,"is_door":true,"flip":false},)"
      R"({"from":5.0,"to":6.0,"bottom":3.0,"top":5.0,"is_door":false,"flip":true,"empty":true}]})");
  // The 2 is the number of openings read and true is `from_record`, so `changed()` is false for a
  // record just parsed.
  EXPECT_EQ(parse_wall_openings_record(text), (WallLayoutRecord{sample_layout(), 2, true}));

  // The door's file id goes with its opening, so that the wall opened
  // again finds it.
  WallLayout with_leaf = sample_layout();
  with_leaf.openings[0].leaf = 4711;
  const auto named = write_wall_openings_record(with_leaf).value();
  EXPECT_NE(named.find(R"("flip":false,"leaf":4711})"), std::string::npos) << named;
  EXPECT_EQ(parse_wall_openings_record(named), (WallLayoutRecord{with_leaf, 2, true}));
}

TEST(WallOpeningsRecord, CountsAsAbsentWhenARuleBreaks) {
  const std::string head = std::string(kWallOpeningsPrefix);
  // Applies one change to the valid sample and tells whether the text written from it still reads
  // as a record.
  const auto layout_with = [](auto change) {
    WallLayout w = sample_layout();
    change(w);
    // Written by hand: the writer refuses what cannot be read back.
    std::string text = json::to_json(w, json::JsonLayout::Compact).value_or("");
    return parse_wall_openings_record(std::string(kWallOpeningsPrefix) + text).has_value();
  };
  EXPECT_FALSE(parse_wall_openings_record(head));
  EXPECT_FALSE(parse_wall_openings_record("wall-openings-v2:{}"));
  EXPECT_FALSE(parse_wall_openings_record("wall-open"));
  EXPECT_TRUE(layout_with([](WallLayout&) {}));
  // Raises one end by 1 ft: the two ends must have exactly the same height.
  EXPECT_FALSE(layout_with([](WallLayout& w) { w.axis[1][2] = 1; }));
  EXPECT_FALSE(layout_with([](WallLayout& w) { w.axis[1] = w.axis[0]; }));
  EXPECT_FALSE(layout_with([](WallLayout& w) { w.thickness = 0; }));
  // The limits along the axis are strict: an opening may touch neither the start at 0 nor the end
  // at 10. Its top must also stay below the wall height of 10, while a bottom of 0, as a door has,
  // is allowed.
  EXPECT_FALSE(layout_with([](WallLayout& w) { w.openings[0].from = 0; }));
  EXPECT_FALSE(layout_with([](WallLayout& w) { w.openings[0].to = 10; }));
  EXPECT_FALSE(layout_with([](WallLayout& w) { w.openings[0].top = 10; }));
  EXPECT_TRUE(layout_with([](WallLayout& w) { w.openings[0].bottom = 0; }));
  // A leaf names a file's element (ids above 0), and only a door or window
  // has one.
  EXPECT_TRUE(layout_with([](WallLayout& w) { w.openings[0].leaf = 1; }));
  EXPECT_FALSE(layout_with([](WallLayout& w) { w.openings[0].leaf = 0; }));
  EXPECT_FALSE(layout_with([](WallLayout& w) { w.openings[0].leaf = -7; }));
  // 12 would do as an id, but this opening is `empty`.
  EXPECT_FALSE(layout_with([](WallLayout& w) { w.openings[1].leaf = 12; }));
  // 64 copies of one opening pass, since the rule limits their number and does not look for
  // overlaps; one more is refused.
  EXPECT_TRUE(layout_with([](WallLayout& w) {
    w.openings.assign(64, WallOpening{1, 2, 0, 1, false, false, false, {}});
  }));
  EXPECT_FALSE(layout_with([](WallLayout& w) {
    w.openings.assign(65, WallOpening{1, 2, 0, 1, false, false, false, {}});
  }));
}

TEST(WallOpeningsRecord, OpeningShortFormsAndDefaults) {
  // Four elements are the shortest array form: the flags left out read as false. With three the
  // error gives the full count of 8, not the least that is accepted.
  auto four = json::parse<WallOpening>(std::string_view("[1,2,0,1]"));
  ASSERT_TRUE(four);
  EXPECT_FALSE(four->is_door || four->flip || four->empty);
  EXPECT_EQ(json::parse<WallOpening>(std::string_view("[1,2,0]")).error().message,
            "invalid length 3, expected struct Opening with 8 elements");
  // Left out and null are different things: a flag may be missing from the end of the array form,
  // but null is a type error.
  EXPECT_EQ(json::parse<WallOpening>(
                std::string_view(R"({"from":1,"to":2,"bottom":0,"top":1,"is_door":null})"))
                .error()
                .message,
            "invalid type: null, expected a boolean");
  EXPECT_EQ(
      json::parse<WallLayout>(
          std::string_view(
              R"({"axis":[[0,0,0],[1,0,0]],"thickness":1,"height":1,"openings":[],"openings":[]})"))
          .error()
          .message,
      "duplicate field `openings`");
  WallLayout bad = sample_layout();
  bad.height = NAN;
  EXPECT_FALSE(write_wall_openings_record(bad));
}

// The three points lie on a circle about (500, 0) with radius 500, which the width limits below
// depend on.
ArcWall sample_arc() { return {{{{0, 0}, {500, 500}, {1000, 0}}}, 0, 3000, 200, 17}; }

TEST(ArcWallRecord, ReadsEitherKeyOrderAndRefusesTrailingValues) {
  const auto text = write_arc_wall_record(sample_arc()).value();
  EXPECT_EQ(text,
            "dorvek-arc:v1:"
            R"({"points_mm":[[0.0,0.0],[500.0,500.0],[1000.0,0.0]],"base_mm":0.0,)"
            R"("height_mm":3000.0,"width_mm":200.0,"ifc_key":17})");
  EXPECT_EQ(parse_arc_wall_record(text), sample_arc());
  // The same wall with `ifc_key` first and whole numbers without a fraction; it must read as equal
  // to the sample.
  const std::string library_order =
      R"(dorvek-arc:v1:{"ifc_key":17,"points_mm":[[0,0],[500,500],[1000,0]],"base_mm":0,)"
      R"("height_mm":3000,"width_mm":200})";
  EXPECT_EQ(parse_arc_wall_record(library_order), sample_arc());
  // White space after the object is accepted, a second JSON value is not.
  EXPECT_TRUE(parse_arc_wall_record(library_order + " \n"));
  EXPECT_FALSE(parse_arc_wall_record(library_order + "{}"));
  EXPECT_FALSE(parse_arc_wall_record("dorvek-arc:v1:"));
  EXPECT_EQ(
      json::parse<ArcWall>(
          std::string_view(
              R"({"points_mm":[[0,0],[1,1]],"base_mm":0,"height_mm":1,"width_mm":1,"ifc_key":1})"))
          .error()
          .message,
      "invalid length 2, expected an array of length 3");
  EXPECT_EQ(json::parse<ArcWall>(
                std::string_view(
                    R"({"points_mm":[[0,0],[1,1],[2,0]],"base_mm":0,"height_mm":1,"ifc_key":1})"))
                .error()
                .message,
            "missing field `width_mm`");
  // `ifc_key` must be written as an integer: 12.0 is refused although its value is whole.
  EXPECT_FALSE(json::parse<ArcWall>(std::string_view(
      R"({"points_mm":[[0,0],[1,1],[2,0]],"base_mm":0,"height_mm":1,"width_mm":1,"ifc_key":12.0})")));
}

TEST(ArcWallRecord, BuildableOnlyOnAProperArc) {
  EXPECT_TRUE(arc_wall_is_buildable(sample_arc()));
  ArcWall line = sample_arc();
  // With the middle point at (500, 0) all three lie on one line, so no circle passes through them.
  line.points_mm[1] = {500, 0};
  EXPECT_FALSE(arc_wall_is_buildable(line));
  ArcWall thick = sample_arc();  // radius 500
  // Half of 1000 equals the radius of 500, which leaves the inner face no radius. At 999 it keeps
  // 0.5 mm and the wall can be built.
  thick.width_mm = 1000;
  EXPECT_FALSE(arc_wall_is_buildable(thick));
  thick.width_mm = 999;
  EXPECT_TRUE(arc_wall_is_buildable(thick));
  ArcWall flat = sample_arc();
  flat.height_mm = 0;
  EXPECT_FALSE(arc_wall_is_buildable(flat));
}

TEST(WallJoinManifest, EntryMembersInKeyOrder) {
  const JoinManifestWall wall{301, {{{0, 0, 0}, {10, 0, 0}}}};
  // The braces make a span over the single wall, which must outlive the call.
  const auto walls = join_manifest_walls({&wall, 1});
  std::string text;
  json::JsonWriter w(text, json::JsonLayout::Compact);
  w.value(json::JsonValue(walls));
  ASSERT_TRUE(w.finish());
  EXPECT_EQ(text, R"([{"axis_ft":[[0.0,0.0,0.0],[10.0,0.0,0.0]],"id":301}])");
}

TEST(WallJoinManifest, WallLineMatchBothWaysWithinTolerance) {
  const WallAxisFt line{{{0, 0, 0}, {10, 0, 0}}};
  EXPECT_TRUE(same_wall_line(line, line));
  EXPECT_TRUE(same_wall_line({{{10, 0, 0}, {0, 0, 0}}}, line));
  // 0.5e-5 ft is inside the tolerance of 1e-5 ft and 2e-5 ft is outside. A NaN coordinate matches
  // nothing.
  EXPECT_TRUE(same_wall_line({{{0, 0.5e-5, 0}, {10, 0, 0}}}, line));
  EXPECT_FALSE(same_wall_line({{{0, 2e-5, 0}, {10, 0, 0}}}, line));
  EXPECT_FALSE(same_wall_line({{{0, NAN, 0}, {10, 0, 0}}}, line));
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

TEST(HostedInsert, OnlyADirectDoorOrWindowOfTheWall) {
  struct Case {
    const char* what;
    InsertFacts element;
    bool taken;
  };
  // All cases are asked about wall 42. The class must match as a whole and in upper case; the 900
  // marks the window as nested, which rules it out even though its host is the right wall.
  const Case cases[] = {
      {"door of the wall", {"IFCDOOR", std::nullopt, 42}, true},
      {"window standard case", {"IFCWINDOWSTANDARDCASE", std::nullopt, 42}, true},
      {"opening element", {"IFCOPENINGELEMENT", std::nullopt, 42}, false},
      {"lower-case class", {"ifcdoor", std::nullopt, 42}, false},
      {"a longer class that begins as a door's", {"IFCDOORSTYLE", std::nullopt, 42}, false},
      {"a shorter one", {"IFCDOO", std::nullopt, 42}, false},
      {"nested window", {"IFCWINDOW", 900, 42}, false},
      {"no host", {"IFCDOOR", std::nullopt, std::nullopt}, false},
      {"other wall", {"IFCDOOR", std::nullopt, 43}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_hosted_insert(c.element, 42), c.taken) << c.what;
  // The class check by itself takes these four names, with no regard to a host.
  for (std::string_view ifc :
       {"IFCDOOR", "IFCWINDOW", "IFCDOORSTANDARDCASE", "IFCWINDOWSTANDARDCASE"})
    EXPECT_TRUE(is_door_or_window_class(ifc)) << ifc;
}

}  // namespace
}  // namespace dorvek
