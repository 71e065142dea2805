#pragma once

// Small path routines for writers that must not hit the open model's own
// file, or that compare a chosen destination with another path before
// anything exists there. Nothing here fails: a path the system cannot
// resolve is compared as given.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/model/model.hpp"

namespace dorvek::mcp {

// Whether the model's `path` names the same file as `path`: equal as paths
// (component by component), or equal once both are made canonical (links
// resolved). False for a model without a path.
bool is_open_model_path(const Model& model, const std::filesystem::path& path);

// The canonical absolute form when the system resolves the path; else the
// resolved parent joined with the file name; else the path unchanged.
std::filesystem::path normalize_target_path(const std::filesystem::path& path);
bool same_target_path(const std::filesystem::path& a, const std::filesystem::path& b);

// A new .rvt copy: refused for another extension, an existing destination or
// the open model's own file; written without ever replacing a file.
std::expected<void, std::string> write_rvt_copy(
    const std::optional<std::filesystem::path>& model_path, const std::filesystem::path& target,
    std::span<const std::uint8_t> bytes);

// The file name component as text (the whole path without one), with bytes
// that are not UTF-8 replaced by U+FFFD.
std::string display_file_name(const std::filesystem::path& path);

// The whole path as text, likewise.
std::string path_display_text(const std::filesystem::path& path);

// The extension of the last component without its dot, as written; none
// for a name without one (".rvt" alone has none).
std::optional<std::string> path_extension(const std::filesystem::path& path);

// ASCII case-insensitive equality.
bool equals_ascii_nocase(std::string_view a, std::string_view b);

}  // namespace dorvek::mcp
