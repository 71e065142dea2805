#pragma once

// Lookups over the linked-model registry and a link's element texts.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace dorvek {

// What the lookups need of one linked-model registry record.
struct LinkRegistryRecord {
  std::string id;                     // the stable link id
  std::filesystem::path source_path;  // the linked Revit file
};

// Two texts per linked element (its name and its category text), by element id.
using LinkElementTexts = std::map<std::int64_t, std::pair<std::string, std::string>>;

// Whether two paths name the same file as the link list sees it: compared
// component by component, either separator, repeated separators and "."
// components after the first making no difference; every other byte counts,
// letter case included.
bool same_link_path(std::string_view a, std::string_view b);

// Whether another record than `own_link_id` (compared byte for byte) already
// links `source_path`, paths compared component by component. A new link has
// no id of its own and leaves no record out.
bool link_path_in_use(std::span<const LinkRegistryRecord> records,
                      std::optional<std::string_view> own_link_id,
                      const std::filesystem::path& source_path);

// Whether the linked element matches the listing filter: an empty query, the
// id's decimal text containing it, or one of the element's texts containing
// it once ASCII-upper-cased. The caller passes the query upper-cased.
bool link_element_matches(std::string_view query, std::int64_t element_id,
                          const LinkElementTexts& texts);

}  // namespace dorvek
