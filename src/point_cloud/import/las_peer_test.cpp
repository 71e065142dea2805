// The LAS reader beside loaders.gl's (pinned in tests/las_peer, installed by
// the tests' set-up with npm ci) on the same files: every version and point
// format the peer reads, with scales, offsets and 16-bit colours, must give
// the same points. Without Node.js or the peer the comparison is skipped.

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
#include "src/point_cloud/import/load_point_cloud.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;
using json::JsonValue;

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
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (auto line = json::parse_json_text(std::string_view(text).substr(at, end - at)))
      if (const JsonValue* path = line->find("path"); path && path->as_string())
        out[*path->as_string()] = std::move(*line);
    at = end + 1;
  }
  return out;
}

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
  for (std::uint8_t minor = 0; minor <= 4; ++minor) {
    for (std::uint8_t format = 0; format <= 10; ++format) {
      test::LasFixture f;
      f.minor = minor;
      f.format = format;
      f.scale = {0.001, 0.002, 0.0005};
      f.offset = {512000.0, -6300.25, 12.5};
      f.wide_count = 40;
      for (std::int32_t i = 0; i < 40; ++i) {
        const auto wide = [&](int k) {
          return static_cast<std::uint16_t>(256 + (i * 997 + k) % 65280);
        };
        f.records.push_back(
            {i * 7919 - 150000, -i * 104729, i * 31 - 600, 0, wide(0), wide(1), wide(2)});
      }
      files.push_back(dir /
                      ("v1" + std::to_string(minor) + "_f" + std::to_string(format) + ".las"));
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
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(xyz[k], number(position[3 * i + k]),
                    1e-6 * std::max(1.0, std::abs(double{xyz[k]})))
            << "point " << i << " axis " << k;
      if (rgba.empty()) continue;
      ASSERT_EQ(rgba.size(), 4 * points.size());
      EXPECT_EQ(points[i].r, number(rgba[4 * i])) << "point " << i;
      EXPECT_EQ(points[i].g, number(rgba[4 * i + 1])) << "point " << i;
      EXPECT_EQ(points[i].b, number(rgba[4 * i + 2])) << "point " << i;
    }
  }
  fs::remove_all(dir);
  std::printf("compared %zu of %zu LAS files with loaders.gl\n", compared, files.size());
  EXPECT_GE(compared, 4u * 4u) << "formats 0 to 3 of versions 1.0 to 1.3 at least";
}

}  // namespace
}  // namespace dorvek
