#pragma once

// The list of models opened last, shown on the start screen and kept in
// recent-files.json in the per-user data folder: newest first, at most 24,
// one record per path.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/files/store_load.hpp"
#include "src/json/carried_enums.hpp"
#include "src/json/error.hpp"

namespace dorvek {

// RecentFileKind (Model, Family) and its JSON names come with the JSON core.

struct RecentFile {
  std::filesystem::path path;
  std::string name;  // last path component; the document name when the path has none
  RecentFileKind kind = RecentFileKind::Model;
  std::optional<std::uint32_t> rvt_version;  // Revit release year, when known
  std::uint64_t elements = 0;
  std::uint64_t levels = 0;
  std::uint64_t opened_unix = 0;  // 0 when the clock is before 1970

  friend bool operator==(const RecentFile&, const RecentFile&) = default;
};

inline constexpr std::size_t kMaxRecentFiles = 24;
inline constexpr std::string_view kRecentFilesName = "recent-files.json";

// Family for the extensions rfa and rft in any letter case, else Model.
RecentFileKind recent_file_kind_for(const std::filesystem::path& path);

// The record of a model just opened.
RecentFile make_recent_file(const std::filesystem::path& path, std::string_view document_name,
                            std::optional<std::uint32_t> rvt_version, std::uint64_t elements,
                            std::uint64_t levels, std::chrono::system_clock::time_point opened);

// Puts `record` first, dropping an earlier record of the same path (paths
// compared component by component) and the oldest beyond 24.
void remember_recent_file(std::vector<RecentFile>& list, RecentFile record);

// The stored text of the list (indented, two spaces). Fails with "path
// contains invalid UTF-8 characters" when a path cannot be written as text.
json::JsonResult<std::string> write_recent_files_json(std::span<const RecentFile> list);

// Reads recent-files.json text; a single bad record fails the whole list.
json::JsonResult<std::vector<RecentFile>> parse_recent_files(std::string_view text);

// The list in the data folder; empty when the file is missing. A file that
// does not read gives an empty list too, but is first moved aside and
// reported in `damaged`, so the next save cannot write over it.
StoreLoad<std::vector<RecentFile>> load_recent_files(const std::filesystem::path& data_dir);

// Writes the list to the data folder (creating it) through the safe writer.
// A record whose path is not UTF-8 (legal on Linux) cannot be stored: it is
// left out of the file so that it never blocks saving the others. Returns the
// number of records written, or the error text of the write.
std::expected<std::size_t, std::string> save_recent_files(std::span<const RecentFile> list,
                                                          const std::filesystem::path& data_dir);

}  // namespace dorvek
