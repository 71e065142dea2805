// The solids of joined walls: closed, following the joined footprint band
// by band, and without seam lines where a wall runs on into a collinear one.

#include "src/model/wall_joints/solid_layers/wall_layer_solids.hpp"

#include <cmath>
#include <map>
#include <string>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

JoinedWall wall(ElementId id, JoinPoint a, JoinPoint b, double base = 0, double top = 10,
                double thickness = 0.5) {
  return plain_join_wall(id, a, b, thickness, base, top).value();
}

using Key = std::array<long long, 3>;
Key key(const WallSolid& s, std::uint32_t v) {
  return {std::llround(s.positions[3 * v] * 1e4), std::llround(s.positions[3 * v + 1] * 1e4),
          std::llround(s.positions[3 * v + 2] * 1e4)};
}

// Every triangle edge, by the places of its ends, is shared by exactly two
// triangles: the solid has no hole and no fold.
std::string open_edges(const WallSolid& s) {
  std::map<std::pair<Key, Key>, int> count;
  for (std::size_t t = 0; t + 2 < s.indices.size(); t += 3)
    for (int k = 0; k < 3; ++k) {
      Key a = key(s, s.indices[t + k]), b = key(s, s.indices[t + (k + 1) % 3]);
      if (b < a) std::swap(a, b);
      if (a != b) ++count[{a, b}];
    }
  std::string out;
  for (const auto& [edge, n] : count)
    if (n != 2) out += std::to_string(n) + " ";
  return out;
}

// The volume enclosed, by the divergence theorem (feet³).
double volume(const WallSolid& s) {
  double v = 0;
  for (std::size_t t = 0; t + 2 < s.indices.size(); t += 3) {
    const float* a = &s.positions[3 * s.indices[t]];
    const float* b = &s.positions[3 * s.indices[t + 1]];
    const float* c = &s.positions[3 * s.indices[t + 2]];
    v += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
          a[2] * (b[0] * c[1] - b[1] * c[0])) /
         6.0;
  }
  return v;
}

std::size_t vertical_edges_at(const WallSolid& s, double x, double y) {
  std::size_t n = 0;
  for (const auto& [i, j] : s.edges) {
    const float* a = &s.positions[3 * i];
    const float* b = &s.positions[3 * j];
    const double ax = a[0] + s.translation[0], ay = a[1] + s.translation[1];
    if (std::abs(ax - x) < 1e-4 && std::abs(ay - y) < 1e-4 && a[0] == b[0] && a[1] == b[1]) ++n;
  }
  return n;
}

