#include "quelmar/grep_mesh/angle_cos_sin.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

// The bits of the kept cosine and sine against libm's own: equal values are
// not enough where -0.0 and 0.0, or two NaNs, differ in the mesh's bits.
void expect_libm_bits(double u) {
  const auto [c, s] = kept_cos_sin(u);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(c), std::bit_cast<std::uint64_t>(std::cos(u)))
      << "cos of bits " << std::bit_cast<std::uint64_t>(u);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(s), std::bit_cast<std::uint64_t>(std::sin(u)))
      << "sin of bits " << std::bit_cast<std::uint64_t>(u);
}

TEST(AngleCosSin, EdgeAnglesGiveLibmBitsFirstAndAgain) {
  const double kAngles[] = {
      0.0,
      -0.0,
      std::numbers::pi / 2,
      -std::numbers::pi,
      1e300,
      -1e-310,  // subnormal
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(),
      // The all-ones word: the one angle no slot can hold.
      std::bit_cast<double>(~std::uint64_t{0}),
      // Its neighbour, which a slot can.
      std::bit_cast<double>(~std::uint64_t{0} - 1),
  };
  for (int round = 0; round < 2; ++round)
    for (const double u : kAngles) expect_libm_bits(u);
}

// Far more angles than slots, each met again after many others: slots are
// shared, and an angle must never get the values another left in its slot.
TEST(AngleCosSin, AnglesSharingSlotsKeepTheirOwnValues) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> angle(-10.0, 10.0);
  std::vector<double> angles(40000);
  for (double& u : angles) u = angle(random);
  // Neighbouring doubles differ only in their last bits.
  for (std::size_t i = 1; i < 2000; i += 2) angles[i] = std::nextafter(angles[i - 1], 11.0);
  for (int round = 0; round < 3; ++round)
    for (const double u : angles) expect_libm_bits(u);
  for (std::size_t i = angles.size(); i-- > 0;) expect_libm_bits(angles[i]);
}

// Each thread keeps its own table: threads filling theirs at once with
// angles that share slots read only their own angles' values.
TEST(AngleCosSin, ThreadsKeepTablesOfTheirOwn) {
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 20000; ++i) {
        const double u = 0.001 * i + 0.25 * t;
        const auto [c, s] = kept_cos_sin(u);
        if (std::bit_cast<std::uint64_t>(c) != std::bit_cast<std::uint64_t>(std::cos(u)) ||
            std::bit_cast<std::uint64_t>(s) != std::bit_cast<std::uint64_t>(std::sin(u)))
          ++wrong[t];
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace quelmar
