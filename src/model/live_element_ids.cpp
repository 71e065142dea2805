#include "src/model/live_element_ids.hpp"

#include "quelmar/element_index/element_id_set.hpp"

namespace dorvek {

std::unordered_set<std::uint64_t> live_element_ids(const quelmar::ElementIdSet& ids) {
  std::unordered_set<std::uint64_t> live;
  live.reserve(ids.size());
  for (const std::int64_t id : ids.ordered) live.insert(static_cast<std::uint64_t>(id));
  return live;
}

}  // namespace dorvek
