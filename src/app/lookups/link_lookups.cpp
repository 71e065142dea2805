#include "src/app/lookups/link_lookups.hpp"

#include <vector>

#include <fmt/format.h>

namespace dorvek {
namespace {

// Whether `text`, ASCII-upper-cased, contains `query`.
bool upper_contains(std::string_view text, std::string_view query) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper.find(query) != std::string::npos;
}

// The components of a path as the link list compares them: either separator
// splits, repeated and trailing separators make no difference, and "." is
// dropped after the first component. A leading separator is a component of
// its own, so an absolute path never equals a relative one. Registries move
// between Windows and other systems, hence both separators on every system.
std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> components;
  const auto is_separator = [](char c) { return c == '/' || c == '\\'; };
  if (!path.empty() && is_separator(path.front())) components.push_back("/");
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && !(part == "." && !components.empty())) components.push_back(part);
    start = end + 1;
  }
  return components;
}

}  // namespace

bool same_link_path(std::string_view a, std::string_view b) {
  return path_components(a) == path_components(b);
}

bool link_path_in_use(std::span<const LinkRegistryRecord> records,
                      std::optional<std::string_view> own_link_id,
                      const std::filesystem::path& source_path) {
  for (const LinkRegistryRecord& record : records) {
    if (own_link_id && record.id == *own_link_id) continue;
    if (same_link_path(record.source_path.native(), source_path.native())) return true;
  }
  return false;
}

bool link_element_matches(std::string_view query, std::int64_t element_id,
                          const LinkElementTexts& texts) {
  if (query.empty()) return true;
  if (fmt::to_string(element_id).find(query) != std::string::npos) return true;
  const auto it = texts.find(element_id);
  if (it == texts.end()) return false;
  return upper_contains(it->second.first, query) || upper_contains(it->second.second, query);
}

}  // namespace dorvek
