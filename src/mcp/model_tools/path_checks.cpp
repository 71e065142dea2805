/*
 * Decides whether two paths lead to the same file, including a destination that does not exist
 * yet, and builds the RVT copy's refusals on that. Filesystem queries use error codes instead of
 * exceptions, and an unresolvable path falls back to its given form. The copy writer checks the
 * extension first, then the destination, and only then writes.
 */
#include "src/mcp/model_tools/path_checks.hpp"

#include <system_error>

#include "src/files/safe_write.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"

namespace dorvek::mcp {

namespace fs = std::filesystem;

namespace {
fs::path canonical_or_same(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::canonical(path, error);
  return error ? path : resolved;
}

// Only A to Z change, whatever the locale; bytes of multi-byte UTF-8 characters pass through as
// they are.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool is_open_model_path(const Model& model, const fs::path& path) {
  if (!model.path) return false;
  // Paths compare component by component, so "a//b/./c" equals "a/b/c".
  const fs::path own(*model.path);
  // The textual test needs no file on disk; the canonical one below catches links.
  if (own.lexically_normal() == path.lexically_normal()) return true;
  return canonical_or_same(own) == canonical_or_same(path);
}

fs::path normalize_target_path(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::canonical(path, error);
  if (!error) return resolved;
  if (!path.has_parent_path() && path.filename().empty()) return path;
  // A bare "copy.rvt" has an empty parent, so the current directory stands in for it.
  const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  fs::path resolved_parent = fs::canonical(parent, error);
  if (error) return path;
  const fs::path name = path.filename();
  // Joining ".." to the resolved parent would leave a step unresolved, so such a path is returned
  // as given.
  if (name.empty() || name == "..") return path;
  return resolved_parent / name;
}

bool same_target_path(const fs::path& a, const fs::path& b) {
  return normalize_target_path(a).lexically_normal() == normalize_target_path(b).lexically_normal();
}

std::optional<std::string> path_extension(const fs::path& path) {
  const fs::path extension = path.filename().extension();
  if (extension.empty()) return std::nullopt;
  // A non-empty extension starts with its dot: "a.b.rvt" gives "rvt", and "a." gives an empty
  // string, not nullopt.
  return extension.native().substr(1);
}

std::expected<void, std::string> write_rvt_copy(const std::optional<fs::path>& model_path,
                                                const fs::path& target,
                                                std::span<const std::uint8_t> bytes) {
  const std::optional<std::string> extension = path_extension(target);
  if (!extension || !is_valid_utf8(*extension) || !equals_ascii_nocase(*extension, "rvt")) {
    return std::unexpected(std::string(tr("Выберите имя с расширением .rvt.")));
  }
  std::error_code error;
  // symlink_status does not follow a final link, so a dangling link also counts as an existing
  // destination.
  const bool exists = fs::exists(fs::symlink_status(target, error));
  // The second test still refuses the model's own path when its file is gone from disk.
  if (exists || (model_path && same_target_path(*model_path, target))) {
    return std::unexpected(std::string(tr("Выберите новое имя для копии RVT.")));
  }
  return write_file_atomic_new(target, bytes);
}

std::string display_file_name(const fs::path& path) {
  const fs::path name = path.filename();
  return to_valid_utf8_lossy(name.empty() ? path.native() : name.native());
}

std::string path_display_text(const fs::path& path) { return to_valid_utf8_lossy(path.native()); }

}  // namespace dorvek::mcp
