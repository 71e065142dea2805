// The room fills of every corpus project, against what the library's own
// room reader keeps for each room: the fill holds the room's placed point
// and covers at least its area, and each loop turns the way a fill needs
// (the outline counter-clockwise, its holes the other way).

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_views/sheet_scan.hpp"
#include "quelmar/visitors/room_areas.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "src/app/native_sheet/room_fill_boundaries/room_fill_loops.hpp"

namespace dorvek::native_sheet {
namespace {

double signed_area(const FillPolygon& p) {
  double doubled = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const FillPoint& a = p[i];
    const FillPoint& b = p[(i + 1) % p.size()];
    doubled += a[0] * b[1] - a[1] * b[0];
  }
  return doubled / 2;
}

std::vector<std::string> projects() {
  std::vector<std::string> out;
  for (const std::string& name : quelmar::corpus::corpus_files())
    if (name.ends_with(".rvt")) out.push_back(name);
  return out;
}

class RoomFillLoopsCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(RoomFillLoopsCorpus, CoverTheAreaTheFileKeepsForEachRoom) {
  auto file = quelmar::RvtFile::open_bytes(
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(GetParam())));
  ASSERT_TRUE(file) << file.error().display();
  const auto scan = quelmar::native_sheet::prepare_sheet_scan(*file);
  if (!scan) GTEST_SKIP() << "no class table";
  const auto room_tag = scan->classes->tag_of("RoomElem");
  if (!room_tag) GTEST_SKIP() << "no rooms";
  std::set<std::int64_t> rooms;
  quelmar::native_sheet::scan_sheet_partitions(*file, *scan, [&](quelmar::RunBytes batch) {
    for (const quelmar::RecordSpan& span : quelmar::batch_records(batch, scan->id_width))
      if (quelmar::span_class_tag(batch, span) == room_tag) rooms.insert(quelmar::span_id(span));
    return false;
  });
  if (rooms.empty()) GTEST_SKIP() << "no rooms";

  const RoomFillLoops loops = collect_room_fill_loops(*file, rooms);
  std::map<std::int64_t, quelmar::StoredRoom> stored;
  for (quelmar::StoredRoom& room : quelmar::collect_stored_rooms(*file).rooms)
    stored.emplace(room.id, std::move(room));
  std::size_t compared = 0;
  for (const auto& [room, polygons] : loops) {
    ASSERT_TRUE(rooms.contains(room));
    ASSERT_FALSE(polygons.empty());
    double area = 0;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
      ASSERT_GE(polygons[i].size(), 3u) << room;
      const double a = signed_area(polygons[i]);
      EXPECT_EQ(a > 0, i == 0) << room << " loop " << i;
      area += a;
    }
    const auto kept = stored.find(room);
    if (kept == stored.end()) continue;
    ++compared;
    // The boundaries run along the walls' lines, so the fill reaches under
    // the walls (which the plan then paints over) and covers at least the
    // room's own area, measured at the walls' faces.
    if (kept->second.area_sq_ft) {
      const double want = *kept->second.area_sq_ft * 92903.04;
      EXPECT_GE(area, want - 1.0) << room << ": " << area / 1e6 << " m² against " << want / 1e6;
    }
    // And the point where the room was placed lies in it: inside its
    // outline and outside its holes.
    if (const auto& point = kept->second.placement.point_ft) {
      const FillPoint p{(*point)[0] * 304.8, (*point)[1] * 304.8};
      bool inside = false;
      for (const FillPolygon& loop : polygons)
        for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++)
          if ((loop[i][1] > p[1]) != (loop[j][1] > p[1]) &&
              p[0] < loop[j][0] + (loop[i][0] - loop[j][0]) * (p[1] - loop[j][1]) /
                                      (loop[i][1] - loop[j][1]))
            inside = !inside;
      EXPECT_TRUE(inside) << room;
    }
  }
  std::printf("[room fills] %s: %zu of %zu rooms filled, %zu compared\n", GetParam().c_str(),
              loops.size(), rooms.size(), compared);
}

INSTANTIATE_TEST_SUITE_P(Projects, RoomFillLoopsCorpus, ::testing::ValuesIn(projects()),
                         [](const auto& info) {
                           std::string name = std::to_string(info.index) + "_";
                           for (const char c : info.param)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace dorvek::native_sheet
