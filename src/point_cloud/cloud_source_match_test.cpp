#include "src/point_cloud/cloud_source_match.hpp"

#include <gtest/gtest.h>

namespace dorvek {
namespace {

using json::JsonValue;

TEST(CloudSourceMatchTest, ExtensionsMatchIgnoringAsciiCase) {
  const std::string_view names[] = {"las", "laz", "npy", "bin", "ply", "rcs"};
  EXPECT_EQ(find_name_ignore_ascii_case(names, "LAZ"), "laz");
  EXPECT_EQ(find_name_ignore_ascii_case(names, "Ply"), "ply");
  EXPECT_EQ(find_name_ignore_ascii_case(names, "la"), std::nullopt);
  EXPECT_EQ(find_name_ignore_ascii_case(names, "lasx"), std::nullopt);
  const std::string_view cyrillic[] = {"лас"};
  EXPECT_EQ(find_name_ignore_ascii_case(cyrillic, "ЛАС"), std::nullopt);  // only ASCII folds
}

TEST(CloudSourceMatchTest, PathsAgainstStemAndFormat) {
  struct Case {
    std::string_view stem, label, path;
    bool matches;
  };
  const Case cases[] = {
      // Windows and POSIX paths, extension case ignored, the text-format family.
      {"Hall", "XYZ/PTS", "C:\\scans\\Hall.PTS", true},
      {"Hall", "XYZ/PTS", "/data/scans/Hall.xyz", true},
      {"Hall", "XYZ/PTS", "Hall.txt", true},
      {"Hall", "XYZ/PTS", "Hall.las", false},
      {"Hall", "XYZ/PTS", "Hall.xyz/pts", false},  // "pts" is a component, not an extension
      {"Hall", "RCSCACHE", "D:/cache/Hall.BIN", true},
      {"Hall", "RCSCACHE", "D:/cache/Hall.rcs", false},
      {"Hall", "E57", "scans/Hall.e57", true},
      {"Hall", "e57", "scans\\Hall.E57", true},
      {"Hall", "LAS", "scans/Hall.las", true},
      // The extension starts at the first dot of the file name.
      {"Hall", "E57", "Hall.part.e57", false},
      {"Hall", "PART.E57", "Hall.part.e57", true},
      {"v1.2", "E57", "scans/v1.2.e57", false},
      // The stem is case-sensitive and whole.
      {"Hall", "E57", "hall.e57", false},
      {"Hall", "E57", "Hall2.e57", false},
      {"Hall", "E57", "My Hall.e57", false},
      // A dot in a folder name does not start the extension.
      {"Hall", "E57", "C:\\v1.0\\Hall.e57", true},
      {"Hall", "E57", "C:\\v1.0\\Hall", false},
      // No file name, or no extension at all.
      {"Hall", "E57", "C:\\scans\\", false},
      {"Hall", "E57", "", false},
      {"Hall", "E57", "Hall", false},
      {"", "E57", ".e57", true},
      {"Hall", "E57", "Hall.", false},
      {"Hall", "", "Hall.", true},  // an empty label accepts an empty extension only
      // Only ASCII folds.
      {"Hall", "ЕЛ", "Hall.ел", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cloud_file_matches_source(c.stem, c.label, JsonValue(c.path)), c.matches)
        << c.stem << " / " << c.label << " / " << c.path;
  }
}

TEST(CloudSourceMatchTest, OnlyAStringIsAPath) {
  const JsonValue others[] = {JsonValue(),
                              JsonValue(true),
                              JsonValue(3),
                              JsonValue(-3),
                              JsonValue(1.5),
                              JsonValue(json::JsonArray{JsonValue("Hall.e57")}),
                              JsonValue(json::JsonObject())};
  for (const JsonValue& value : others) {
    EXPECT_FALSE(cloud_file_matches_source("Hall", "E57", value));
  }
}

TEST(CloudSourceMatchTest, DeclarationsNameALoadedCloud) {
  struct Case {
    std::string_view name, label, path;
    bool matches;
  };
  const Case cases[] = {
      {"Scan_01", "LAZ", "D:\\data\\scan_01.LAZ", true},
      {"Scan_01", "LAZ", "scan_01.las", false},
      {"Скан", "LAS", "/data/СКАН.las", true},  // every code point folds, not only ASCII
      {"scan.part2", "XYZ/PTS", "scans/scan.part2.pts", true},  // the name ends at the last dot
      {"scan", "XYZ/PTS", "scans/scan.part2.pts", false},
      {"scan", "RCSCACHE", "scan.bin", true},
      {"scan", "LAS", "scan", false},
      {"scan", "LAS", "scan.las/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cloud_declaration_names(c.name, c.label, c.path), c.matches)
        << c.name << " / " << c.label << " / " << c.path;
  }
}

}  // namespace
}  // namespace dorvek
