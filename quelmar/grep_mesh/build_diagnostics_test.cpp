// The compact diagnostics of a build: what they keep, how they compare and
// merge, and that a finished scan sums them to the totals the builds'
// diagnostics give added one by one in full.

#include "quelmar/grep_mesh/build_diagnostics.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/grep_mesh/class_names.hpp"
#include "quelmar/grep_mesh/geometry_scan.hpp"
#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

// A tag the schema's table names no class of: summed as "0x…".
constexpr std::uint16_t kForeignTag = 0x7ff;

// What build `i` of the fixture notes, once in the compact form and once
// in full as the scan's builds held it before, the surfaces by name. Every
// build adds to the triangles (by its own number, so that a build dropped
// or counted twice changes them); the others are spread over the builds
// at strides that meet in few of them, so that a part of the sum without
// some of them is met too.
struct Noted {
  BuildDiagnostics compact;
  GraphicsDiagnostics full;
};

Noted noted_by_build(std::size_t i, const GraphicsSchema& s) {
  Noted n;
  const auto count = [&](std::uint64_t GraphicsDiagnostics::*field, std::uint64_t by) {
    n.compact.note().*field += by;
    n.full.*field += by;
  };
  n.compact.triangles = n.full.triangles = i + 1;
  if (i % 2 == 0) n.compact.faces_attempted = n.full.faces_attempted = 3 + i % 5;
  if (i % 5 == 1) n.compact.faceted_meshes = n.full.faceted_meshes = 2;
  if (i % 11 == 4) n.compact.skipped_nodes = n.full.skipped_nodes = i % 4 + 1;
  const auto surface = [&](std::uint16_t tag, const std::string& name, std::uint64_t faces,
                           std::uint64_t triangles) {
    n.compact.add_surfaces(std::vector{SurfaceClassCount{faces, tag, triangles}});
    n.full.surface_statistics[name].faces += faces;
    n.full.surface_statistics[name].triangles += triangles;
  };
  if (i % 3 == 0) surface(s.plane, "Plane", 2, 2 * i);
  if (i % 7 == 2) surface(s.cylinder, "CylSurf", 1, 40);
  if (i % 13 == 6) surface(kForeignTag, "0x7ff", 1, 1);
  if (i % 17 == 3) {
    count(&GraphicsDiagnostics::faces_failed, 1);
    ++n.compact.note().failures["no surface"];
    ++n.full.failures["no surface"];
  }
  if (i % 19 == 5) {
    ++n.compact.note().failures[i % 2 ? "triangulation failed" : "dangling edge"];
    ++n.full.failures[i % 2 ? "triangulation failed" : "dangling edge"];
  }
  if (i % 23 == 7) {
    ++n.compact.note().unsupported_surfaces["BRepSpline"];
    ++n.full.unsupported_surfaces["BRepSpline"];
  }
  if (i % 29 == 8) count(&GraphicsDiagnostics::repeated_nodes, 1 + i % 3);
  if (i % 31 == 9) count(&GraphicsDiagnostics::nodes_over_budget, 1);
  if (i % 37 == 10) count(&GraphicsDiagnostics::instances_unreadable_transform, 2);
  if (i % 3 == 1) n.compact.faces_skipped_for_flag = n.full.faces_skipped_for_flag = 1 + i % 2;
  if (i % 43 == 12) {
    // Nanoseconds that carry into the seconds once summed.
    n.compact.note().face_timings[i % kFaceTimingPhases].add_nanoseconds(700'000'000 + i);
    n.full.face_timings[i % kFaceTimingPhases].add_nanoseconds(700'000'000 + i);
  }
  return n;
}

class BuildDiagnosticsSum : public ::testing::TestWithParam<int> {};

// The builds lie in an order other than their ids' and are summed on the
// pool in parts of 64: every part must count each of its builds once.
TEST_P(BuildDiagnosticsSum, AFinishedScanSumsEveryBuildOnce) {
  const GraphicsSchema s = graphics_schema();
  ASSERT_EQ(class_name_of_tag(*s.grep.table, s.plane), "Plane");
  ASSERT_EQ(class_name_of_tag(*s.grep.table, s.cylinder), "CylSurf");
  constexpr std::size_t kBuilds = 2000;
  std::vector<std::int64_t> ids(kBuilds);
  std::iota(ids.begin(), ids.end(), std::int64_t{100});
  std::ranges::shuffle(ids, std::mt19937(7));
  auto scan = GeometryScan::create(s.grep.table);
  ASSERT_TRUE(scan);
  GraphicsDiagnostics expected;
  for (std::size_t i = 0; i < kBuilds; ++i) {
    Noted n = noted_by_build(i, s);
    expected.merge(n.full);
    GrepBuild build;
    build.diagnostics = std::move(n.compact);
    ASSERT_TRUE(scan->graphics.emplace(ids[i], std::move(build)));
  }
  ModelGeometry model;
  tbb::task_arena(GetParam()).execute([&] { model = std::move(*scan).finish(); });
  EXPECT_EQ(model.diagnostics, expected);
  // The fixture reaches every count: none of them is summed as zeros alone.
  EXPECT_EQ(expected.surface_statistics.size(), 3u);
  EXPECT_EQ(expected.failures.size(), 3u);
  EXPECT_GT(expected.face_timings[0].seconds, 0u);
  EXPECT_GT(expected.instances_unreadable_transform, 0u);
}

