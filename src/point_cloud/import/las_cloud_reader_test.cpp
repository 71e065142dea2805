// Each case changes exactly the field of a LAS fixture whose fault it shows.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/i18n/language.hpp"
#include "src/point_cloud/import/cloud_readers.hpp"
#include "src/point_cloud/import/las_fixture.hpp"
#include "src/point_cloud/import/las_header.hpp"
#include "src/point_cloud/import/load_point_cloud.hpp"

namespace dorvek {
namespace {

using test::LasFixture;
using test::LasRecord;

// The input only views the string, which is enough because the returned cloud owns its points; a
// temporary such as f.bytes() can therefore be passed.
std::expected<PointCloud, std::string> load(const std::string& bytes,
                                            std::string_view name = "scan.las",
                                            std::uint64_t budget = kDefaultCloudBudget) {
  CloudInput in = CloudInput::from_bytes(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return load_point_cloud(in, name, budget);
}

class LasCloudReaderTest : public ::testing::Test {
 protected:
  // Refusal texts are compared word for word in Russian, so the language is set before each test
  // and does not depend on what ran earlier.
  void SetUp() override { set_current_language(Language::Russian); }
};

// Runs all 55 pairs of version and format, including ones the standard does not define, such as
// format 10 in LAS 1.0: the reader does not tie the format to the version.
TEST_F(LasCloudReaderTest, EveryVersionAndPointFormatReadsCoordinatesAndColours) {
  for (std::uint8_t minor = 0; minor <= 4; ++minor) {
    for (std::uint8_t format = 0; format <= 10; ++format) {
      LasFixture f;
      f.minor = minor;
      f.format = format;
      // The first colour fits in 8 bits and must stay as it is; the second has values above 255
      // and must be scaled. The intensity of 200 shows up as grey in the formats without colour.
      f.records = {{150, -250, 1234, 200, 10, 20, 30}, {0, 0, 0, 1000, 40000, 256, 65535}};
      auto cloud = load(f.bytes());
      // Added to each expectation, since a failure inside the loops would not otherwise tell which
      // pair caused it.
      const std::string what =
          "LAS 1." + std::to_string(minor) + " format " + std::to_string(format);
      ASSERT_TRUE(cloud) << what << ": " << cloud.error();
      EXPECT_EQ(cloud->format, std::string_view("LAS")) << what;
      // The title is the name passed to load without its extension.
      EXPECT_EQ(cloud->title, "scan") << what;
      EXPECT_EQ(cloud->source_points, 2u) << what;
      ASSERT_EQ(cloud->points.size(), 2u) << what;
      const CloudPoint& p = cloud->points[0];
      // With a scale of 0.01 and an x offset of 100, the stored 150 becomes 1.5 + 100 = 101.5.
      EXPECT_FLOAT_EQ(p.x, 101.5f) << what;
      EXPECT_FLOAT_EQ(p.y, 197.5f) << what;
      EXPECT_FLOAT_EQ(p.z, 12.34f) << what;
      // These are the formats with a non-zero entry in the reader's table of red offsets.
      const bool rgb =
          format == 2 || format == 3 || format == 5 || format == 7 || format == 8 || format == 10;
      if (rgb) {
        EXPECT_EQ((std::array{p.r, p.g, p.b}), (std::array<std::uint8_t, 3>{10, 20, 30})) << what;
        const CloudPoint& q = cloud->points[1];
        // The high bytes of 40000, 256 and 65535 are 156, 1 and 255.
        EXPECT_EQ((std::array{q.r, q.g, q.b}), (std::array<std::uint8_t, 3>{156, 1, 255})) << what;
      } else {
        EXPECT_EQ((std::array{p.r, p.g, p.b}), (std::array<std::uint8_t, 3>{200, 200, 200}))
            << what;
      }
      EXPECT_EQ(p.a, 255) << what;
    }
  }
}

TEST_F(LasCloudReaderTest, ColoursAndIntensitiesBecomeEightBits) {
  // Fields of the record not named in a case keep the defaults of LasRecord. Format 2 exercises
  // the colour branch and format 1 the grey one.
  struct Case {
    std::uint8_t format;
    LasRecord record;
    std::array<std::uint8_t, 3> want;
  };
  const Case cases[] = {
      {2, {.r = 65535, .g = 32768, .b = 0}, {255, 128, 0}},  // 16-bit colour scaled down
      {2, {.r = 255, .g = 7, .b = 0}, {255, 7, 0}},          // 8-bit values kept
      {2, {.r = 256, .g = 7, .b = 200}, {1, 0, 0}},          // one wide value shifts all three
      {1, {.intensity = 50}, {75, 75, 75}},                  // grey never below 75
      {1, {.intensity = 200}, {200, 200, 200}},
      {1, {.intensity = 1000}, {75, 75, 75}},  // 1000 >> 8 = 3, raised to 75
      {1, {.intensity = 40000}, {156, 156, 156}},
  };
  for (const Case& c : cases) {
    LasFixture f;
    f.format = c.format;
    f.records = {c.record};
    auto cloud = load(f.bytes());
    ASSERT_TRUE(cloud) << cloud.error();
    const CloudPoint& p = cloud->points[0];
    EXPECT_EQ((std::array{p.r, p.g, p.b}), c.want)
        << "format " << int(c.format) << " intensity " << c.record.intensity << " rgb "
        << c.record.r << "," << c.record.g << "," << c.record.b;
  }
}

// Shows that the reader goes by the offset and lengths in the header, not by the standard sizes of
// the version and format.
TEST_F(LasCloudReaderTest, RecordsAfterPaddingVariableRecordsAndExtraBytesAreFound) {
  LasFixture f;
  f.minor = 4;
  f.format = 7;
  f.header_size = 400;       // padded past the 1.4 header
  f.vlr_bytes = 54 + 10;     // one variable length record before the points
  // Format 7 needs 36 bytes, its colour filling bytes 30 to 35. Stepping by 36 instead of 41 would
  // read the second point from the wrong place, which is why that point is checked below.
  f.record_length = 36 + 5;  // five extra bytes a point
  f.records = {{1, 2, 3, 0, 1, 2, 3}, {4, 5, 6, 0, 4, 5, 6}};
  f.legacy_count = 0;  // 1.4 writers may leave it empty and give the 64-bit count
  f.wide_count = 2;
  auto cloud = load(f.bytes());
  ASSERT_TRUE(cloud) << cloud.error();
  ASSERT_EQ(cloud->points.size(), 2u);
  // 4 * 0.01 + 100 = 100.04.
  EXPECT_FLOAT_EQ(cloud->points[1].x, 100.04f);
  EXPECT_EQ(cloud->points[1].b, 6);
  EXPECT_EQ(cloud->source_points, 2u);
}

// Each case must fail with its exact text, so a fault caught by the wrong check fails the test
// too.
TEST_F(LasCloudReaderTest, DamagedHeadersAndShortFilesAreRefusedWithTheirFault) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::string sizes = "Некорректный размер заголовка или записи LAS/LAZ.";
  const std::string scales = "Некорректный масштаб или смещение координат LAS/LAZ.";
  const std::string cut = "Файл LAS обрывается до последней заявленной точки.";
  struct Case {
    const char* what;
    // Edits the fixture before it is turned into bytes, while keep cuts the finished bytes
    // afterwards.
    std::function<void(LasFixture&)> change;
    std::string error;
    std::size_t keep = std::string::npos;  // bytes of the file kept
  };
  // The cases that run short come down to the division in check_points_fit. Cutting the file to
  // 227 + 26 + 25 = 278 bytes leaves 51 for the points, and 51 / 26 = 1 is fewer than the two
  // declared. Extended records at 375 + 26 + 10 leave 36 bytes, again room for one. A count of 0
  // passes that check and is refused only when the cloud is assembled from an empty sample.
  const Case cases[] = {
      {"a file cut inside the header", [](LasFixture&) {},
       "Ошибка LAS/LAZ: the file ends inside the LAS header (100 of at least 227 bytes)", 100},
      {"a 1.4 header cut after its 1.2 fields", [](LasFixture& f) { f.minor = 4; },
       "Ошибка LAS/LAZ: the file ends inside the LAS header (300 of 375 bytes)", 300},
      {"a padded header longer than the file", [](LasFixture& f) { f.header_size = 2000; },
       "Ошибка LAS/LAZ: the file ends inside the LAS header (1000 of 2000 bytes)", 1000},
      {"version 1.5", [](LasFixture& f) { f.minor = 5; },
       "Ошибка LAS/LAZ: LAS version 1.5 is not one of 1.0 to 1.4"},
      {"a 1.3 header of 1.2 size", [](LasFixture& f) { f.minor = 3, f.header_size = 227; },
       "Ошибка LAS/LAZ: the LAS 1.3 header declares 227 bytes, fewer than its 235"},
      {"point format 11", [](LasFixture& f) { f.format = 11, f.record_length = 80; },
       "Ошибка LAS/LAZ: point format 11 is not one of 0 to 10"},
      {"points inside the header", [](LasFixture& f) { f.point_data_offset = 200; }, sizes},
      {"points past the file end", [](LasFixture& f) { f.point_data_offset = 100000; }, sizes},
      {"records shorter than the format's", [](LasFixture& f) { f.record_length = 25; }, sizes},
      {"a zero scale", [](LasFixture& f) { f.scale[1] = 0.0; }, scales},
      {"a negative scale", [](LasFixture& f) { f.scale[0] = -0.01; }, scales},
      {"a NaN scale", [&](LasFixture& f) { f.scale[2] = nan; }, scales},
      {"an infinite scale", [&](LasFixture& f) { f.scale[2] = inf; }, scales},
      {"a NaN offset", [&](LasFixture& f) { f.offset[0] = nan; }, scales},
      {"more points declared than the file holds", [](LasFixture& f) { f.legacy_count = 3; }, cut},
      {"a count of four billion", [](LasFixture& f) { f.legacy_count = 0xFFFFFFFF; }, cut},
      {"the last record cut short", [](LasFixture&) {}, cut, 227 + 26 + 25},
      {"points running into the extended records",
       [](LasFixture& f) { f.minor = 4, f.evlr_start = 375 + 26 + 10; }, cut},
      {"points running into the waveform packets",
       [](LasFixture& f) { f.minor = 3, f.waveform_start = 235 + 26 + 10; }, cut},
      {"LASzip-compressed points without the LASzip record", [](LasFixture& f) { f.format = 0x83; },
       "В LAZ отсутствуют метаданные LASzip (VLR)."},
      {"no points at all", [](LasFixture& f) { f.legacy_count = 0; },
       "В файле облака точек не найдено ни одной точки."},
  };
  for (const Case& c : cases) {
    LasFixture f;
    // Two records, so that a limit falling inside the second still leaves a whole first one.
    f.records = {{1, 2, 3}, {4, 5, 6}};
    c.change(f);
    std::string bytes = f.bytes();
    // Cut after the bytes are built, so the header still declares everything that the file no
    // longer holds.
    if (c.keep != std::string::npos) bytes.resize(c.keep);
    auto cloud = load(bytes);
    // Stops the test here if the load succeeded, since error() may not be called on a result that
    // holds a value.
    ASSERT_FALSE(cloud) << c.what;
    EXPECT_EQ(cloud.error(), c.error) << c.what;
  }
  // A waveform or extended-record start before the points limits nothing.
  LasFixture f;
  f.minor = 4;
  // Byte 100 lies inside the 1.4 header and so before the points. Were it taken as their end, no
  // record would fit and the load would fail.
  f.evlr_start = 100;
  f.records = {{1, 2, 3}, {4, 5, 6}};
  EXPECT_TRUE(load(f.bytes()));
}

TEST_F(LasCloudReaderTest, NonFinitePointsAreDroppedAndLargeFilesSampledInSpreadRuns) {
  LasFixture f;
  f.format = 0;
  // With a scale of 1 and no offset, x equals the record's index, so the result shows which
  // records were picked.
  f.scale = {1.0, 1.0, 1.0};
  f.offset = {0.0, 0.0, 0.0};
  for (std::int32_t i = 0; i < 10000; ++i) f.records.push_back({i, 0, 0});
  // A budget of 100 for 10000 records, with the source total still reporting all 10000.
  auto cloud = load(f.bytes(), "scan.las", 100);
  ASSERT_TRUE(cloud) << cloud.error();
  ASSERT_EQ(cloud->points.size(), 100u);
  EXPECT_EQ(cloud->source_points, 10000u);
  // The picks are single records 101 apart, from 0 to 99 * 101 = 9999, so both the first and the
  // last record are in the sample.
  for (std::size_t r = 0; r < 100; ++r) EXPECT_EQ(cloud->points[r].x, 101.0f * r);

  // A scale that overflows f32 gives infinite points, which are dropped.
  LasFixture huge;
  huge.scale = {1e300, 1.0, 1.0};
  // The first x is 1e300, too large for a float, and is dropped as infinite. The second is 0 *
  // 1e300 = 0 plus the offset, so it stays.
  huge.records = {{1, 0, 0}, {0, 0, 0}};
  auto kept = load(huge.bytes());
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(kept->points.size(), 1u);
}

// Takes the same fixture through the stream and the memory branch of CloudInput and expects equal
// points.
TEST_F(LasCloudReaderTest, AFileReadsAsItsBytesDo) {
  LasFixture f;
  f.format = 3;
  f.records = {{1, 2, 3, 0, 9, 8, 7}, {4, 5, 6, 0, 6, 5, 4}};
  // The process id keeps test runs in parallel processes from sharing a file. The upper-case
  // extension also shows that its case does not matter.
  const auto path = std::filesystem::temp_directory_path() /
                    ("dorvek_las_" + std::to_string(::getpid()) + ".LAS");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(path, std::ios::binary) << f.bytes();
  auto from_file = load_point_cloud_file(path, kDefaultCloudBudget);
  // Removed before the assertions, so a failing one leaves no file behind.
  std::filesystem::remove(path);
  ASSERT_TRUE(from_file) << from_file.error();
  auto from_bytes = load(f.bytes());
  ASSERT_TRUE(from_bytes);
  // The sizes must match before the loop, which indexes both clouds by the length of one.
  ASSERT_EQ(from_file->cloud.points.size(), from_bytes->points.size());
  // Compared byte for byte, so coordinates and colours must agree exactly, without a float
  // tolerance.
  for (std::size_t i = 0; i < from_bytes->points.size(); ++i)
    EXPECT_EQ(std::memcmp(&from_file->cloud.points[i], &from_bytes->points[i], sizeof(CloudPoint)),
              0);
}

}  // namespace
}  // namespace dorvek
