// Where wall axes meet: L, T and X meetings with the ends that name them,
// the misses a join must never be made at, and the walls that moved since
// the file last held them.

#include "src/model/native_wall_joins/wall_axis_crossings.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

StraightWallAxis axis(ElementId id, Point3d start, Point3d end, ElementId level = 1) {
  return {start, end, id, level};
}

std::vector<WallCrossing> crossings_of(const std::vector<StraightWallAxis>& walls,
                                       const NativeWallJoins& joins = {},
                                       std::uint32_t* counted = nullptr) {
  std::uint32_t count = 0;
  std::vector<WallCrossing> out;
  find_unjoined_wall_crossings(walls, joins, count, out);
  if (counted) *counted = count;
  return out;
}

constexpr auto kNone = std::nullopt;

TEST(WallAxisCrossings, MeetingsAndMissesOfTwoWalls) {
  const StraightWallAxis a = axis(1, {0, 0, 0}, {10, 0, 0});
  struct Case {
    const char* name;
    StraightWallAxis b;
    std::vector<WallCrossing> expected;
  };
  const Case cases[] = {
      {"an L at A's end", axis(2, {10, 0, 0}, {10, 10, 0}), {{0, 1, 1, 0}}},
      {"a T on A's side", axis(2, {5, 0, 0}, {5, 10, 0}), {{0, 1, kNone, 0}}},
      {"a crossing", axis(2, {5, -5, 0}, {5, 5, 0}), {{0, 1, kNone, kNone}}},
      // B starts left of A: B is the first of the pair, the indexes still the list's.
      {"an L at A's start, B ending there", axis(2, {-5, 5, 0}, {0, 0, 0}), {{1, 0, 1, 0}}},
      {"another level", axis(2, {5, -5, 0}, {5, 5, 0}, 2), {}},
      {"base heights 2e-5 ft apart", axis(2, {5, -5, 2e-5}, {5, 5, 2e-5}), {}},
      {"base heights 0.5e-5 ft apart",
       axis(2, {5, -5, 0.5e-5}, {5, 5, 0.5e-5}),
       {{0, 1, kNone, kNone}}},
      {"collinear, end to end", axis(2, {10, 0, 0}, {20, 0, 0}), {}},
      {"parallel and overlapping", axis(2, {5, 0, 0}, {15, 0, 0}), {}},
      {"stopping 2e-5 ft short of A", axis(2, {5, 2e-5, 0}, {5, 10, 0}), {}},
      {"stopping 0.5e-5 ft short of A", axis(2, {5, 0.5e-5, 0}, {5, 10, 0}), {{0, 1, kNone, 0}}},
      {"beyond A's end", axis(2, {10.1, -5, 0}, {10.1, 5, 0}), {}},
      {"an axis that is no number", axis(2, {std::nan(""), -5, 0}, {5, 5, 0}), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(crossings_of({a, c.b}), c.expected) << c.name;
  EXPECT_TRUE(crossings_of({a}).empty()) << "one wall meets nothing";
}

TEST(WallAxisCrossings, IndexesStayTheCallersWhateverTheSweepOrder) {
  // Listed right to left: the sweep starts with the last, the indexes are
  // still those of the list.
  const std::vector<StraightWallAxis> walls{axis(7, {20, -5, 0}, {20, 5, 0}),
                                            axis(8, {50, -5, 0}, {50, 5, 0}),
                                            axis(9, {0, 0, 0}, {30, 0, 0})};
  const std::vector<WallCrossing> expected{{2, 0, kNone, kNone}};
  EXPECT_EQ(crossings_of(walls), expected);
}

TEST(WallAxisCrossings, AJoinTheFileRecordsIsCountedButNotListed) {
  const std::vector<StraightWallAxis> walls{axis(1, {0, 0, 0}, {10, 0, 0}),
                                            axis(2, {10, 0, 0}, {10, 10, 0}),
                                            axis(3, {5, -5, 0}, {5, 5, 0})};
  std::uint32_t counted = 0;
  const std::vector<WallCrossing> listed = crossings_of(walls, {{1, {2}}}, &counted);
  EXPECT_EQ(counted, 2u);
  const std::vector<WallCrossing> expected{{0, 2, kNone, kNone}};
  EXPECT_EQ(listed, expected);
  // Only the first wall's record is read: the second's alone lists the pair.
  EXPECT_EQ(crossings_of(walls, {{2, {1}}}).size(), 2u);
}

TEST(WallAxisCrossings, ManyWallsAlongXArePairedOnlyWithTheirNeighbours) {
  // 2,000 short walls along x, each crossed by a post: 2,000 crossings and
  // no wall paired with one far away.
  std::vector<StraightWallAxis> walls;
  for (int i = 0; i < 2000; ++i) {
    walls.push_back(axis(2 * i + 1, {10.0 * i, 0, 0}, {10.0 * i + 4, 0, 0}));
    walls.push_back(axis(2 * i + 2, {10.0 * i + 2, -1, 0}, {10.0 * i + 2, 1, 0}));
  }
  std::uint32_t counted = 0;
  EXPECT_EQ(crossings_of(walls, {}, &counted).size(), 2000u);
  EXPECT_EQ(counted, 2000u);
}

Model model_read_with(std::vector<std::pair<ElementId, WallLine>> walls) {
  Model model;
  auto base = std::make_shared<std::map<ElementId, Element>>();
  for (auto& [id, line] : walls) {
    Element e(id, {});
    e.ifc = "IFCWALL";
    e.wall_line = line;
    (*base)[id] = e;
  }
  model.base = base;
  return model;
}

TEST(WallAxisCrossings, ACrossingWallThatMovedSinceTheFileHeldIt) {
  const Model model = model_read_with({{1, WallLine{{0, 0, 0}, {10, 0, 0}, 10, 0.5}},
                                       {2, WallLine{{5, -5, 0}, {5, 5, 0}, 10, 0.5}},
                                       {3, WallLine{{50, 0, 0}, {60, 0, 0}, 10, 0.5}}});
  const StraightWallAxis a = axis(1, {0, 0, 0}, {10, 0, 0});
  const StraightWallAxis b = axis(2, {5, -5, 0}, {5, 5, 0});
  const std::map<ElementId, std::array<Point3d, 2>> none;
  EXPECT_FALSE(crossing_walls_changed(std::vector{a, b}, model, none)) << "as read";
  StraightWallAxis nudged = b;
  nudged.start[0] += 2e-5;
  nudged.end[0] += 2e-5;
  EXPECT_TRUE(crossing_walls_changed(std::vector{a, nudged}, model, none));
  // The same nudge of a wall that crosses nothing.
  StraightWallAxis lone = axis(3, {50 + 2e-5, 0, 0}, {60 + 2e-5, 0, 0});
  EXPECT_FALSE(crossing_walls_changed(std::vector{a, b, lone}, model, none));
  // A wall the file does not have (made in the editor) crossing one it has.
  EXPECT_TRUE(crossing_walls_changed(std::vector{a, axis(-1, {5, -5, 0}, {5, 5, 0})}, model, none));
  // Once saved where it now stands, the nudged wall is where the file holds it.
  const std::map<ElementId, std::array<Point3d, 2>> saved{{2, {nudged.start, nudged.end}}};
  EXPECT_FALSE(crossing_walls_changed(std::vector{a, nudged}, model, saved));
  EXPECT_TRUE(crossing_walls_changed(std::vector{a, b}, model, saved));
}

}  // namespace
}  // namespace dorvek
