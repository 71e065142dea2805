/*
 * Checks how a cloud gets its placement, both by the search through folders on disk and by
 * applying a chosen text to a loaded cloud. The search tests build a small tree under the
 * temporary folder, write object.json files at chosen levels and read the x translation back; each
 * source of a placement has its own x, so the number tells which one won. The apply tests need no
 * files and compare the refusal texts and the cloud's state. The last test sends a placement
 * through text and back.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/i18n/language.hpp"
#include "src/point_cloud/cloud_object_json.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// A whole JSON object with one transform. Callers that need further keys put them in front and
// append this text from its second character, dropping the opening brace.
std::string placed_by(double x) {
  return R"({"transform": {"translate": [)" + std::to_string(x) + ", 0, 0]}}";
}

// The tree root/a/b/c/scan.laz with object.json files at chosen levels.
class CloudPlacementWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's tree.
    root_ = fs::temp_directory_path() / ("dorvek_cloud_walk_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "a" / "b" / "c");
    // The search compares paths and does not read the cloud, so the content is of no concern; the
    // file must exist, though, or its canonical path could not be resolved.
    std::ofstream(root_ / "a" / "b" / "c" / "scan.laz") << "LASF";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path cloud() const { return root_ / "a" / "b" / "c" / "scan.laz"; }
  void put(const fs::path& folder, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // search reads it. The folder must already exist.
    std::ofstream(root_ / folder / "object.json") << text;
  }
  // The x translation picked, or NaN when nothing places the cloud.
  double picked() const {
    const auto placement = find_cloud_placement(cloud());
    return placement ? placement->transform.translate[0] : std::nan("");
  }

  fs::path root_;
};

TEST_F(CloudPlacementWalkTest, FoldersSpeakForTheirCloudsByLevelOrDeclaration) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // folder under root, text
    double want;                                             // NaN: not placed
  };
  const double none = std::nan("");
  // Must spell the same path as SetUp does. Joining a folder with an absolute path gives the
  // absolute path, which is how such a declaration matches from any level.
  const std::string abs = (fs::temp_directory_path() /
                           ("dorvek_cloud_walk_" + std::to_string(::getpid())) / "a/b/c/scan.laz")
                              .string();
  // Seen from the cloud, a/b/c is level 0, a/b level 1, a level 2 and the root level 3. A file
  // that does not name the cloud counts at levels 0 and 1 only, so the cases with a file in "a" or
  // in the root depend on their declaration. Doubled backslashes are JSON escapes and reach the
  // search as single ones.
  const Case cases[] = {
      {"own folder", {{"a/b/c", placed_by(1)}}, 1},
      {"the folder above", {{"a/b", placed_by(2)}}, 2},
      {"two folders up says nothing of the cloud", {{"a", placed_by(3)}}, none},
      {"two folders up lists it",
       {{"a", R"({"sources": ["b/c/scan.laz"], )" + placed_by(3).substr(1)}},
       3},
      {"listed with backslashes",
       {{"a", R"({"sources": ["x.laz", "b\\c\\scan.laz"], )" + placed_by(4).substr(1)}},
       4},
      {"listed by its absolute path",
       {{"", R"({"sources": [")" + abs + R"("], )" + placed_by(5).substr(1)}},
       5},
      {"listed through a dot folder",
       {{"a", R"({"sources": ["b/./c/../c/scan.laz"], )" + placed_by(6).substr(1)}},
       6},
      {"listing another cloud is not listing this one",
       {{"a", R"({"sources": ["b/c/other.laz"], )" + placed_by(3).substr(1)}},
       none},
      {"the nearest file wins", {{"a/b/c", placed_by(1)}, {"a/b", placed_by(2)}}, 1},
      {"a damaged file nearer does not stop the walk",
       {{"a/b/c", "{\"transform\": "}, {"a/b", placed_by(2)}},
       2},
      {"an incomplete block nearer does not stop it",
       {{"a/b/c", R"({"transform": {"translate": [1, 2]}})"}, {"a/b", placed_by(2)}},
       2},
      {"a listed cloud takes the root's block before the reference model",
       {{"a", R"({"sources": ["b/c/scan.laz"], "transform": {"translate": [7, 0, 0]},
                  "reference_model": {"transform_from_scan": {"translate": [8, 0, 0]}}})"}},
       7},
      {"an unlisted cloud takes the reference model first",
       {{"a/b/c", R"({"transform": {"translate": [7, 0, 0]},
                      "reference_model": {"transform_from_scan": {"translate": [8, 0, 0]}}})"}},
       8},
      {"a linked cloud without the flag sits at the origin",
       {{"a",
         R"({"revit_cloud": {"path": "b/c/scan.laz"}, "transform": {"translate": [9, 0, 0]}})"}},
       0},
      {"a linked cloud with the flag takes the root's transform",
       {{"a", R"({"revit_cloud": {"path": "b/c/scan.laz", "linked_with_transform": true},
                  "transform": {"translate": [9, 0, 0]}})"}},
       9},
      {"a linked cloud whose transform is missing goes on up",
       {{"a/b", R"({"revit_cloud": {"path": "c/scan.laz", "linked_with_transform": true}})"},
        {"a", R"({"sources": ["b/c/scan.laz"], )" + placed_by(3).substr(1)}},
       3},
      {"a flag of another type goes on up",
       {{"a/b/c", R"({"revit_cloud": {"path": "scan.laz", "linked_with_transform": 1},
                      "transform": {"translate": [9, 0, 0]}})"},
        {"a/b", placed_by(2)}},
       2},
      {"an object.json that is a folder is skipped", {{"a/b", placed_by(2)}}, 2},
  };
  for (const Case& c : cases) {
    // Rebuilds the tree for each case; otherwise the object.json files of the case before would
    // still take part.
    SetUp();
    for (const auto& [folder, text] : c.files) put(folder, text);
    // This case is recognised by its description, so rewording it would silently drop the folder
    // it needs.
    if (std::string(c.what).find("is a folder") != std::string::npos)
      fs::create_directories(root_ / "a/b/c/object.json");
    const double got = picked();
    // NaN is equal to nothing, itself included, so the unplaced cases need their own check.
    if (std::isnan(c.want)) {
      EXPECT_TRUE(std::isnan(got)) << c.what << ": placed at " << got;
    } else {
      EXPECT_EQ(got, c.want) << c.what;
    }
  }
}

TEST_F(CloudPlacementWalkTest, ALinkedFolderMatchesThroughItsRealPath) {
  // The declared path runs through the link and differs as text from the cloud's path, so only the
  // comparison of canonical paths can match it. The file lies three levels up and would place
  // nothing without that match.
  fs::create_directory_symlink(root_ / "a" / "b", root_ / "link");
  put("", R"({"sources": ["link/c/scan.laz"], )" + placed_by(5).substr(1));
  EXPECT_EQ(picked(), 5);
}

TEST(CloudObjectApplyTest, DeclarationsNameTheSelectedCloudByNameAndFormat) {
  // The expected refusals below are Russian literals, so the language is set before any text is
  // made.
  set_current_language(Language::Russian);
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // empty: placed
    // Compared only when the cloud is placed; the refused cases carry a 0 that is not read.
    double want_x;
  };
  // An x of 1 tells this block apart from the origin placement, whose x is 0.
  const std::string global = R"("transform": {"translate": [1, 0, 0]})";
  // The selected cloud is "Scan_01" in format "LAZ". Folders in a declaration do not count, so
  // a/scan_01.laz and b/Scan_01.LAZ both name it and are ambiguous, while scan_01.las names
  // another cloud.
  const Case cases[] = {
      {"one matching source", R"({"sources": ["D:\\data\\scan_01.LAZ"], )" + global + "}", "", 1},
      {"Unicode case folds", R"({"sources": ["SCAN_01.laz"], )" + global + "}", "", 1},
      {"another format is another cloud", R"({"sources": ["scan_01.las"], )" + global + "}",
       "В JSON нет объявления для выбранного облака.", 0},
      {"two matching sources are ambiguous",
       R"({"sources": ["a/scan_01.laz", "b/Scan_01.LAZ"], )" + global + "}",
       "В JSON несколько объявлений с именем и форматом выбранного облака.", 0},
      {"a linked cloud also listed is ambiguous",
       R"({"sources": ["scan_01.laz"], "revit_cloud": {"path": "scan_01.laz"}, )" + global + "}",
       "В JSON несколько объявлений с именем и форматом выбранного облака.", 0},
      {"a linked cloud without the flag sits at the origin",
       R"({"revit_cloud": {"path": "x/scan_01.laz"}, )" + global + "}", "", 0},
      {"a linked cloud with the flag takes the transform",
       R"({"revit_cloud": {"path": "x/scan_01.laz", "linked_with_transform": true}, )" + global +
           "}",
       "", 1},
      {"a linked cloud with a flag of another type has no placement",
       R"({"revit_cloud": {"path": "x/scan_01.laz", "linked_with_transform": "yes"}, )" + global +
           "}",
       "В JSON нет подходящей трансформации.", 0},
      {"a non-array sources lists nothing", R"({"sources": "scan_01.laz", )" + global + "}",
       "В JSON нет объявления для выбранного облака.", 0},
      {"without declarations the global placement applies", "{" + global + "}", "", 1},
      {"no block at all", R"({"title": "x"})", "В JSON нет подходящей трансформации.", 0},
  };
  for (const Case& c : cases) {
    // A fresh cloud for each case, so `placed` can only be true through this case's own call.
    PointCloud cloud;
    cloud.title = "Scan_01";
    cloud.format = "LAZ";
    cloud.points = {CloudPoint{}};
    auto got = apply_object_json_to_cloud(cloud, c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << c.what << ": " << got.error();
      EXPECT_EQ(cloud.transform.translate[0], c.want_x) << c.what;
      EXPECT_TRUE(cloud.placed) << c.what;
      // Applying a file sets the base placement as well, not just the current one.
      EXPECT_EQ(cloud.base_transform, cloud.transform) << c.what;
    } else {
      ASSERT_FALSE(got) << c.what;
      EXPECT_EQ(got.error(), c.error) << c.what;
      EXPECT_FALSE(cloud.placed) << c.what << ": a refusal leaves the cloud as it was";
    }
  }
  PointCloud cloud;
  cloud.title = "Scan_01";
  cloud.format = "LAZ";
  // The array is never closed. Only the start of the message is compared, as the rest comes from
  // the JSON parser.
  auto bad = apply_object_json_to_cloud(cloud, "{\"sources\": [");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("Некорректный JSON: ")) << bad.error();
}

TEST(CloudObjectApplyTest, ACopiedPlacementLoadsBackOntoItsCloud) {
  set_current_language(Language::Russian);
  PointCloud cloud;
  cloud.title = "scan";
  cloud.format = "PLY";
  cloud.scan_origin = std::array<double, 3>{10, 0, 0};
  cloud.transform.rotate_z_deg = 90;
  cloud.transform.translate = {15, 3, 0};
  // At 90° the origin (10, 0, 0) turns to (0, 10, 0), so y goes from 3 to -7 and x stays 15. The
  // tolerance covers the cosine of 90°, which is not exactly 0 in floating point.
  const CloudTransform own = placement_without_origin(cloud);
  EXPECT_NEAR(own.translate[0], 15.0, 1e-9);
  EXPECT_NEAR(own.translate[1], -7.0, 1e-9);
  const std::string text = cloud_transform_json(cloud.title, own);
  EXPECT_TRUE(text.starts_with(R"({"name":"scan","transform":{"pivot_m":[)")) << text;
  EXPECT_NE(text.find(R"("unit":"m"}})"), std::string::npos) << text;
  // The text has neither "sources" nor "revit_cloud", so its transform applies without any name
  // check. Placing adds the origin term again: y returns from -7 to 3. Had the copied text still
  // held the term, y would end at 13.
  auto placed = apply_object_json_to_cloud(cloud, text);
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_NEAR(cloud.transform.translate[0], 15.0, 1e-9);
  EXPECT_NEAR(cloud.transform.translate[1], 3.0, 1e-9);
  EXPECT_EQ(cloud.base_transform, cloud.transform);

  // Compares the whole text, which pins the order of the keys, null for a number that is not
  // finite, and the spelling of the unit.
  CloudTransform odd;
  odd.rotate_z_deg = std::numeric_limits<double>::quiet_NaN();
  odd.unit = CloudUnit::Mm;
  EXPECT_EQ(
      cloud_transform_json("a", odd),
      R"({"name":"a","transform":{"pivot_m":[0.0,0.0,0.0],"rotate_z_deg":null,"translate":[0.0,0.0,0.0],"unit":"mm"}})");
}

}  // namespace
}  // namespace dorvek