INSTANTIATE_TEST_SUITE_P(Threads, BuildDiagnosticsSum, ::testing::Values(1, 4));

// A build's report (mesh_report.cpp) adds the compact form as the full one.
TEST(BuildDiagnostics, AddsToRunningDiagnosticsAsInFull) {
  const GraphicsSchema s = graphics_schema();
  GraphicsDiagnostics compact, full;
  for (std::size_t i = 0; i < 200; ++i) {
    const Noted n = noted_by_build(i, s);
    GrepBuild build;
    build.diagnostics = n.compact;
    add_build_diagnostics(compact, build, *s.grep.table);
    full.merge(n.full);
  }
  EXPECT_EQ(compact, full);
}

// Builds compare by their counts alone: the fuzzer and the held faces'
// tests compare builds made along different paths, whose surfaces were
// counted in other orders and whose blocks were made or not.
TEST(BuildDiagnostics, ComparesByCountsAlone) {
  const GraphicsSchema s = graphics_schema();
  BuildDiagnostics plane_first, cylinder_first;
  plane_first.add_surfaces(std::vector{SurfaceClassCount{1, s.plane, 2}});
  plane_first.add_surfaces(std::vector{SurfaceClassCount{1, s.cylinder, 8}});
  cylinder_first.add_surfaces(std::vector{SurfaceClassCount{1, s.cylinder, 8}});
  cylinder_first.add_surfaces(std::vector{SurfaceClassCount{1, s.plane, 2}});
  EXPECT_EQ(plane_first, cylinder_first);
  // A block made but left empty is as none.
  (void)cylinder_first.note();
  EXPECT_EQ(plane_first, cylinder_first);
  // A copy holds a block of its own.
  BuildDiagnostics copy = cylinder_first;
  ++copy.note().failures["no loops"];
  EXPECT_NE(copy, cylinder_first);
  EXPECT_TRUE(cylinder_first.noted().failures.empty());
  // Merged into one, the surfaces stay a tag each, ascending.
  BuildDiagnostics merged = plane_first;
  merged.merge(cylinder_first);
  ASSERT_EQ(merged.surfaces().size(), 2u);
  EXPECT_TRUE(std::ranges::is_sorted(merged.surfaces(), {}, &SurfaceClassCount::tag));
  EXPECT_EQ(merged.surface(s.plane), (SurfaceClassCount{2, s.plane, 4}));
  EXPECT_EQ(merged.surface(s.cylinder), (SurfaceClassCount{2, s.cylinder, 16}));
}

// A build holds the count of its one surface class inline and a list once
// it has several: each step from none to one, one to the same again, and
// one to several (the new class before or after the first) keeps every
// count, a tag once each, ascending.
TEST(BuildDiagnostics, KeepsEveryClassCountFromOneToSeveral) {
  struct Case {
    const char* name;
    std::vector<SurfaceClassCount> added;  // one at a time, in this order
    std::vector<SurfaceClassCount> kept;
  };
  const std::vector<Case> cases = {
      {"none", {}, {}},
      {"one class", {{1, 40, 2}}, {{1, 40, 2}}},
      {"one class again", {{1, 40, 2}, {3, 40, 6}}, {{4, 40, 8}}},
      {"a second class after the first", {{1, 40, 2}, {1, 90, 9}}, {{1, 40, 2}, {1, 90, 9}}},
      {"a second class before the first", {{1, 90, 9}, {1, 40, 2}}, {{1, 40, 2}, {1, 90, 9}}},
      {"three classes, the first again last",
       {{1, 90, 9}, {2, 40, 2}, {1, 60, 5}, {1, 90, 1}},
       {{2, 40, 2}, {1, 60, 5}, {2, 90, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuildDiagnostics one_by_one;
    for (const SurfaceClassCount& count : c.added) one_by_one.add_surfaces({&count, 1});
    EXPECT_TRUE(std::ranges::equal(one_by_one.surfaces(), c.kept));
    // The same through a merge, and through a copy and a move of it.
    BuildDiagnostics merged;
    merged.merge(one_by_one);
    EXPECT_TRUE(std::ranges::equal(merged.surfaces(), c.kept));
    const BuildDiagnostics copy = merged;
    BuildDiagnostics moved = std::move(merged);
    EXPECT_EQ(copy, moved);
    EXPECT_TRUE(std::ranges::equal(moved.surfaces(), c.kept));
  }
}

}  // namespace
}  // namespace quelmar
