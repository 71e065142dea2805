#include "src/i18n/app_data_dir.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace dorvek {
namespace {

const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  return (value && *value) ? value : nullptr;
}

}  // namespace

std::optional<std::filesystem::path> private_app_data_dir() {
  namespace fs = std::filesystem;
  if (const char* local = non_empty_env("LOCALAPPDATA")) return fs::path(local) / "dorvek";
  // The XDG rules say a relative value is invalid and must be ignored; using
  // it would scatter the records over whatever folder the editor started in.
  if (const char* xdg = non_empty_env("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    return fs::path(xdg) / "dorvek";
  }
  const char* home = non_empty_env("HOME");
  if (!home) home = non_empty_env("USERPROFILE");
  if (home) return fs::path(home) / ".local" / "share" / "dorvek";
  return std::nullopt;
}

std::filesystem::path app_data_dir() {
  namespace fs = std::filesystem;
  if (auto own = private_app_data_dir()) return *std::move(own);
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  return temp / "dorvek";
}

}  // namespace dorvek
