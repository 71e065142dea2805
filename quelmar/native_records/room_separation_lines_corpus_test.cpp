// Every corpus file: the room separation lines read from the curves agree
// with the room topologies Revit stored, which name the lines that bound
// their rooms and keep each one's polyline.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_records/room_separation_lines.hpp"
#include "quelmar/visitors/room_areas.hpp"

namespace quelmar {
namespace {

// Distance in plan from p to the segment a-b (feet).
double plan_distance(const std::array<double, 2>& p, const std::array<double, 3>& a,
                     const std::array<double, 3>& b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  const double length_squared = dx * dx + dy * dy;
  const double t = std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / length_squared, 0.0, 1.0);
  return std::hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy));
}

class RoomSeparationLinesCorpus : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(RoomSeparationLinesCorpus, LinesAreThoseTheRoomTopologiesBoundRoomsWith) {
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(GetParam()));
  if (!file) GTEST_SKIP() << file.error().display();
  const auto lines = collect_room_separation_lines(*file);
  ASSERT_TRUE(lines) << lines.error().display();
  std::map<std::int64_t, const RoomSeparationLine*> by_id;
  for (const RoomSeparationLine& line : *lines) {
    EXPECT_TRUE(by_id.emplace(line.id, &line).second) << "line " << line.id << " twice";
    EXPECT_GT(line.level_id, 0);
    EXPECT_GT(std::hypot(line.end[0] - line.start[0], line.end[1] - line.start[1]), 1e-6);
  }
  // A topology segment on a separation line lies on the line read, on the
  // line's own level (Revit may split a line where other boundaries meet it).
  int checked = 0;
  for (const StoredBoundarySegment& segment : collect_stored_rooms(*file).segments) {
    if (!segment.separation_line) continue;
    const auto line = by_id.find(segment.host_id);
    ASSERT_NE(line, by_id.end()) << "the rooms are bounded by separation line " << segment.host_id
                                 << ", which was not read";
    EXPECT_EQ(line->second->level_id, segment.level_id) << "line " << segment.host_id;
    for (const auto& point : segment.points_ft)
      EXPECT_LT(plan_distance(point, line->second->start, line->second->end), 1e-6)
          << "line " << segment.host_id;
    ++checked;
  }
  RecordProperty("room_separation_lines", static_cast<int>(lines->size()));
  RecordProperty("topology_segments_checked", checked);
  if (!lines->empty())
    std::printf("%s: %zu room separation lines, %d topology segments on them\n",
                GetParam().filename().string().c_str(), lines->size(), checked);
}

INSTANTIATE_TEST_SUITE_P(Files, RoomSeparationLinesCorpus,
                         ::testing::ValuesIn(corpus::corpus_paths()), [](const auto& info) {
                           return corpus::test_name(info.index, info.param.filename().string());
                         });

}  // namespace
}  // namespace quelmar
