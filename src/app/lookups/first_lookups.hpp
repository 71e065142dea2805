#pragma once

// First-hit lookups: the first known element of an id list, the first map
// entry under a text prefix, and the first probe result of the plan tools
// over items that are not excluded.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "quelmar/base/check.hpp"
#include "src/model/model.hpp"

namespace dorvek {

// The first id present in the model's elements or, failing those, its extra
// elements; none when no id is known.
std::optional<std::int64_t> first_known_element_id(std::span<const std::int64_t> ids,
                                                   const Model& model);
// The same, giving the element found.
const Element* first_known_element(std::span<const std::int64_t> ids, const Model& model);

// The value of the first key (in key order) that starts with `prefix`.
template <class Value>
const Value* first_entry_by_prefix(const std::map<std::string, Value>& map,
                                   std::string_view prefix) {
  // Keys that start with the prefix sort together from the prefix on, so the
  // first one in key order is the first key not below the prefix.
  const auto it = map.lower_bound(std::string(prefix));
  if (it == map.end() || !it->first.starts_with(prefix)) return nullptr;
  return &it->second;
}

// For each index in order: the item (and its entry of the parallel list)
// unless the item's id is excluded; the first result `probe(item, entry)`
// gives. An index outside either list breaks the caller's invariant.
template <class Item, class Probe>
auto first_probe_result(std::span<const std::uint32_t> indexes, std::span<const Item> items,
                        std::span<const double> entries,
                        const std::unordered_set<std::int64_t>& excluded, Probe&& probe)
    -> decltype(probe(items[0], entries[0])) {
  for (const std::uint32_t index : indexes) {
    QUELMAR_CHECK(index < items.size() && index < entries.size(),
                  "probe index outside the plan item lists");
    const Item& item = items[index];
    if (excluded.contains(static_cast<std::int64_t>(item.id))) continue;
    if (auto result = probe(item, entries[index])) return result;
  }
  return {};
}

}  // namespace dorvek
