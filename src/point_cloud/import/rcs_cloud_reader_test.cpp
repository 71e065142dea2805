// RCS and RCSCACHE files from our fixture writers, which follow the layouts
// the readers document: they check our reading of those layouts, not files
// from real scanners.

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/point_cloud/import/cloud_sampling.hpp"
#include "src/point_cloud/import/load_point_cloud.hpp"
#include "src/point_cloud/import/rcs_run_plans.hpp"
#include "src/point_cloud/rcs/rcs_fixture.hpp"

namespace dorvek {
namespace {

using rcs::test::RcsFixture;

// Goes through load_point_cloud and not straight to a reader, so the choice of reader is tested
// too.
std::expected<PointCloud, std::string> load(const std::string& bytes, std::uint64_t budget,
                                            std::string_view name = "scan.rcs") {
  CloudInput in = CloudInput::from_bytes(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return load_point_cloud(in, name, budget);
}

// Point k of voxel v of voxels_of() lies at x = v + (k mod 1000) mm.
std::vector<std::uint64_t> voxel_points(const PointCloud& cloud) {
  std::vector<std::uint64_t> out;
  // Recovers k as the thousandths above the whole metre. The 1e-6 handles a float just below a
  // whole number: 2.9999998 would otherwise floor to 2 and give 1000 where 0 is meant.
  for (const CloudPoint& p : cloud.points)
    out.push_back(static_cast<std::uint64_t>(std::lround((p.x - std::floor(p.x + 1e-6)) * 1000)));
  return out;
}

class RcsCloudReaderTest : public ::testing::Test {
 protected:
  // The expected messages are the Russian ones, so the language is set before each test, whatever
  // ran earlier.
  void SetUp() override { set_current_language(Language::Russian); }
};

TEST_F(RcsCloudReaderTest, AScanLoadsEveryPointAtItsOrigin) {
  RcsFixture f;
  f.voxels = rcs::test::voxels_of(3, 40);
  auto cloud = load(f.bytes(), 1000);
  ASSERT_TRUE(cloud) << cloud.error();
  EXPECT_EQ(cloud->format, std::string_view("RCS"));
  EXPECT_EQ(cloud->source_points, 120u);
  ASSERT_EQ(cloud->points.size(), 120u);
  // With 40 points per voxel, point 41 is point 1 of voxel 1, hence x = 1 + 0.001. The origin is
  // not added to the coordinates; it shows up in the transform's translation below.
  EXPECT_FLOAT_EQ(cloud->points[41].x, 1.001f);
  EXPECT_EQ(cloud->points[41].r, 1);
  EXPECT_EQ(cloud->points[41].b, 1);
  ASSERT_TRUE(cloud->scan_origin);
  EXPECT_EQ((*cloud->scan_origin)[1], 20.0);
  EXPECT_EQ(cloud->transform.translate[0], 10.0);
  EXPECT_EQ(cloud->transform.unit, CloudUnit::M);
  EXPECT_EQ(cloud->base_transform, cloud->transform);
}

TEST_F(RcsCloudReaderTest, ASampleThatCannotBeReservedIsRefusedAndTheNextLoadWorks) {
  RcsFixture f;
  f.voxels = rcs::test::voxels_of(3, 40);
  const std::string bytes = f.bytes();
  // Room for 100 points of the 120: the whole scan cannot be reserved, a
  // budget of 100 can.
  set_cloud_reservation_limit(100 * sizeof(CloudPoint));
  const auto whole = load(bytes, 1000);
  const auto sampled = load(bytes, 100);
  // The limit outlives this test, so it is lifted before the first ASSERT, which could leave the
  // function early and hand the limit on to later tests.
  set_cloud_reservation_limit(std::numeric_limits<std::size_t>::max());
  ASSERT_FALSE(whole);
  EXPECT_EQ(whole.error(), "Недостаточно памяти для выборки RCS.");
  ASSERT_TRUE(sampled) << sampled.error();
  EXPECT_EQ(sampled->points.size(), 100u);
  EXPECT_TRUE(load(bytes, 1000)) << "the limit lifted, the whole scan loads";
}

TEST_F(RcsCloudReaderTest, RefusalsNameTheirFault) {
  RcsFixture scaled;
  scaled.voxels = rcs::test::voxels_of(1, 3);
  scaled.scale[2] = 1.0000001;
  // Each fixture copies the one before, resets its fault and adds another, so every refusal has a
  // single cause.
  RcsFixture rotated = scaled;
  rotated.scale[2] = 1;
  rotated.rotation[0] = 0.5;
  RcsFixture v31 = rotated;
  v31.rotation[0] = 0;
  v31.minor = 1;
  RcsFixture empty;
  RcsFixture far;
  far.voxels = rcs::test::voxels_of(1, 3);
  far.voxels[0].corner[0] = 1e300;  // beyond 32 bits: every point dropped
  const std::string transform =
      "В этом RCS задано вращение или масштаб скана. Импорт поддерживает смещение начала "
      "координат.";
  const struct {
    const char* what;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"a scale", scaled.bytes(), transform},
      {"a rotation", rotated.bytes(), transform},
      {"version 3.1", v31.bytes(), "Ошибка RCS: Unsupported RCS version: 3.1"},
      {"no points", empty.bytes(), "В файле облака точек не найдено ни одной точки."},
      {"points too far for 32 bits", far.bytes(),
       "В файле облака точек не найдено ни одной точки."},
      {"cut short", empty.bytes().substr(0, 100),
       "Ошибка RCS: I/O error: failed to fill whole buffer"},
  };
  // The budget of 1000 is above every point count here, so sampling plays no part in the refusals.
  for (const auto& c : cases) {
    auto cloud = load(c.bytes, 1000);
    ASSERT_FALSE(cloud) << c.what;
    EXPECT_EQ(cloud.error(), c.error) << c.what;
  }
}

TEST_F(RcsCloudReaderTest, BudgetsPickWholeScanOrPerVoxelRuns) {
  // Ten voxels of 1000 points, budget 100: ten single-point runs in every
  // voxel, at its points 0, 111, ..., 999.
  RcsFixture ten;
  ten.voxels = rcs::test::voxels_of(10, 1000);
  auto cloud = load(ten.bytes(), 100);
  ASSERT_TRUE(cloud) << cloud.error();
  const auto picked = voxel_points(*cloud);
  ASSERT_EQ(picked.size(), 100u);
  // Each voxel's quota is one point plus 90 * 999 / 9990 = 9 shared ones. Ten single points in
  // 1000 leave a gap of 1000 - 1 - 9 = 990, so run i starts at 990 * i / 9 + i = 111 * i.
  for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(picked[i], 111 * (i % 10)) << i;

  // Fewer wanted points than occupied voxels: whole-scan runs of one point.
  RcsFixture many;
  many.voxels = rcs::test::voxels_of(500, 1);
  // Voxel 7 now holds two points, which makes 501 points in 500 occupied voxels: source_points has
  // to count points, not voxels.
  many.voxels[7].points.push_back({5, 0, 0, 0, 0, 0});
  auto sparse = load(many.bytes(), 300);
  ASSERT_TRUE(sparse);
  EXPECT_EQ(sparse->points.size(), 300u);
  EXPECT_EQ(sparse->source_points, 501u);
}

TEST_F(RcsCloudReaderTest, SingleRunsSitAtTheStartTheMiddleOrTheEnd) {
  // 1100 voxels of 3 points and budget 1100 + 30: most voxels get one point,
  // the first voxel its first, the last voxel its last, the others their
  // middle one.
  std::vector<rcs::RcsVoxel> voxels(1100);
  // The plan reads nothing but the point counts, so voxels without any point data are enough.
  for (rcs::RcsVoxel& v : voxels) v.point_count = 3;
  // One point per voxel uses up 1100 of the 1130; the other 30 are shared over 1100 * 2 = 2200
  // further points. A voxel's share is 30 * 2 / 2200, below one, so 30 voxels get two points and
  // 1070 get one.
  VoxelRunPlan plan(voxels, 3300, 1130);
  std::vector<PointRange> runs;
  while (auto r = plan.next()) runs.push_back(*r);
  std::uint64_t points = 0;
  for (const PointRange& r : runs) points += r[1] - r[0];
  EXPECT_EQ(points, 1130u) << "the quotas add up to the wanted points";
  EXPECT_EQ(runs.front()[0], 0u);
  EXPECT_EQ(runs.back()[1], 3300u);
  std::size_t middles = 0;
  // A lone point in the middle has offset (3 - 1) / 2 = 1, so its number is 1 modulo 3. Two-point
  // voxels give their points 0 and 2 and are not counted; that leaves the 1070 one-point voxels
  // less the first, 1069.
  for (const PointRange& r : runs) middles += r[1] - r[0] == 1 && r[0] % 3 == 1;
  EXPECT_GT(middles, 1000u);
}

TEST_F(RcsCloudReaderTest, RcsCacheRecordsSampleAndTakeGreyFromIntensity) {
  // Builds a cache file in memory. The declared count is separate from the records, and each group
  // of four is x, y, z and the intensity.
  auto cache = [](std::uint64_t declared, const std::vector<std::array<double, 4>>& points,
                  std::array<std::uint8_t, 3> rgb = {0, 0, 0}) {
    std::string b(32, '\0');
    std::memcpy(b.data(), "RCSCACHE", 8);
    std::memcpy(b.data() + 8, &declared, 8);
    for (const auto& p : points) {
      std::string r(44, '\0');
      // 24 bytes are just the three coordinates; the fourth value is narrowed to a float and
      // stored at 40.
      std::memcpy(r.data(), p.data(), 24);
      std::memcpy(r.data() + 36, rgb.data(), 3);
      const auto intensity = static_cast<float>(p[3]);
      std::memcpy(r.data() + 40, &intensity, 4);
      b += r;
    }
    return b;
  };
  auto grey = load(cache(4, {{1, 2, 3, 1600}, {0, 0, 0, 100}, {0, 0, 0, 8000}, {0, 0, 0, NAN}}),
                   100, "c.bin");
  ASSERT_TRUE(grey) << grey.error();
  EXPECT_EQ(grey->format, std::string_view("RCSCACHE"));
  ASSERT_EQ(grey->points.size(), 4u);
  // 1600 / 16 = 100 is kept, 100 / 16 = 6.25 is raised to 40, 8000 / 16 = 500 is lowered to 235,
  // and NaN gives 0.
  const int expected[] = {100, 40, 235, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(grey->points[i].g, expected[i]) << i;
  // One non-zero channel is enough to count as coloured: the intensity would give grey 100, but
  // blue stays 1 and red 0.
  auto coloured = load(cache(1, {{0, 0, 0, 1600}}, {0, 0, 1}), 100, "c.bin");
  ASSERT_TRUE(coloured);
  EXPECT_EQ(coloured->points[0].b, 1);
  EXPECT_EQ(coloured->points[0].r, 0);

  const std::string three = cache(3, {{1, 1, 1, 0}, {2, 2, 2, 0}, {1e300, 0, 0, 0}});
  auto dropped = load(three, 100, "c.bin");
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->points.size(), 2u) << "1e300 does not fit 32 bits";
  // With one byte missing from the last record, the length no longer fits the declared count, and
  // the file is refused before any record is read.
  auto short_one = load(three.substr(0, three.size() - 1), 100, "c.bin");
  ASSERT_FALSE(short_one);
  EXPECT_EQ(short_one.error(), "Файл RCSCACHE обрывается до последней заявленной точки.");
  auto empty = load(cache(0, {}), 100, "c.bin");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "В файле облака точек не найдено ни одной точки.");
}

}  // namespace
}  // namespace dorvek
