// The union of a face's gaps answers whether a new crossing meets one of
// them exactly as the gaps asked one by one do, whatever the order they
// came in, nested, touching or apart.

#include "src/model/wall_joints/face_gap_union.hpp"

#include <random>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

constexpr double kMargin = 1e-7;

bool meets_one_by_one(const std::vector<JoinInterval>& gaps, double lo, double hi) {
  for (const JoinInterval& g : gaps)
    if (hi + kMargin > g[0] && g[1] + kMargin > lo) return true;
  return false;
}

TEST(FaceGapUnion, AnswersAsTheGapsOneByOne) {
  struct Case {
    const char* name;
    std::vector<JoinInterval> gaps;
  };
  const std::vector<Case> cases = {
      {"none", {}},
      {"apart", {{0.1, 0.2}, {0.4, 0.5}, {0.7, 0.8}}},
      {"out of order", {{0.7, 0.8}, {0.1, 0.2}, {0.4, 0.5}}},
      // A short gap inside a long one: the long one still meets what lies
      // past the short one's end.
      {"nested", {{0.1, 0.9}, {0.4, 0.45}}},
      {"touching", {{0.1, 0.3}, {0.3, 0.5}, {0.5, 0.5}}},
      {"a margin apart", {{0.1, 0.3}, {0.3 + kMargin, 0.5}}},
      {"overlapping chain", {{0.5, 0.7}, {0.1, 0.3}, {0.25, 0.55}}},
  };
  // Queries around every end of every gap, and in between.
  for (const Case& c : cases) {
    FaceGapUnion joined;
    for (const JoinInterval& g : c.gaps) joined.add(g);
    std::vector<double> at{0.0, 0.05, 0.6, 0.95, 1.0};
    for (const JoinInterval& g : c.gaps)
      for (double v : g)
        for (double d :
             {-2 * kMargin, -kMargin, -kMargin / 2, 0.0, kMargin / 2, kMargin, 2 * kMargin, 0.02})
          at.push_back(v + d);
    for (double lo : at)
      for (double hi : at) {
        if (lo > hi) continue;
        EXPECT_EQ(joined.meets(lo, hi, kMargin), meets_one_by_one(c.gaps, lo, hi))
            << c.name << " [" << lo << ", " << hi << "]";
      }
  }
  // Many random gaps, asked while they come in.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int round = 0; round < 20; ++round) {
    FaceGapUnion joined;
    std::vector<JoinInterval> gaps;
    const double widest = round % 2 ? 0.002 : 0.05;
    for (int k = 0; k < 300; ++k) {
      const double lo = unit(random), hi = lo + unit(random) * widest;
      EXPECT_EQ(joined.meets(lo, hi, kMargin), meets_one_by_one(gaps, lo, hi))
          << "round " << round << " gap " << k;
      gaps.push_back({lo, hi});
      joined.add(gaps.back());
    }
  }
}

}  // namespace
}  // namespace dorvek
