/*
 * Runs the visitor over one run of curve records that each differ from an accepted separation line
 * in a single respect, and compares the lines read with those expected. Ids are given out in case
 * order from 100, which lets the final loop link each result back to its case.
 */
#include "quelmar/native_records/room_separation_lines.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "quelmar/native_records/native_records_test_support.hpp"

namespace quelmar {
namespace {

using namespace testing;

// The defaults describe a line that must be read, so a case spells out just what makes it fail.
struct CurveCase {
  const char* what;
  bool separation = true, detail = false, moribund = false;
  std::int64_t family = -1, level = 30;
  double dir_z = 0;
  bool read = true;
};

// Builds three objects in pointer order: the root owns object 1, the driver, which owns object 2,
// the line.
std::vector<Object> curve_record(const NativeSchema& s, std::int64_t id, const CurveCase& c) {
  Object root = make_object(s.table, s.curve_elem,
                            {{"m_detail", av::Bool{c.detail}},
                             {"m_areaSeparation", av::Bool{c.separation}},
                             {"m_moribund", av::Bool{c.moribund}},
                             {"m_assocLevelId", av::Int{c.level}},
                             {"m_pCurveDriver", owns(1, s.curve_driver)}});
  // These fields are changed in place, so make_object must already have given the root all three.
  root.field("m_id")->variant() = av::Int{id};
  root.field("m_famId")->variant() = av::Int{c.family};
  root.field("m_ownerDBViewId")->variant() = av::Int{-1};
  return {root, make_object(s.table, s.curve_driver, {{"m_pCrv", owns(2, s.gline)}}),
          make_object(s.table, s.gline,
                      {{"m_origin", f64_list({1, 2, 0})},
                       {"m_dirVec", f64_list({0, 1, c.dir_z})},
                       {"m_endParams", f64_list({-1, 3})}})};
}

// Only a live straight model curve of the project flagged as a room
// boundary and tied to a level is one of Revit's room separation lines.
TEST(RoomSeparationLines, OnlyTheProjectsLevelBoundRoomBoundaryLinesAreRead) {
  const CurveCase cases[] = {
      {"a separation line"},
      {"an ordinary model line", false, false, false, -1, 30, 0, false},
      {"a detail line flagged as a boundary", true, true, false, -1, 30, 0, false},
      {"a deleted separation line", true, false, true, -1, 30, 0, false},
      {"a family's sketch line", true, false, false, 900, 30, 0, false},
      {"a separation line on no level", true, false, false, -1, -1, 0, false},
      {"a sloped separation line", true, false, false, -1, 30, 1e-3, false},
  };
  const NativeSchema s = native_schema();
  std::vector<FixtureRecord> records;
  std::unordered_set<std::uint64_t> wanted;
  std::vector<RoomSeparationLine> expected;
  std::int64_t id = 100;
  for (const CurveCase& c : cases) {
    records.push_back(
        {static_cast<std::uint64_t>(id), record_body(s.table, curve_record(s, id, c))});
    wanted.insert(static_cast<std::uint64_t>(id));
    // Endpoints are origin plus parameter times direction: from (1, 2, 0) along (0, 1, 0),
    // parameters -1 and 3 give y = 1 and y = 5. With dir_z at 1e-3 the ends differ in height by
    // 0.004, so the sloped case is not horizontal.
    if (c.read) expected.push_back({id, c.level, {1, 1, 0}, {1, 5, 0}});
    ++id;
  }
  // A separation line the element table does not list is a stale copy.
  records.push_back(
      {static_cast<std::uint64_t>(id), record_body(s.table, curve_record(s, id, {"unlisted"}))});
  const Bytes run = tagged_run(records);
  std::vector<RoomSeparationLine> read;
  visit_room_separation_lines(s.table, run, scan_tagged_records(run, 4), wanted, read);
  EXPECT_EQ(read, expected);
  // Repeats the check per case so that a failure prints which kind of curve went wrong.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const bool found = std::ranges::any_of(
        read, [&](const RoomSeparationLine& line) { return line.id == 100 + std::int64_t(i); });
    EXPECT_EQ(found, cases[i].read) << cases[i].what;
  }
}

}  // namespace
}  // namespace quelmar
