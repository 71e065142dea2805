// The LAS reader beside loaders.gl's (pinned in tests/las_peer, installed by
// the tests' set-up with npm ci) on the same files: every version and point
// format the peer reads, with scales, offsets and 16-bit colours, must give
// the same points. Without Node.js or the peer the comparison is skipped.

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/i18n/language.hpp"
#include "src/json/document.hpp"
#include "src/point_cloud/import/las_fixture.hpp"
#include "src/point_cloud/import/laz/laszip_record.hpp"
#include "src/point_cloud/import/laz_fixture.hpp"
#include "src/point_cloud/import/load_point_cloud.hpp"
#include "src/point_cloud/import/spread_runs.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;
using json::JsonValue;

// Runs the peer script once for all files and keys each JSON line by its "path", which must equal
// the string passed on the command line. The map is empty when the package is missing or the
// command prints nothing usable, and callers take that as "no peer".
std::map<std::string, JsonValue> peer_points(const std::vector<fs::path>& files) {
  const fs::path dir = test_paths::source_dir() / "tests/las_peer";
  std::map<std::string, JsonValue> out;
  if (!fs::exists(dir / "node_modules" / "@loaders.gl" / "las")) return out;
  std::string command = "node '" + (dir / "las_points.mjs").string() + "'";
  for (const fs::path& f : files) command += " '" + f.string() + "'";
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
    ::pclose(pipe);
  }
  for (std::size_t at = 0; at < text.size();) {
    // The last line may lack its newline: find then gives npos, the minimum makes that the text's
    // size, and the step past it ends the loop. Lines that are not JSON are dropped.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (auto line = json::parse_json_text(std::string_view(text).substr(at, end - at)))
      if (const JsonValue* path = line->find("path"); path && path->as_string())
        out[*path->as_string()] = std::move(*line);
    at = end + 1;
  }
  return out;
}

// A value that to_double leaves unset stays NaN, which fails both equality and nearness checks, so
// a missing number cannot pass as a match.
double number(const JsonValue& v) {
  double out = std::nan("");
  (void)v.to_double(out);
  return out;
}

TEST(LasPeerTest, PointsAgreeWithLoadersGl) {
  set_current_language(Language::Russian);
  const fs::path dir =
      fs::temp_directory_path() / ("dorvek_las_peer_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::vector<fs::path> files;
  // Five versions by eleven formats make 55 files, including pairs the peer may refuse. Our reader
  // has to load them all.
  for (std::uint8_t minor = 0; minor <= 4; ++minor) {
    for (std::uint8_t format = 0; format <= 10; ++format) {
      test::LasFixture f;
      f.minor = minor;
      f.format = format;
      // Each axis has its own scale and offset, so swapped axes would show in the comparison.
      f.scale = {0.001, 0.002, 0.0005};
      f.offset = {512000.0, -6300.25, 12.5};
      f.wide_count = 40;
      for (std::int32_t i = 0; i < 40; ++i) {
        // Values run from 256 at point 0 to 256 + 39 * 997 + 2 = 39141 at the last one. None fits
        // in 8 bits, so no point could be taken for one with 8-bit colours.
        const auto wide = [&](int k) {
          return static_cast<std::uint16_t>(256 + (i * 997 + k) % 65280);
        };
        // The raw integers cover both signs: x runs from -150000 to 158841, which the scale and
        // offset turn into 511850 to 512158.841.
        f.records.push_back(
            {i * 7919 - 150000, -i * 104729, i * 31 - 600, 0, wide(0), wide(1), wide(2)});
      }
      files.push_back(dir /
                      ("v1" + std::to_string(minor) + "_f" + std::to_string(format) + ".las"));
      // The stream is a temporary that closes at the end of the statement, so the file is complete
      // before either reader opens it.
      std::ofstream(files.back(), std::ios::binary) << f.bytes();
    }
  }
  const auto peer = peer_points(files);
  if (peer.empty()) {
    fs::remove_all(dir);
    GTEST_SKIP() << "loaders.gl is not installed (npm ci --prefix tests/las_peer)";
  }
  std::size_t compared = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    ASSERT_TRUE(peer.contains(file.string()));
    const JsonValue& theirs = peer.at(file.string());
    auto ours = load_point_cloud_file(file, kDefaultCloudBudget);
    // Checked before the peer's own error is looked at, so a version the peer refuses still has to
    // load here.
    ASSERT_TRUE(ours) << ours.error();
    if (theirs.find("error")) continue;  // the peer reads 1.0 to 1.3 only
    ++compared;
    const json::JsonArray& position = *theirs.find("position")->as_array();
    const json::JsonArray& rgba = *theirs.find("rgba")->as_array();
    const std::vector<CloudPoint>& points = ours->cloud.points;
    ASSERT_EQ(number(*theirs.find("count")), static_cast<double>(points.size()));
    ASSERT_EQ(position.size(), 3 * points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      const float xyz[3] = {points[i].x, points[i].y, points[i].z};
      // The tolerance grows with the coordinate, because a float near 512000 has steps of 0.03125.
      // At x = 511850 about 0.51 is allowed, while values below 1 get 1e-6.
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(xyz[k], number(position[3 * i + k]),
                    1e-6 * std::max(1.0, std::abs(double{xyz[k]})))
            << "point " << i << " axis " << k;
      // An empty array means the peer gave no colours for this file. Otherwise there are four
      // values a point, and the fourth has no counterpart compared here.
      if (rgba.empty()) continue;
      ASSERT_EQ(rgba.size(), 4 * points.size());
      EXPECT_EQ(points[i].r, number(rgba[4 * i])) << "point " << i;
      EXPECT_EQ(points[i].g, number(rgba[4 * i + 1])) << "point " << i;
      EXPECT_EQ(points[i].b, number(rgba[4 * i + 2])) << "point " << i;
    }
  }
  fs::remove_all(dir);
  std::printf("compared %zu of %zu LAS files with loaders.gl\n", compared, files.size());
  // Files the peer refuses are passed over above, so without this floor a peer that refused every
  // file would let the test pass with nothing compared.
  EXPECT_GE(compared, 4u * 4u) << "formats 0 to 3 of versions 1.0 to 1.3 at least";
}

