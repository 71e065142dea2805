#include "src/mcp/model_tools/guarded_output.hpp"

#include <array>
#include <filesystem>
#include <system_error>

#include "src/files/outside_path.hpp"
#include "src/files/safe_write.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/mcp/model_tools/path_checks.hpp"

namespace dorvek::mcp {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRevitDestination =
    "Choose an export destination outside the native Revit document formats.";
constexpr std::string_view kOpenModelDestination =
    "Choose a different output path. The destination is the open model.";
constexpr std::string_view kNotAFile =
    "Choose another destination. The path names a symbolic link or something that is not a "
    "regular file.";

// Replacing what a link points at, or a device, a folder or a pipe, is never
// what an agent asked for; only a missing path or a plain file is written.
bool is_replaceable(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || status.type() == fs::file_type::not_found) return true;
  return status.type() == fs::file_type::regular;
}

}  // namespace

bool has_revit_document_extension(std::string_view path) {
  const std::optional<std::string> extension = path_extension(fs::path(path));
  if (!extension || extension->size() != 3 || !is_valid_utf8(*extension)) return false;
  static constexpr std::array<std::string_view, 4> kKinds = {"rvt", "rfa", "rte", "rft"};
  for (std::string_view kind : kKinds) {
    if (equals_ascii_nocase(*extension, kind)) return true;
  }
  return false;
}

std::optional<std::string> export_destination_refusal(const Model& model, std::string_view path) {
  if (auto refused = outside_path_refusal(path)) return refused;
  if (has_revit_document_extension(path)) return std::string(kRevitDestination);
  const fs::path target(path);
  if (is_open_model_path(model, target)) return std::string(kOpenModelDestination);
  if (path.empty()) return std::string("cannot make an empty path absolute");
  if (!is_replaceable(target)) return std::string(kNotAFile);
  return std::nullopt;
}

std::expected<void, std::string> write_guarded_output(const Model& model, std::string_view path,
                                                      std::span<const std::uint8_t> bytes,
                                                      bool native_save) {
  // Before any look at the path: the system would read it only up to a NUL.
  if (auto refused = outside_path_refusal(path)) return std::unexpected(std::move(*refused));
  const fs::path target(path);
  if (native_save && is_open_model_path(model, target)) {
    const auto [length, crc] = model.saved_file
                                   ? std::pair{model.saved_file->length, model.saved_file->crc32}
                                   : model.baseline_file_stamp();
    std::error_code error;
    fs::path resolved = fs::canonical(target, error);
    if (error) resolved = target;
    return save_file_with_lock(resolved, bytes, length, crc);
  }
  if (!native_save) {
    if (auto refused = export_destination_refusal(model, path))
      return std::unexpected(std::move(*refused));
  }
  if (path.empty()) return std::unexpected(std::string("cannot make an empty path absolute"));
  if (!is_replaceable(target)) return std::unexpected(std::string(kNotAFile));
  const fs::path parent = target.parent_path();
  if (!parent.empty()) {
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) return std::unexpected(error.message());
  }
  std::error_code error;
  const fs::path absolute = fs::absolute(target, error).lexically_normal();
  if (error) return std::unexpected(error.message());
  // A save into another Revit file (which may be open in another editor)
  // takes that file's lock, as the window's "Save as" does.
  if (native_save) return replace_file_with_lock(absolute, bytes, model.path);
  // Every replaced file keeps a backup, exports included: an agent that
  // names an existing file by mistake must not cost the user its content.
  auto written = write_file_atomic(absolute, bytes, /*keep_backup=*/true);
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

}  // namespace dorvek::mcp
