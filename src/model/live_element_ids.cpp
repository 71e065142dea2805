#include "src/model/live_element_ids.hpp"

#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"

namespace dorvek {

std::unordered_set<std::uint64_t> live_element_ids(const quelmar::ElementIdSet& ids) {
  std::unordered_set<std::uint64_t> live;
  live.reserve(ids.size());
  for (const std::int64_t id : ids.ordered) live.insert(static_cast<std::uint64_t>(id));
  return live;
}

quelmar::RvtResult<std::shared_ptr<const LiveElementIds>> live_element_ids(
    const quelmar::RvtFile& file) {
  // Made in place: the set held by value in a result is what the
  // compiler's free-of-a-non-heap-object check misreads.
  return file.cached_shared<LiveElementIds>(
      [&file]() -> quelmar::RvtResult<std::shared_ptr<const LiveElementIds>> {
        const auto ids = quelmar::element_id_set(file);
        if (!ids) return quelmar::fail(ids.error());
        auto live = std::make_shared<LiveElementIds>();
        live->ids = live_element_ids(**ids);
        return live;
      });
}

}  // namespace dorvek