// Our encoder's LAZ files, read by laz-perf and loaders.gl and by our
// decoder: every point's position and colour must agree, in order, so an
// encoder and decoder wrong in the same way cannot pass.
class LazPeerTest : public ::testing::Test {
 protected:
  // The process id keeps parallel runs in separate directories. A skip here stops the test body
  // from running, but GoogleTest still calls TearDown, which removes the directory just created.
  void SetUp() override {
    set_current_language(Language::Russian);
    dir_ = fs::temp_directory_path() / ("dorvek_laz_peer_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    if (!fs::exists(peer_dir() / "node_modules" / "laz-perf"))
      GTEST_SKIP() << "laz-perf is not installed (npm ci --prefix tests/las_peer)";
  }
  void TearDown() override { fs::remove_all(dir_); }
  static fs::path peer_dir() { return test_paths::source_dir() / "tests/las_peer"; }

  // laz-perf's stored integers and 16-bit colours, one JSON object a file.
  static std::vector<JsonValue> laz_perf(const std::string& args) {
    // The arguments go in as they are, so that callers can pass options such as --at. Callers
    // therefore quote the file paths themselves.
    const std::string command = "node '" + (peer_dir() / "laz_points.mjs").string() + "' " + args;
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buf[65536];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
      ::pclose(pipe);
    }
    std::vector<JsonValue> out;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = std::min(text.find('\n', at), text.size());
      // Results are matched to files by position, not by path. A dropped line would shift those
      // after it, so callers check the size before they index.
      if (auto line = json::parse_json_text(std::string_view(text).substr(at, end - at)))
        out.push_back(std::move(*line));
      at = end + 1;
    }
    return out;
  }

  // Our points against laz-perf's records at the same places.
  static void expect_agree(const std::vector<CloudPoint>& ours, const JsonValue& theirs,
                           const std::array<double, 3>& scale,
                           const std::array<double, 3>& offset) {
    // A failed ASSERT leaves this helper but not the test that called it, so a loop over files
    // goes on to the next one.
    ASSERT_FALSE(theirs.find("error")) << *theirs.find("error")->as_string();
    const json::JsonArray& xyz = *theirs.find("xyz")->as_array();
    const json::JsonArray& rgb = *theirs.find("rgb")->as_array();
    ASSERT_EQ(xyz.size(), 3 * ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      const float mine[3] = {ours[i].x, ours[i].y, ours[i].z};
      // The expected coordinate is computed in double and narrowed to float once, and equality is
      // exact. A reader that rounds at an earlier step would fail here, even if its result were
      // very close.
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(mine[k], static_cast<float>(number(xyz[3 * i + k]) * scale[k] + offset[k]))
            << "point " << i << " axis " << k;
      if (rgb.empty()) continue;
      const double c[3] = {number(rgb[3 * i]), number(rgb[3 * i + 1]), number(rgb[3 * i + 2])};
      // The colour width is judged for each point. One channel above 255 makes all three 16-bit,
      // and their high bytes are compared: 997 becomes 3. A point with 0, 1, 2 is compared
      // unshifted.
      const bool wide = c[0] > 255 || c[1] > 255 || c[2] > 255;
      const std::uint8_t mine_rgb[3] = {ours[i].r, ours[i].g, ours[i].b};
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(mine_rgb[k], wide ? static_cast<int>(c[k]) >> 8 : c[k])
            << "point " << i << " colour " << k;
    }
  }

  fs::path dir_;
};

