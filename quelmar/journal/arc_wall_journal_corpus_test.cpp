// An arc wall of 90° and radius 5 m written as a DirectShape with its arc
// payload into copies of the real projects saved from 2019 on: it reopens
// with its arc data, the geometry extraction meshes it along the arc, and a
// placement through the journal (a turn and a shift) carries the arc data
// with the facets; the extraction records where the wall stands before and
// after.

#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/base/units.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/app_data.hpp"
#include "quelmar/direct_shape/create.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "quelmar/journal/journal_replay.hpp"

namespace quelmar {
namespace {

using namespace edit_op;

// A quarter circle of radius 5 m about (2 m, 3 m), 200 mm thick, 3 m high,
// from 100 mm up.
ArcWallData quarter_arc() {
  const double r = 5000, cx = 2000, cy = 3000, h = r / std::numbers::sqrt2;
  return {.ifc_key = 0,
          .points_mm = {{{cx + r, cy}, {cx + h, cy + h}, {cx, cy + r}}},
          .base_mm = 100,
          .height_mm = 3000,
          .width_mm = 200};
}

// The wall's solid as triangles (feet): the arc cut into 24 segments, the
// outer and inner faces, top, bottom and the two ends, all facing out.
DirectShapeRequest arc_wall_mesh(const ArcWallData& a) {
  const double cx = 2000, cy = 3000, radius = 5000;
  const double start = std::atan2(a.points_mm[0][1] - cy, a.points_mm[0][0] - cx);
  constexpr int kSegments = 24;
  DirectShapeRequest r;
  r.name = "arc wall";
  r.category = kWallsCategoryId;
  const auto vertex = [&](int k, bool outer, bool top) {
    const double angle = start + std::numbers::pi / 2 * k / kSegments;
    const double rr = radius + (outer ? 1 : -1) * a.width_mm / 2;
    r.vertices.push_back(
        {static_cast<float>((cx + rr * std::cos(angle)) / kMillimetresPerFoot),
         static_cast<float>((cy + rr * std::sin(angle)) / kMillimetresPerFoot),
         static_cast<float>((a.base_mm + (top ? a.height_mm : 0)) / kMillimetresPerFoot)});
    return static_cast<std::uint32_t>(r.vertices.size() - 1);
  };
  std::vector<std::array<std::uint32_t, 4>>
      rings;  // outer bottom, outer top, inner bottom, inner top
  for (int k = 0; k <= kSegments; ++k)
    rings.push_back({vertex(k, true, false), vertex(k, true, true), vertex(k, false, false),
                     vertex(k, false, true)});
  const auto quad = [&](std::uint32_t p, std::uint32_t q, std::uint32_t s, std::uint32_t t) {
    r.triangles.push_back({p, q, s});
    r.triangles.push_back({p, s, t});
  };
  for (int k = 0; k < kSegments; ++k) {
    const auto& a0 = rings[k];
    const auto& a1 = rings[k + 1];
    quad(a0[0], a1[0], a1[1], a0[1]);  // outer
    quad(a0[2], a0[3], a1[3], a1[2]);  // inner
    quad(a0[1], a1[1], a1[3], a0[3]);  // top
    quad(a0[0], a0[2], a1[2], a1[0]);  // bottom
  }
  quad(rings[0][0], rings[0][1], rings[0][3], rings[0][2]);
  const auto& e = rings.back();
  quad(e[0], e[2], e[3], e[1]);
  return r;
}

std::vector<std::string> projects_from_2019() {
  std::vector<std::string> out;
  for (const std::string& name : corpus::corpus_files())
    if ((name.ends_with(".rvt") || name.ends_with(".rte")) && name.substr(0, 4) >= "2019")
      out.push_back(name);
  return out;
}

// Every meshed corner lies on the inner or the outer circle about `centre`
// (feet) and between the base and the top.
// The extraction records where the wall stands, the arc's first point at
// its base (feet), as it does for every DirectShape of ours.
void expect_anchor(const RvtFile& file, std::int64_t id, const ArcWallData& a) {
  auto geometry = extract_file_geometry(file);
  ASSERT_TRUE(geometry.has_value()) << geometry.error().display();
  const auto info = geometry->model.infos.find(id);
  ASSERT_NE(info, geometry->model.infos.end());
  ASSERT_TRUE(info->second.direct_shape_anchor().has_value());
  const std::array<double, 3> want = {a.points_mm[0][0] / kMillimetresPerFoot,
                                      a.points_mm[0][1] / kMillimetresPerFoot,
                                      a.base_mm / kMillimetresPerFoot};
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_NEAR((*info->second.direct_shape_anchor())[k], want[k], 1e-9) << k;
}

void expect_along_the_arc(const std::vector<testing::Triangle>& triangles,
                          std::array<double, 2> centre, const ArcWallData& a) {
  ASSERT_FALSE(triangles.empty());
  for (const auto& t : triangles)
    for (const auto& p : t) {
      const double r = std::hypot(p[0] - centre[0], p[1] - centre[1]) * kMillimetresPerFoot;
      EXPECT_TRUE(std::fabs(r - 4900) < 0.5 || std::fabs(r - 5100) < 0.5) << r;
      EXPECT_GE(p[2] * kMillimetresPerFoot, a.base_mm - 0.5);
      EXPECT_LE(p[2] * kMillimetresPerFoot, a.base_mm + a.height_mm + 0.5);
    }
}

class ArcWallCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(ArcWallCorpus, ReopensWithItsArcDataMeshesAlongTheArcAndFollowsAPlacement) {
  const auto original = corpus::read_file_bytes(corpus::corpus_file(GetParam()));
  const ArcWallData arc = quarter_arc();
  const DirectShapeRequest mesh = arc_wall_mesh(arc);
  auto created =
      create_direct_shapes(original, std::span(&mesh, 1), {{0, write_arc_wall_data(arc)}}, {});
  ASSERT_TRUE(created.has_value()) << created.error().display();
  const std::int64_t id = created->ids[0];
  {
    auto file = RvtFile::open_bytes(created->bytes);
    ASSERT_TRUE(file.has_value());
    const auto record = testing::decode_element_record(*file, id);
    ASSERT_TRUE(record.has_value());
    const auto read = read_direct_shape_arc_wall(*record);
    ASSERT_TRUE(read.has_value()) << "the arc data does not verify after reopening";
    EXPECT_EQ(read->second, arc);
    const auto triangles = testing::meshed_triangles(*file, id);
    ASSERT_TRUE(triangles.has_value());
    EXPECT_EQ(triangles->size(), mesh.triangles.size());
    expect_along_the_arc(*triangles, {2000 / kMillimetresPerFoot, 3000 / kMillimetresPerFoot}, arc);
    expect_anchor(*file, id, arc);
  }

