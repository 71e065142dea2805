/*
 * Decides whether a recorded path refers to a given cloud, by comparing the file name's stem and
 * extension with the cloud's name and format label. Two entry points share the path splitting and
 * the extension rule but differ in strictness: one needs the exact stem before the first dot, the
 * other ignores case and splits at the last dot. For "Hall.part.e57" the first sees the stem
 * "Hall", the second "Hall.part".
 */
#include "src/point_cloud/cloud_source_match.hpp"

#include <span>

#include "src/i18n/unicode_text.hpp"

namespace dorvek {

namespace {

// Returns the whole path when it has no separator, and an empty view when it ends in one. The
// result points into the caller's text.
std::string_view last_component(std::string_view path) {
  if (std::size_t slash = path.find_last_of("/\\"); slash != std::string_view::npos) {
    path.remove_prefix(slash + 1);
  }
  return path;
}

char fold_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::string_view> find_name_ignore_ascii_case(std::span<const std::string_view> names,
                                                            std::string_view text) {
  for (std::string_view name : names) {
    if (name.size() != text.size()) continue;
    bool equal = true;
    for (std::size_t i = 0; i < name.size() && equal; ++i)
      equal = fold_ascii(name[i]) == fold_ascii(text[i]);
    if (equal) return name;
  }
  return std::nullopt;
}

bool extension_fits_cloud_format(std::string_view format_label, std::string_view extension) {
  static constexpr std::string_view kTextExtensions[] = {"xyz", "pts", "txt"};
  static constexpr std::string_view kCacheExtensions[] = {"bin"};
  std::span<const std::string_view> accepted;
  if (format_label == "XYZ/PTS") {
    accepted = kTextExtensions;
  } else if (format_label == "RCSCACHE") {
    accepted = kCacheExtensions;
  } else {
    // The span covers the format_label parameter itself, so it must not outlive this call.
    accepted = std::span(&format_label, 1);
  }
  return find_name_ignore_ascii_case(accepted, extension).has_value();
}

bool cloud_file_matches_source(std::string_view expected_stem, std::string_view format_label,
                               const json::JsonValue& path) {
  const std::string* text = path.as_string();
  if (!text) return false;
  const std::string_view name = last_component(*text);
  // A path ending in a separator names a folder, not a file.
  if (name.empty()) return false;
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  if (name.substr(0, dot) != expected_stem) return false;
  return extension_fits_cloud_format(format_label, name.substr(dot + 1));
}

bool cloud_declaration_names(std::string_view cloud_name, std::string_view format_label,
                             std::string_view declared_path) {
  const std::string_view name = last_component(declared_path);
  // An empty name, as from a path ending in a separator, has no dot and is refused here.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  if (to_lower_unicode(name.substr(0, dot)) != to_lower_unicode(cloud_name)) return false;
  return extension_fits_cloud_format(format_label, name.substr(dot + 1));
}

}  // namespace dorvek
