// Rings cut through the memory of rings cut before give the triangles
// cutting gives, whether they are cut anew or copied, whatever the list
// they are appended to holds and whatever other rings took their slots.

#include "quelmar/grep_mesh/remembered_rings.hpp"

#include <limits>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

using Pt = std::array<double, 2>;
using Indices = std::vector<std::uint32_t>;

Indices cut_alone(const std::vector<Pt>& ring) {
  EarClipWorkspace workspace;
  Indices out;
  ear_clip(ring, {}, workspace, out);
  return out;
}

TEST(RememberedRings, RingsCutAgainGiveTheirTriangles) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<Pt> ring;
  };
  const std::vector<Case> cases = {
      {"triangle", {{0, 0}, {4, 0}, {0, 3}}},
      {"rectangle", {{0, 0}, {4, 0}, {4, 2}, {0, 2}}},
      {"rectangle clockwise", {{0, 0}, {0, 2}, {4, 2}, {4, 0}}},
      {"side with a joint on an edge", {{0, 0}, {2, 0}, {4, 0}, {4, 2}, {0, 2}}},
      {"end with two joints", {{0, 0}, {1, 0}, {1, 3}, {1, 6}, {0, 6}, {0, 3}}},
      {"notched", {{0, 0}, {6, 0}, {6, 4}, {4, 4}, {4, 2}, {2, 2}, {2, 4}, {0, 4}}},
      {"last point on the first", {{0, 0}, {4, 0}, {4, 2}, {0, 0}}},
      {"all on a line", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {"a point not a number", {{0, 0}, {4, 0}, {nan, 2}, {0, 2}}},
      {"too many points to remember",
       {{0, 0}, {3, -1}, {6, 0}, {8, 1}, {9, 3}, {7, 5}, {4, 6}, {1, 5}, {-1, 3}}},
      {"two points", {{0, 0}, {1, 1}}},
  };
  // One memory for all, heap-held as the thread's is large: each case meets
  // the rings the cases before it left.
  const auto remembered = std::make_unique<RememberedRings>();
  EarClipWorkspace workspace;
  for (const Case& c : cases) {
    const Indices expected = cut_alone(c.ring);
    for (const char* round : {"cut", "copied"}) {
      // Appended after triangles already there, which stay.
      Indices out = {7, 8, 9};
      ear_clip_remembered(c.ring, workspace, *remembered, out);
      Indices want = {7, 8, 9};
      want.insert(want.end(), expected.begin(), expected.end());
      EXPECT_EQ(out, want) << c.name << ", " << round;
    }
  }
}

// Rings that differ in one bit of one coordinate, zero's sign among them,
// are told apart; rings that meet in a slot take it from one another and
// are cut again when they come back.
TEST(RememberedRings, RingsOfOtherBitsAreCutOnTheirOwn) {
  std::vector<std::vector<Pt>> rings = {
      {{0, 0}, {4, 0}, {4, 2}, {0, 2}},
      {{-0.0, 0}, {4, 0}, {4, 2}, {0, 2}},
      {{0, 0}, {4, 0}, {4, 2}, {std::nextafter(0.0, 1.0), 2}},
      // Its corner turned, so that it is cut into other triangles than the
      // rectangle it nearly is.
      {{0, 0}, {4, 0}, {1, 1}, {0, 2}},
  };
  // Rings that begin alike, hundreds of them, far more than slots, so
  // that such rings meet in a slot: running one way or the other (cut into
  // other triangles), and of four corners or five.
  for (int k = 0; k < 600; ++k) {
    const double at = 1 + k / 100.0;
    switch (k % 3) {
      case 0: rings.push_back({{0, 0}, {4, 0}, {4, at}, {0, 4}}); break;
      case 1: rings.push_back({{0, 0}, {0, 4}, {4, at}, {4, 0}}); break;
      default: rings.push_back({{0, 0}, {4, 0}, {4, at}, {0, 4}, {-1, 2}}); break;
    }
  }
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-10, 10);
  std::uniform_int_distribution<int> points(3, 9);
  for (int r = 0; r < 3000; ++r) {
    std::vector<Pt> ring(static_cast<std::size_t>(points(random)));
    for (Pt& p : ring) p = {coordinate(random), coordinate(random)};
    rings.push_back(std::move(ring));
  }
  std::vector<Indices> expected;
  for (const auto& ring : rings) expected.push_back(cut_alone(ring));
  const auto remembered = std::make_unique<RememberedRings>();
  EarClipWorkspace workspace;
  // Each ring three times: after itself, after every other, and after a
  // ring of the same slot may have taken its place.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < rings.size(); ++i) order.insert(order.end(), {i, i});
  for (std::size_t i = 0; i < rings.size(); ++i) order.push_back(i);
  for (const std::size_t i : order) {
    Indices out;
    ear_clip_remembered(rings[i], workspace, *remembered, out);
    ASSERT_EQ(out, expected[i]) << "ring " << i;
  }
}

}  // namespace
}  // namespace quelmar