  // A quarter turn about the arc's first point, then 1 ft east and 0.5 ft up.
  EditJournal place{"corpus", {{Place{id, std::numbers::pi / 2, 1, 0, 0.5}}}};
  auto placed = apply_edit_journal(place, created->bytes);
  ASSERT_TRUE(placed.has_value()) << placed.error().display();
  ASSERT_TRUE(placed->rejected.empty()) << placed->rejected.front().second;
  auto file = RvtFile::open_bytes(placed->bytes);
  ASSERT_TRUE(file.has_value());
  const auto record = testing::decode_element_record(*file, id);
  ASSERT_TRUE(record.has_value());
  const auto moved = read_direct_shape_arc_wall(*record);
  ASSERT_TRUE(moved.has_value()) << "the placed arc wall's data no longer verifies";
  // The pivot (7000, 3000) mm stays, shifted by (304.8, 0); the centre
  // (2000, 3000) turns to (7000, -2000) and shifts with it.
  EXPECT_NEAR(moved->second.points_mm[0][0], 7000 + 304.8, 1e-6);
  EXPECT_NEAR(moved->second.points_mm[0][1], 3000, 1e-6);
  EXPECT_NEAR(moved->second.base_mm, 100 + 152.4, 1e-6);
  ArcWallData after = arc;
  after.base_mm += 152.4;
  const auto triangles = testing::meshed_triangles(*file, id);
  ASSERT_TRUE(triangles.has_value());
  expect_along_the_arc(*triangles,
                       {(7000 + 304.8) / kMillimetresPerFoot, -2000 / kMillimetresPerFoot}, after);
  expect_anchor(*file, id, moved->second);
}

INSTANTIATE_TEST_SUITE_P(Projects, ArcWallCorpus, ::testing::ValuesIn(projects_from_2019()),
                         [](const auto& info) {
                           std::string out;
                           for (const char c : info.param) {
                             if (std::isalnum(static_cast<unsigned char>(c)))
                               out += c;
                             else
                               out += fmt::format("_{:02x}", static_cast<unsigned char>(c));
                           }
                           return out;
                         });

}  // namespace
}  // namespace quelmar