// These must equal the scale and offset stored in the files under test, since expect_agree uses
// them to turn laz-perf's raw integers into coordinates.
constexpr std::array<double, 3> kScale{0.001, 0.001, 0.0005};
constexpr std::array<double, 3> kOffset{512000.0, -6300.25, 12.5};

TEST_F(LazPeerTest, EveryPointOfEachLayoutAgreesWithLazPerfAndLoadersGl) {
  // The chunk sizes cover several shapes. 30,000 points in chunks of 7000 give four full chunks
  // and one of 2000, while 50,000 puts the whole file in one. The variable lists must add up to
  // the count, as 5000 + 1 + 14,999 = 20,000 does, and include a chunk of a single point.
  struct Case {
    const char* name;
    std::uint8_t format;
    std::uint32_t count;
    std::uint16_t extra;
    laz::test::LazOptions options;
  } cases[] = {
      {"f0.laz", 0, 120'000, 0, laz::test::LazOptions{}},
      {"f1.laz", 1, 30'000, 0, {2, 7000, {}, false}},
      {"f2.laz", 2, 30'000, 0, {2, 50'000, {}, false}},
      {"f3_extra.laz", 3, 30'000, 3, {2, 9000, {}, false}},
      {"variable.laz", 3, 20'000, 0, {2, 0xFFFFFFFFu, {5000, 1, 14'999}, false}},
      {"layered6.laz", 6, 30'000, 0, {3, 7000, {}, false}},
      {"layered7.laz", 7, 30'000, 0, {3, 50'000, {}, false}},
      {"layered8_variable.laz", 8, 20'000, 0, {3, 0xFFFFFFFFu, {3000, 1, 16'999}, false}},
  };
  std::vector<fs::path> files;
  std::string args;
  for (const Case& c : cases) {
    files.push_back(dir_ / c.name);
    std::ofstream(files.back(), std::ios::binary)
        << laz::test::laz_from_las(test::generated_las(c.format, c.count, 11, c.extra), c.options);
    args += " '" + files.back().string() + "'";
  }
  const std::vector<JsonValue> theirs = laz_perf(args);
  ASSERT_EQ(theirs.size(), files.size()) << "laz-perf read every file";
  // May be empty when loaders.gl is absent. The contains test below then leaves laz-perf as the
  // sole peer instead of skipping the test.
  const auto loaders = peer_points(files);
  for (std::size_t f = 0; f < files.size(); ++f) {
    SCOPED_TRACE(files[f].filename().string());
    // The budget equals the point count, so the reader has no cause to thin the cloud and indices
    // line up with the peers' records.
    auto ours = load_point_cloud_file(files[f], cases[f].count);
    ASSERT_TRUE(ours) << ours.error();
    ASSERT_EQ(ours->cloud.points.size(), cases[f].count);
    expect_agree(ours->cloud.points, theirs[f], kScale, kOffset);
    // loaders.gl reads through an older laz-perf, which opens neither
    // variable nor layered chunks: the positions of the others agree too.
    if (cases[f].options.chunk_size == laz::kVariableChunks || cases[f].format >= 6 ||
        !loaders.contains(files[f].string()))
      continue;
    const JsonValue& other = loaders.at(files[f].string());
    // Unlike in LasPeerTest, an error from the peer is a failure, because the layouts it cannot
    // open were passed over above.
    if (const JsonValue* error = other.find("error")) {
      ADD_FAILURE() << *error->as_string();
      continue;
    }
    const json::JsonArray& position = *other.find("position")->as_array();
    ASSERT_EQ(position.size(), 3 * cases[f].count);
    for (std::size_t i = 0; i < cases[f].count; ++i)
      ASSERT_EQ(ours->cloud.points[i].x, static_cast<float>(number(position[3 * i]))) << i;
  }
}

