#include "quelmar/schema/basic_file_info.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/schema/text_decoding.hpp"

namespace quelmar {
namespace {

std::vector<std::uint8_t> utf16le(std::string_view ascii, bool mark = false) {
  std::vector<std::uint8_t> out;
  if (mark) out = {0xFF, 0xFE};
  for (const char c : ascii) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
  }
  return out;
}

BasicFileInfo parse_ok(std::string_view ascii) {
  auto info = parse_basic_file_info(utf16le(ascii));
  EXPECT_TRUE(info) << ascii;
  return info ? *info : BasicFileInfo{};
}

TEST(BasicFileInfo, SameRecordFromAllFourEncodings) {
  const std::string text =
      "Worksharing: Not enabled\r\nFormat: 2023\r\nBuild: 20220503_1030(x64)\r\n"
      "Last Save Path: C:\\Work\\a.rvt\r\nENU 0a1b2c3d-0000-4000-8000-00000000abcd!";
  std::vector<std::uint8_t> utf8 = {0xEF, 0xBB, 0xBF};
  utf8.insert(utf8.end(), text.begin(), text.end());
  std::vector<std::uint8_t> be = {0xFE, 0xFF};
  for (const char c : text) {
    be.push_back(0);
    be.push_back(static_cast<std::uint8_t>(c));
  }
  const auto reference = parse_basic_file_info(utf16le(text));
  ASSERT_TRUE(reference);
  EXPECT_EQ(reference->version, 2023u);
  EXPECT_EQ(reference->build, "20220503_1030(x64)");
  EXPECT_EQ(reference->path, "C:\\Work\\a.rvt");
  EXPECT_EQ(reference->guid, "0a1b2c3d-0000-4000-8000-00000000abcd");
  EXPECT_EQ(reference->language, "ENU");
  for (const auto& bytes : {utf16le(text, true), utf8, be}) {
    const auto info = parse_basic_file_info(bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, *reference);
  }
}

TEST(BasicFileInfo, ReleaseYear) {
  struct Case {
    const char* text;
    std::uint32_t year;
  };
  const Case cases[] = {
      {"2013 then 2019", 2019},  // 2013 is below the searched range
      {"x12023y", 2023},         // overlapping windows
      {"Autodesk Revit Architecture 2013 (Build: 20120221_2030(x64))", 2013},
      {"Autodesk Revit Architecture 2012 (Build: 20110309_2315(x64))", 2012},
      {"2018 ... Format: 2025", 2025},  // the named release wins over the first year
      {"Autodesk Revit 2018 (Build: 20190510_1515(x64))", 2018},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ok(c.text).version, c.year) << c.text;

  for (const char* text : {"only 1999 and 2031", "", "Format: 1999"}) {
    const auto info = parse_basic_file_info(utf16le(text));
    ASSERT_FALSE(info) << text;
    EXPECT_EQ(info.error().kind(), RvtErrorKind::MalformedBasicFileInfo);
    EXPECT_EQ(info.error().display(), "Malformed BasicFileInfo: no 4-digit Revit version found");
  }
}

TEST(BasicFileInfo, VersionLineBehindAnOddLengthField) {
  // A one-byte field shifts the UTF-16 strings after it by one byte, as in
  // real files: the version line, the build and the language are still read.
  std::vector<std::uint8_t> bytes = utf16le("2025 x");
  bytes.push_back(0x01);
  const auto tail = utf16le("Format: 2025, Build: 0_0_20231216_1515(x64)) ENU");
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  const auto info = parse_basic_file_info(bytes);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->version, 2025u);
  EXPECT_EQ(info->build, "0_0_20231216_1515(x64)");
  EXPECT_EQ(info->language, "ENU");
}

TEST(BasicFileInfo, Build) {
  struct Case {
    const char* text;
    std::optional<std::string> build;
  };
  const Case cases[] = {
      {"2023 Build: 20230511_1515(x64) rest", "20230511_1515(x64)"},
      {"2023 Build: no parenthesis 20230511_1515(x64)", "no parenthesis 20230511_1515(x64)"},
      {"2023 Build: never closed", std::nullopt},
      {"2023 text ends with the stamp 20230511_1515(x64)", "20230511_1515(x64)"},
      {"(Format: 2022, Build: Development Build)", "Development Build"},
      {"2022 a Development Build here", "Development Build"},
      {"2022 nothing", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ok(c.text).build, c.build) << c.text;
}

TEST(BasicFileInfo, Path) {
  struct Case {
    const char* text;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"2020 Cat E:\\Models\\a.rvt", "E:\\Models\\a.rvt"},  // through ":\" after a stray C
      {"2020 x:\\models\\a.rfa", "x:\\models\\a.rfa"},      // no C or D anywhere
      {"2020 D:\\Work\\plan.rfa then C:\\x\\y.rvt", "D:\\Work\\plan.rfa then C:\\x\\y.rvt"},
      {"2020 C:\\a\\b.RVT", std::nullopt},              // case-sensitive extension
      {"2020 \\\\server\\share\\a.rvt", std::nullopt},  // no drive letter
      {"2020 C:\\a\\b.rte and c.rft", "C:\\a\\b.rte"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ok(c.text).path, c.path) << c.text;
  EXPECT_EQ(take_revit_path("C:\\a.rfa b.rvt"), "C:\\a.rfa b.rvt");
  EXPECT_FALSE(take_revit_path("C:\\a.txt"));
}

TEST(BasicFileInfo, Guid) {
  const std::string guid = "13ac6fe1-d3de-4bd5-bc86-41ed4e07ee63";
  EXPECT_EQ(parse_ok("2019 " + guid + "!").guid, guid);
  // Ending exactly at the end of the text counts.
  EXPECT_EQ(parse_ok("2019 " + guid).guid, guid);
  EXPECT_FALSE(parse_ok("2019 13ac6fe1-d3de-4bd5-bc86-41ed4e07ee6").guid);
  EXPECT_FALSE(parse_ok("2019 13ac6fe1_d3de-4bd5-bc86-41ed4e07ee63").guid);

  // Non-ASCII characters before the GUID (a user name, binary fields) do not
  // end the search.
  std::vector<std::uint8_t> bytes = utf16le("2019 ");
  bytes.insert(bytes.end(), {0x1F, 0x04, 0x00, 0xD8});  // Cyrillic letter, lone surrogate
  const auto tail = utf16le(" " + guid);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  const auto info = parse_basic_file_info(bytes);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->guid, guid);
}

TEST(BasicFileInfo, Language) {
  EXPECT_EQ(parse_ok("2020 DEU then ENU").language, "ENU");
  EXPECT_EQ(parse_ok("2020 DEU").language, "DEU");
  EXPECT_FALSE(parse_ok("2020 enu").language);
  // The saved locale names any code, also those outside the searched list,
  // and wins over a listed code elsewhere in the text.
  EXPECT_EQ(parse_ok("2020 Locale when saved: ENG\nUsername: ENU").language, "ENG");
  EXPECT_EQ(parse_ok("2021 Locale when saved: HUN").language, "HUN");
  EXPECT_EQ(parse_ok("2021 Locale when saved: \nDEU").language, "DEU");
}

}  // namespace
}  // namespace quelmar
