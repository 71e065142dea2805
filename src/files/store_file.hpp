#pragma once

// The per-user stores (recent files, Revit Server profiles, clash reviews)
// are read once and then written again as a whole whenever they change. A
// store file that does not read must therefore never be written over: the
// next save would silently replace what may be years of the user's list with
// an empty or default one. Loading moves such a file aside under a name of its
// own ("recent-files.json.damaged", then "….damaged-2", …, never replacing an
// earlier copy) and reports it; saving checks once more and refuses to write
// when a damaged file is in the way and cannot be moved.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "src/files/safe_write.hpp"
#include "src/files/store_load.hpp"
#include "src/json/document.hpp"

namespace dorvek {

namespace detail {
DamagedStoreFile set_aside(const std::filesystem::path& path, std::string reason);
bool store_file_exists(const std::filesystem::path& path);
}  // namespace detail

// Reads the store at `path` as T. A missing file gives T{} and no report; a
// file that does not read (bad JSON, a bad record, too large, unreadable) is
// moved aside and reported, and gives T{}.
template <class T>
StoreLoad<T> load_store_file(const std::filesystem::path& path) {
  if (!detail::store_file_exists(path)) return {};
  auto parsed = json::parse_file<T>(path);
  if (parsed) return {std::move(*parsed), std::nullopt};
  return {T{}, detail::set_aside(path, parsed.error().display())};
}

// Writes `text` as the store at `path` through write_file_atomic, creating
// its folder. When the file now at `path` exists and does not read as T it is
// moved aside first; when that fails nothing is written.
template <class T>
std::expected<void, std::string> save_store_file(const std::filesystem::path& path,
                                                 std::string_view text) {
  if (detail::store_file_exists(path) && !json::parse_file<T>(path)) {
    DamagedStoreFile damaged = detail::set_aside(path, {});
    if (damaged.kept_as.empty()) return std::unexpected(damaged.display());
  }
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  auto written = write_file_atomic(path, as_bytes_of(text), false);
  if (!written) return std::unexpected(written.error());
  return {};
}

}  // namespace dorvek