// The LAS reader's own fixtures, every version with the point formats LAZ
// carries point-wise (0 to 3) and, in 1.4, layered (6 to 8), each encoded.
TEST_F(LazPeerTest, TheLasFixturesOfEveryVersionAgreeOnceEncoded) {
  std::vector<fs::path> files;
  std::vector<test::LasFixture> fixtures;
  std::string args;
  for (std::uint8_t minor = 0; minor <= 4; ++minor) {
    for (std::uint8_t format : {0, 1, 2, 3, 6, 7, 8}) {
      // Formats 0 to 3 in five versions and 6 to 8 in 1.4 alone make 23 files.
      if (format >= 6 && minor < 4) continue;
      test::LasFixture f;
      f.minor = minor;
      f.format = format;
      f.scale = kScale;
      f.offset = kOffset;
      // LAS 1.4 writes the 64-bit count always, the legacy one only for
      // the formats it can describe.
      if (minor == 4) f.wide_count = 40;
      // With a legacy count of zero, parse_las_header takes the count from the 64-bit field, so
      // wide_count must be set as well.
      if (format >= 6) f.legacy_count = 0;
      for (std::int32_t i = 0; i < 40; ++i) {
        // Unlike the colours in LasPeerTest these start at 0: point 0 holds 0, 1, 2 and point 1
        // holds 997, 998, 999. Both branches of the width rule in expect_agree are therefore used.
        const auto colour = [&](int k) {
          return static_cast<std::uint16_t>((i * 997 + k) % 65280);
        };
        f.records.push_back({i * 7919 - 150000, -i * 104729, i * 31 - 600,
                             static_cast<std::uint16_t>(i * 50), colour(0), colour(1), colour(2)});
      }
      files.push_back(dir_ /
                      ("v1" + std::to_string(minor) + "_f" + std::to_string(format) + ".laz"));
      // Chunks of 16 split the 40 points into 16, 16 and 8, so even these small files cross chunk
      // borders and end in a short chunk.
      std::ofstream(files.back(), std::ios::binary)
          << laz::test::laz_from_las(f.bytes(), {2, 16, {}, false});
      fixtures.push_back(f);
      args += " '" + files.back().string() + "'";
    }
  }
  const std::vector<JsonValue> theirs = laz_perf(args);
  ASSERT_EQ(theirs.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].filename().string());
    auto ours = load_point_cloud_file(files[i], 1000);
    ASSERT_TRUE(ours) << ours.error();
    ASSERT_EQ(ours->cloud.points.size(), 40u);
    expect_agree(ours->cloud.points, theirs[i], kScale, kOffset);
  }
}

TEST_F(LazPeerTest, SampledPointsAreThePeersPointsAtThePlannedIndices) {
  const std::uint32_t count = 1'000'000;
  const fs::path file = dir_ / "million.laz";
  std::ofstream(file, std::ios::binary)
      << laz::test::laz_from_las(test::generated_las(2, count, 5));
  std::string at;
  // This plan has to match the one the loader makes for the same count and a budget of 100,
  // because points are compared by place. If the loader's planning changes, these arguments must
  // follow.
  SpreadRuns plan(count, 100, 4);
  EXPECT_EQ(plan.stride(), 4u);
  // Spells each run out as single indices for the peer: a run with first 10, count 3 and stride 4
  // adds 10,14,18.
  while (auto run = plan.next())
    for (std::uint64_t k = 0; k < run->count; ++k)
      at += (at.empty() ? "" : ",") + std::to_string(run->first + k * run->stride);
  const std::vector<JsonValue> theirs = laz_perf("--at " + at + " '" + file.string() + "'");
  ASSERT_EQ(theirs.size(), 1u);
  auto ours = load_point_cloud_file(file, 100);
  ASSERT_TRUE(ours) << ours.error();
  ASSERT_EQ(ours->cloud.points.size(), 100u);
  expect_agree(ours->cloud.points, theirs[0], kScale, kOffset);
}

}  // namespace
}  // namespace dorvek
