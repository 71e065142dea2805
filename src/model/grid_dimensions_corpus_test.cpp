// Grid snapping and dimensions between grid axes on the real projects that
// have grids: a pick near an axis snaps onto the line its grid record gives
// (read apart from the model, feet); a pick near each of two parallel axes
// of a level gives the distance the two records give, naming their axes;
// two axes that cross give no dimension.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/base/units.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "src/model/document_grids.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;

// The perpendicular distance between two parallel record lines, mm; none
// when they are not parallel or have no length.
std::optional<double> record_distance(const GridRecord& a, const GridRecord& b) {
  const double ux = a.b[0] - a.a[0], uy = a.b[1] - a.a[1];
  const double vx = b.b[0] - b.a[0], vy = b.b[1] - b.a[1];
  const double la = std::hypot(ux, uy), lb = std::hypot(vx, vy);
  if (!(la > 1e-6) || !(lb > 1e-6)) return std::nullopt;
  if (std::abs(ux * vy - uy * vx) / (la * lb) > 1e-9) return std::nullopt;
  return std::abs((b.a[0] - a.a[0]) * uy - (b.a[1] - a.a[1]) * ux) / la * kMillimetresPerFoot;
}

const GridRecord* record_named(const DocumentGrids& grids, const std::string& name) {
  for (const auto& [id, g] : grids.grids)
    if (g.name == name) return &g;
  return nullptr;
}

TEST(GridDimensionsCorpus, DistanceBetweenAxesIsTheGridRecordsDistance) {
  std::size_t projects = 0, checked = 0, crossing = 0, snaps = 0;
  for (const auto& path : quelmar::corpus::corpus_paths()) {
    if (path.extension() != ".rvt") continue;
    auto bytes = quelmar::corpus::read_file_bytes(path);
    const auto file = quelmar::RvtFile::open_bytes(bytes);
    if (!file) continue;
    const DocumentGrids records = read_document_grids(*file, nullptr);
    if (records.grids.size() < 2) continue;
    const auto built = Model::from_rvt_bytes(std::move(bytes), path.filename().string());
    ASSERT_TRUE(built) << path.filename() << ": " << built.error();
    const Model& model = built->first;
    // The native dimension is written for these versions only.
    if (model.rvt_version != 2023u && model.rvt_version != 2026u) continue;
    ++projects;
    std::size_t here = 0;
    // A pick on each axis snaps to it, its foot on the record's line.
    for (const GridLine& g : model.grids) {
      const GridRecord* r = record_named(records, g.label);
      ASSERT_TRUE(r) << path.filename() << ": " << g.label;
      const PlanPoint pick{g.a[0] + 0.371 * (g.b[0] - g.a[0]) + 0.3,
                           g.a[1] + 0.371 * (g.b[1] - g.a[1]) - 0.3};
      const auto snapped = Model::snap_to_grid_lines(model.grids, g.level, pick, 1.0);
      if (!snapped) continue;  // another axis as near
      EXPECT_EQ(model.grids[snapped->grid].label, g.label) << path.filename();
      const double fx = snapped->foot[0] / kMillimetresPerFoot,
                   fy = snapped->foot[1] / kMillimetresPerFoot;
      const double ux = r->b[0] - r->a[0], uy = r->b[1] - r->a[1];
      const double off = std::abs((fx - r->a[0]) * uy - (fy - r->a[1]) * ux) / std::hypot(ux, uy) *
                         kMillimetresPerFoot;
      EXPECT_LT(off, 0.01) << path.filename() << ": " << g.label;
      ++snaps;
    }
    for (std::size_t i = 0; i < model.grids.size() && here < 24; ++i)
      for (std::size_t j = i + 1; j < model.grids.size() && here < 24; ++j) {
        const GridLine& a = model.grids[i];
        const GridLine& b = model.grids[j];
        if (a.level != b.level || a.label == b.label) continue;
        const GridRecord* ra = record_named(records, a.label);
        const GridRecord* rb = record_named(records, b.label);
        ASSERT_TRUE(ra && rb) << path.filename() << ": " << a.label << ", " << b.label;
        const auto expected = record_distance(*ra, *rb);
        // Picks on each axis, away from where other axes cross it.
        const auto at = [](const GridLine& g, double t) {
          return PlanPoint{g.a[0] + t * (g.b[0] - g.a[0]), g.a[1] + t * (g.b[1] - g.a[1])};
        };
        const PlanPoint first = at(a, 0.371), second = at(b, 0.629);
        const PlanPoint placement{(first[0] + second[0]) / 2, (first[1] + second[1]) / 2};
        const auto pending =
            model.build_grid_dimension(a.level, first, second, placement, 1.0, false);
        if (!expected) {
          // Axes that cross give no dimension, whatever else lies near.
          EXPECT_FALSE(pending) << path.filename() << ": " << a.label << " and " << b.label;
          ++crossing;
          continue;
        }
        if (*expected < 1 || !pending) continue;  // one line, or a third axis nearer a pick
        ++here;
        EXPECT_NEAR(pending->dimension.axis_distance_mm, *expected, 0.01)
            << path.filename() << ": " << a.label << " to " << b.label;
        EXPECT_EQ(pending->first_axis, a.label);
        EXPECT_EQ(pending->second_axis, b.label);
      }
    checked += here;
    std::printf("%s: %zu grids, %zu axis pairs measured\n", path.filename().c_str(),
                records.grids.size(), here);
  }
  std::printf(
      "%zu projects with grids: %zu parallel pairs measured, %zu crossing pairs, %zu snaps\n",
      projects, checked, crossing, snaps);
  if (projects == 0) GTEST_SKIP() << "no corpus project with grids of a written version";
  EXPECT_GT(snaps, 0u);
}

}  // namespace
}  // namespace dorvek
