#include "src/point_cloud/cloud_source_match.hpp"

#include <span>

#include "src/app/home/point_cloud_text.hpp"

namespace dorvek {

bool cloud_file_matches_source(std::string_view expected_stem, std::string_view format_label,
                               const json::JsonValue& path) {
  const std::string* text = path.as_string();
  if (!text) return false;
  std::string_view name = *text;
  if (std::size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  // A path ending in a separator names a folder, not a file.
  if (name.empty()) return false;
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  if (name.substr(0, dot) != expected_stem) return false;
  const std::string_view extension = name.substr(dot + 1);

  static constexpr std::string_view kTextExtensions[] = {"xyz", "pts", "txt"};
  static constexpr std::string_view kCacheExtensions[] = {"bin"};
  std::span<const std::string_view> accepted;
  if (format_label == "XYZ/PTS") {
    accepted = kTextExtensions;
  } else if (format_label == "RCSCACHE") {
    accepted = kCacheExtensions;
  } else {
    accepted = std::span(&format_label, 1);
  }
  return find_name_ignore_ascii_case(accepted, extension).has_value();
}

}  // namespace dorvek
