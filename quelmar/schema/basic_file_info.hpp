#pragma once

// The "BasicFileInfo" stream: the Revit release that saved the file, its
// build, where the file was saved, its GUID and interface language. The
// stream is not parsed as a structure: it is decoded to text as a whole and
// searched for those few values, each by a fixed rule with fixed fallbacks.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quelmar/base/error.hpp"

namespace quelmar {

// Releases named in the stream's own version text ("Format: 2019",
// "Autodesk Revit Architecture 2013") are taken from this year on; the
// free search for a year in the text keeps to 2014 and later, where the
// first in-range number is reliably the release.
inline constexpr std::uint32_t kOldestNamedRevitRelease = 2008;
inline constexpr std::uint32_t kOldestSearchedRevitRelease = 2014;
inline constexpr std::uint32_t kNewestRevitRelease = 2030;

struct BasicFileInfo {
  std::string text;                     // the whole stream decoded to UTF-8
  std::uint32_t version = 0;            // release year
  std::optional<std::string> build;     // "20220112_1230(x64)" or "Development Build"
  std::optional<std::string> path;      // saved path, drive letter to Revit extension
  std::optional<std::string> guid;      // 36 characters as written
  std::optional<std::string> language;  // "ENU", "DEU", ...

  friend bool operator==(const BasicFileInfo&, const BasicFileInfo&) = default;
};

// Fails only with MalformedBasicFileInfo "no 4-digit Revit version found".
RvtResult<BasicFileInfo> parse_basic_file_info(std::span<const std::uint8_t> bytes);

// Cuts a path that begins at a drive letter at the first Revit extension,
// ".rvt" preferred over ".rfa", ".rte" and ".rft" in that order.
std::optional<std::string> take_revit_path(std::string_view text);

}  // namespace quelmar
