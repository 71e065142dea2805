#include "src/app/lookups/link_lookups.hpp"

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

}  // namespace

bool link_path_in_use(std::span<const LinkRegistryRecord> records, std::string_view own_link_id,
                      const std::filesystem::path& source_path) {
  for (const LinkRegistryRecord& record : records) {
    if (record.id == own_link_id) continue;
    if (record.source_path.native() == source_path.native() || record.source_path == source_path) {
      return true;
    }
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
