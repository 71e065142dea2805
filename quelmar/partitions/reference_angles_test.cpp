/*
 * Checks the angle key on chosen vectors, then that the split count equals one scan over all
 * starts. The second test builds a buffer with ids and directions at known places and compares the
 * histograms for sizes around the parallel threshold, on one and three threads.
 */
#include "quelmar/partitions/reference_angles.hpp"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "quelmar/base/endian.hpp"

namespace quelmar {
namespace {

void put_f64(std::vector<std::uint8_t>& b, std::size_t at, double d) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof d);
  store_u64le(b.data() + at, bits);
}

void put_direction(std::vector<std::uint8_t>& b, std::size_t at, double degrees) {
  const double r = degrees * 3.14159265358979323846 / 180.0;
  put_f64(b, at, std::cos(r));
  put_f64(b, at + 8, std::sin(r));
  // Negative zero must pass the z test like zero.
  put_f64(b, at + 16, -0.0);
}

TEST(ReferenceAngles, KeyOfUnitVectorsOnly) {
  EXPECT_EQ(direction_angle_key(std::cos(0.5), std::sin(0.5), 0.0), 2865);    // 28.6479 degrees
  EXPECT_EQ(direction_angle_key(-std::sin(0.5), std::cos(0.5), -0.0), 2865);  // turned by 90
  EXPECT_EQ(direction_angle_key(1.0, 0.0, 0.0), -1);                          // on an axis
  EXPECT_EQ(direction_angle_key(0.6, 0.8, 0.1), -1);                          // not in plan
  EXPECT_EQ(direction_angle_key(0.6, 0.81, 0.0), -1);                         // not unit
}

// Fills a buffer with references and direction vectors near them, some on
// the piece boundaries of the parallel count.
std::vector<std::uint8_t> angle_buffer(std::size_t n) {
  // The filler matches nothing: as an id it is far above 104, and as a z value it is not zero.
  std::vector<std::uint8_t> b(n, 0x11);
  std::size_t i = 0;
  for (std::size_t at = 1000; at + 2000 < n; at += 9973 + (i++ % 7) * 31) {
    store_u64le(b.data() + at, 100 + i % 5);
    // Angles run from 10 to 179 degrees, so both signs of x occur; the one at 90 lies on an axis
    // and is not counted.
    put_direction(b, at + 8 + (i % 40), 10.0 + static_cast<double>(i % 170));
  }
  // The first id starts at 0x3FFFD and straddles the border at 0x40000, while its vector lies
  // wholly beyond it.
  for (std::size_t at : {std::size_t{0x40000 - 3}, std::size_t{0x80000 - 5}}) {
    if (at + 600 < n) {
      store_u64le(b.data() + at, 101);
      put_direction(b, at + 200, 33.33);
    }
  }
  return b;
}

TEST(ReferenceAngles, ParallelCountEqualsOneScanAtAnyThreadCount) {
  const auto filter = ReferenceIdFilter::of({100, 101, 102, 103, 104});
  // One byte below the threshold, exactly on it (two pieces), and five pieces with a short last
  // one.
  for (const std::size_t n :
       {std::size_t{0x80000 - 1}, std::size_t{0x80000}, std::size_t{0x120000}}) {
    SCOPED_TRACE(n);
    const auto bytes = angle_buffer(n);
    ReferenceAngleHistogram single;
    const StartRange all{0, n - 7};
    scan_reference_angles(filter, bytes, std::span(&all, 1), 1200, single);
    // Two empty histograms would compare equal and prove nothing.
    ASSERT_FALSE(single.empty());
    for (const int threads : {1, 3}) {
      ReferenceAngleHistogram counted;
      tbb::task_arena(threads).execute(
          [&] { count_reference_angles(filter, bytes, 1200, counted); });
      EXPECT_EQ(counted, single);
    }
  }
}

}  // namespace
}  // namespace quelmar
