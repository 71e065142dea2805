#include "quelmar/ifc/vertex_bounds.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

constexpr float kInfinite = std::numeric_limits<float>::infinity();
constexpr float kNoNumber = std::numeric_limits<float>::quiet_NaN();

// The walk the bounds must equal bit for bit: the vertices met in turn, a
// bound replaced only by a coordinate strictly beyond it.
VertexBounds bounds_walked_in_turn(const std::vector<float>& p) {
  VertexBounds out{{kInfinite, kInfinite, kInfinite}, {-kInfinite, -kInfinite, -kInfinite}, true};
  for (std::size_t i = 0; i + 3 <= p.size(); i += 3) {
    const float* v = p.data() + i;
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) {
      out.all_finite = false;
      continue;
    }
    for (std::size_t k = 0; k < 3; ++k) {
      if (v[k] < out.lo[k]) out.lo[k] = v[k];
      if (out.hi[k] < v[k]) out.hi[k] = v[k];
    }
  }
  return out;
}

void expect_bounds_as_walked(const std::vector<float>& p, const std::string& name) {
  const VertexBounds want = bounds_walked_in_turn(p);
  const VertexBounds got = vertex_bounds(p);
  EXPECT_EQ(got.all_finite, want.all_finite) << name;
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got.lo[k]), std::bit_cast<std::uint32_t>(want.lo[k]))
        << name << " low " << k;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got.hi[k]), std::bit_cast<std::uint32_t>(want.hi[k]))
        << name << " high " << k;
  }
}

// `count` vertices spread over a few feet, some coordinates
// then as `sets` name them, and `extra` floats short of a vertex after.
struct VertexSet {
  std::size_t vertex;
  std::size_t coordinate;
  float value;
};
std::vector<float> spread_vertices(std::size_t count, std::vector<VertexSet> sets = {},
                                   std::size_t extra = 0) {
  std::vector<float> p(3 * count + extra);
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<float>((i * 37) % 23) - 11.5F;
  for (const VertexSet& s : sets) p[3 * s.vertex + s.coordinate] = s.value;
  return p;
}

// Long meshes are taken eight vertices at a time, each lane keeping every
// eighth vertex's coordinate: their bounds must still be those met in turn,
// wherever the extreme, a vertex not finite or a zero of either sign lies,
// and whatever is left after the last whole eight.
TEST(VertexBounds, EqualTheWalkMeetingEachVertexInTurn) {
  struct Case {
    const char* name;
    std::vector<float> positions;
  };
  const std::vector<Case> cases = {
      {"no vertex", {}},
      {"fewer than two blocks", spread_vertices(15)},
      {"exactly two blocks", spread_vertices(16)},
      {"two blocks and one vertex", spread_vertices(17)},
      {"many blocks and a coordinate short", spread_vertices(61, {}, 2)},
      {"the extreme in the last lane", spread_vertices(32, {{31, 2, -1000}, {23, 0, 1000}})},
      {"the extreme after the blocks", spread_vertices(35, {{34, 1, 1000}, {33, 0, -1000}})},
      {"not finite in the first block", spread_vertices(40, {{3, 1, kNoNumber}})},
      {"infinite in a later block", spread_vertices(40, {{20, 2, -kInfinite}, {30, 0, -500}})},
      {"not finite in the vertices after the blocks", spread_vertices(33, {{32, 0, kInfinite}})},
      {"not finite in the last vertex read with the next one's x",
       spread_vertices(20, {{18, 2, kNoNumber}})},
      {"every vertex not finite", std::vector<float>(60, kNoNumber)},
      {"a zero bound of one sign in several lanes",
       spread_vertices(24, {{1, 2, -0.0F}, {10, 2, -0.0F}, {17, 2, -0.0F}})},
      {"a zero bound met with both signs, the first in a later lane",
       [] {
         std::vector<float> p(3 * 24, 1.0F);
         p[3 * 6 + 0] = 0.0F;    // met first, in the last vector of the first eight
         p[3 * 13 + 0] = -0.0F;  // then in an earlier lane of the next eight
         p[3 * 7 + 1] = -0.0F;   // and the other way round
         p[3 * 8 + 1] = 0.0F;
         return p;
       }()},
      {"a zero bound in the blocks and its other sign after them",
       [] {
         std::vector<float> p(3 * 20, -1.0F);
         p[3 * 2 + 2] = -0.0F;
         p[3 * 19 + 2] = 0.0F;
         return p;
       }()},
      {"a zero bound met with both signs in one lane",
       [] {
         std::vector<float> p(3 * 24, 2.0F);
         p[3 * 0 + 0] = -0.0F;
         p[3 * 8 + 0] = 0.0F;
         return p;
       }()},
  };
  for (const Case& c : cases) expect_bounds_as_walked(c.positions, c.name);
}

// Mixed at random from a few values that tie, flip the sign of a zero or are
// no number, over every length through several blocks: the folding of the
// lanes against the walk after them is met in every order.
TEST(VertexBounds, EqualTheWalkOverMixedZerosAndValuesNotFinite) {
  const std::vector<float> values = {0.0F,  -0.0F, 0.0F,      -0.0F,    1.0F,
                                     -1.0F, 2.5F,  kNoNumber, kInfinite};
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
  std::uniform_int_distribution<int> sparse(0, 19);
  for (std::size_t count = 0; count <= 70; ++count) {
    for (int round = 0; round < 20; ++round) {
      std::vector<float> p(3 * count);
      // Mostly zeros of both signs, so that the bounds are zeros; now and
      // then a value not finite.
      for (float& f : p) {
        f = values[pick(random) % 4];
        if (sparse(random) == 0) f = values[pick(random)];
      }
      expect_bounds_as_walked(p,
                              std::to_string(count) + " vertices, round " + std::to_string(round));
    }
  }
}

}  // namespace
}  // namespace quelmar
