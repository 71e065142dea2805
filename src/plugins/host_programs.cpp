/*
 * Finds executables on disk, and a file search answers with a path only after a regular file was
 * seen there. The helper search tries an environment variable first and then names next to the
 * running program, whose folder comes from procfs. The Revit lookup builds a fixed Windows path
 * and is gated by the build's platform.
 */
#include "src/plugins/host_programs.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

#include "src/i18n/unicode_text.hpp"

namespace dorvek {

namespace fs = std::filesystem;

bool windows_interfaces_available() {
#ifdef _WIN32
  return true;
#else
  return false;
#endif
}

std::optional<fs::path> own_program_folder() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error || !self.has_parent_path()) return std::nullopt;
  return self.parent_path();
}

std::optional<fs::path> find_helper_program(const char* variable,
                                            std::initializer_list<std::string_view> beside) {
  std::error_code error;
  // A variable that is unset, empty, not UTF-8 or names no regular file is no error: the search
  // falls through to the program's folder.
  if (const char* named = std::getenv(variable); named && *named && is_valid_utf8(named)) {
    const fs::path path(named);
    if (fs::is_regular_file(path, error)) return path;
  }
  const std::optional<fs::path> folder = own_program_folder();
  if (!folder) return std::nullopt;
  for (const std::string_view relative : beside) {
    const fs::path candidate = *folder / fs::path(std::string(relative));
    if (fs::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

std::optional<fs::path> autodesk_revit_file(std::uint32_t year, std::string_view relative) {
  if (!windows_interfaces_available()) return std::nullopt;
  const fs::path path =
      "C:\\Program Files\\Autodesk\\Revit " + std::to_string(year) + "\\" + std::string(relative);
  std::error_code error;
  if (fs::is_regular_file(path, error)) return path;
  return std::nullopt;
}

}  // namespace dorvek