TEST(WallLayerSolids, JoinedWallsGetClosedSolidsOfTheirJoinedFootprints) {
  struct Case {
    const char* name;
    std::vector<JoinedWall> walls;
    std::vector<ElementId> solids;
    // The volume of each solid, in the order of `solids`.
    std::vector<double> volumes;
  };
  // A thin wall through thirty thicker, lower walls: below their tops it
  // is thirty-one pieces, above them whole, one solid of cells.
  const auto through_lower = [] {
    Case c{"a thin wall through thirty lower walls",
           {wall(1, {0, 0}, {186, 0}, 0, 10, 0.3)},
           {1},
           {0.3 * (186 - 30 * 0.5) * 8 + 0.3 * 186 * 2}};
    for (int k = 0; k < 30; ++k) {
      c.walls.push_back(wall(k + 2, {3 + 6.0 * k, -2}, {3 + 6.0 * k, 2}, 0, 8));
      c.solids.push_back(k + 2);
      c.volumes.push_back(4 * 0.5 * 8);
    }
    return c;
  };
  const std::vector<Case> cases = {
      // Mitred: each wall's footprint runs to the outer corner.
      {"an L of one height",
       {wall(1, {0, 0}, {10, 0}), wall(2, {10, 0}, {10, 10}), wall(3, {30, 0}, {40, 0})},
       {1, 2},
       {10 * 0.5 * 10, 10 * 0.5 * 10}},
      // The lower wall is mitred; above it the taller wall keeps its box end.
      {"an L of two heights",
       {wall(1, {0, 0}, {10, 0}, 0, 4), wall(2, {10, 0}, {10, 10}, 0, 10)},
       {1, 2},
       {4 * 0.5 * 10, 10 * 0.5 * 10}},
      {"a T",
       {wall(1, {0, 0}, {20, 0}), wall(2, {10, 10}, {10, 0})},
       {1, 2},
       {20 * 0.5 * 10, 9.75 * 0.5 * 10}},
      // Both faces of both walls open; the thinner one in two pieces.
      {"a crossing",
       {wall(1, {0, 0}, {20, 0}), wall(2, {10, -10}, {10, 10}, 0, 10, 0.3)},
       {1, 2},
       {20 * 0.5 * 10, (20 - 0.5) * 0.3 * 10}},
      {"a straight run",
       {wall(1, {0, 0}, {10, 0}), wall(2, {10, 0}, {20, 0})},
       {1, 2},
       {10 * 0.5 * 10, 10 * 0.5 * 10}},
      through_lower(),
      // The upper storey's walls stand on the lower's at a level reached
      // by other sums, a few units in the last place off: one elevation,
      // not bands too thin for the solids' places, their faces on top of
      // each other.
      {"an L on an L, their level a few units in the last place apart",
       {wall(1, {0, 0}, {10, 0}, 0, 10), wall(2, {10, 0}, {10, 10}, 0, 10),
        wall(3, {0, 0}, {10, 0}, 9.9999999999999964, 20),
        wall(4, {10, 0}, {10, 10}, 10.000000000000002, 20)},
       {1, 2, 3, 4},
       {50, 50, 50, 50}},
  };
  for (const Case& c : cases) {
    const WallSolids solids = wall_layer_solids(c.walls);
    EXPECT_EQ(solids.size(), c.solids.size()) << c.name;
    for (std::size_t k = 0; k < c.solids.size(); ++k) {
      ASSERT_TRUE(solids.contains(c.solids[k])) << c.name << " " << c.solids[k];
      const WallSolid& s = solids.at(c.solids[k]);
      EXPECT_EQ(open_edges(s), "") << c.name << " " << c.solids[k];
      EXPECT_NEAR(volume(s), c.volumes[k], 1e-3) << c.name << " " << c.solids[k];
      EXPECT_FALSE(s.edges.empty()) << c.name;
      for (int a = 0; a < 3; ++a) EXPECT_LE(s.bounds_min[a], s.bounds_max[a]) << c.name;
    }
  }
}

TEST(WallLayerSolids, NoSeamWhereAWallRunsOnAndBandsMergeOnlyWhenEqual) {
  const WallSolids run = wall_layer_solids({wall(1, {0, 0}, {10, 0}), wall(2, {10, 0}, {20, 0})});
  EXPECT_EQ(vertical_edges_at(run.at(1), 10, 0.25), 0u);
  EXPECT_EQ(vertical_edges_at(run.at(1), 0, 0.25), 1u);
  EXPECT_EQ(vertical_edges_at(run.at(2), 10, -0.25), 0u);
  // Bases of 0 and 1e-12 are two bands: the lower band has only one wall,
  // the upper the L, so the first wall is a solid of cells (the lower band
  // too thin for single-precision places to tell it from the upper one).
  const WallSolids near =
      wall_layer_solids({wall(1, {0, 0}, {10, 0}, 0, 10), wall(2, {10, 0}, {10, 10}, 1e-12, 10)});
  ASSERT_TRUE(near.contains(1));
  EXPECT_NEAR(volume(near.at(1)), 10 * 0.5 * 10, 1e-3);
  const WallSolids equal =
      wall_layer_solids({wall(1, {0, 0}, {10, 0}, 0, 10), wall(2, {10, 0}, {10, 10}, 0, 10)});
  EXPECT_LT(equal.at(1).positions.size(), near.at(1).positions.size());
  // Unjoined walls, and a lone wall, keep their own meshes.
  EXPECT_TRUE(wall_layer_solids({wall(1, {0, 0}, {10, 0}), wall(2, {0, 5}, {10, 5})}).empty());
  EXPECT_TRUE(wall_layer_solids({wall(1, {0, 0}, {10, 0})}).empty());
}

}  // namespace
}  // namespace dorvek
