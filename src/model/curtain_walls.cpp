#include "src/model/curtain_walls.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <oneapi/tbb/parallel_for.h>

#include "quelmar/base/ascending_lookup.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"

namespace dorvek {
namespace {

bool is_curtain_member(std::int64_t category) {
  return category == kCurtainPanelsCategory || category == kCurtainMullionsCategory;
}

bool is_curtain_member_category(const quelmar::ModelGeometry& catalog, std::int64_t id) {
  const auto category = catalog.element_categories.find(id);
  return category != catalog.element_categories.end() && is_curtain_member(category->second);
}

bool is_wall(const quelmar::ModelGeometry& catalog, std::int64_t id) {
  if (const auto category = catalog.element_categories.find(id);
      category != catalog.element_categories.end())
    return category->second == quelmar::kWallsCategoryId;
  const auto cls = catalog.classes.find(id);
  return cls != catalog.classes.end() && (cls->second == "SWall" || cls->second == "VWall");
}

// Whether `id` can host panels and mullions: a panel hosted by another
// member would make a member its own curtain wall, so only a wall that is
// no member hosts.
bool hosts_members(const quelmar::ModelGeometry& catalog, std::int64_t id) {
  return !is_curtain_member_category(catalog, id) && is_wall(catalog, id);
}

// The host the member `id` names in its facts (`info`, perhaps none), when
// `can_host` says of it that it hosts members; none for a member hosted by
// itself.
template <class CanHost>
std::optional<std::int64_t> named_host(std::int64_t id, const quelmar::ElementInfo* info,
                                       CanHost&& can_host) {
  if (info == nullptr) return std::nullopt;
  for (const auto& [field, target] : info->refs) {
    if (field != "m_hostId") continue;
    if (target < 1 || target == id || !can_host(target)) return std::nullopt;
    return target;
  }
  return std::nullopt;
}

// The host a placed element names, when the element is a panel or mullion
// of a wall.
std::optional<std::int64_t> wall_host(const quelmar::ModelGeometry& catalog, std::int64_t id) {
  if (!is_curtain_member_category(catalog, id)) return std::nullopt;
  return named_host(id, quelmar::find_info(catalog, id),
                    [&](std::int64_t host) { return hosts_members(catalog, host); });
}

}  // namespace

CurtainWallMembers curtain_wall_members(const quelmar::ModelGeometry& catalog) {
  std::vector<std::int64_t> ids;
  ids.reserve(catalog.instances.size());
  for (const auto& [id, parts] : catalog.instances) ids.push_back(id);
  return curtain_wall_members(catalog, ids);
}

CurtainWallMembers curtain_wall_members(const quelmar::ModelGeometry& catalog,
                                        std::span<const std::int64_t> ids) {
  // Each placed element's host is a few look-ups, asked on the pool (a large
  // model places hundreds of thousands), in chunks that each keep their
  // members with the host they name; the lists are then made in the chunks'
  // order. Few placed elements are members: a host kept for every placed
  // element, cleared and then read again on this thread, kept the pool
  // waiting for a few thousandths of a second on a large project.
  constexpr std::size_t kChunk = 2048;
  std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> found((ids.size() + kChunk - 1) /
                                                                        kChunk);
  tbb::parallel_for(std::size_t{0}, found.size(), [&](std::size_t chunk) {
    const std::size_t begin = chunk * kChunk;
    const std::size_t count = std::min(ids.size(), begin + kChunk) - begin;
    // Most are told apart by their category, looked up a few steps on from
    // the last one's: in a few lanes of the chunk walked side by side, each
    // with a lookup of its own, as the element build looks up its facts.
    // Along one tree each step waits on the node before it, while the
    // lanes' steps do not wait on one another: walked alone, the categories
    // of every placed element were a wait on the memory at nearly every one.
    constexpr std::size_t kLanes = 4;
    const std::size_t per_lane = (count + kLanes - 1) / kLanes;
    using CategoryLookup = quelmar::AscendingLookup<decltype(catalog.element_categories)>;
    std::array<std::optional<CategoryLookup>, kLanes> lanes;
    for (auto& lane : lanes) lane.emplace(catalog.element_categories);
    std::vector<const std::int64_t*> categories(count);
    for (std::size_t k = 0; k < per_lane; ++k)
      for (std::size_t lane = 0; lane < kLanes; ++lane)
        if (const std::size_t at = lane * per_lane + k; at < count)
          categories[at] = lanes[lane]->find(ids[begin + at]);
    // A member's facts are looked up a few steps on from the last member's.
    // A wall's members mostly follow one another, so whether the host a
    // member names hosts members is kept for the next: searched for each,
    // the facts and the host's category and class were four searches down
    // the trees per member, most of the members' search on a project of
    // many curtain walls.
    quelmar::AscendingLookup infos(catalog.infos);
    std::optional<std::pair<std::int64_t, bool>> last_host;
    const auto can_host = [&](std::int64_t host) {
      if (!last_host || last_host->first != host)
        last_host.emplace(host, hosts_members(catalog, host));
      return last_host->second;
    };
    for (std::size_t at = 0; at < count; ++at) {
      if (categories[at] == nullptr || !is_curtain_member(*categories[at])) continue;
      const std::int64_t id = ids[begin + at];
      // Not among the element records: perhaps a held type's (the records
      // are not searched again).
      const quelmar::ElementInfo* info = infos.find(id);
      if (info == nullptr) info = quelmar::find_held_info(catalog, id);
      if (const auto host = named_host(id, info, can_host)) found[chunk].emplace_back(id, *host);
    }
  });
  CurtainWallMembers out;
  // The placed elements come in ascending id order, so every member list is too.
  for (const auto& chunk : found)
    for (const auto& [member, host] : chunk) out[host].push_back(member);
  return out;
}

bool hosts_curtain_members(const quelmar::ModelGeometry& catalog, std::int64_t wall) {
  if (!is_wall(catalog, wall)) return false;
  for (const auto& [id, parts] : catalog.instances)
    if (wall_host(catalog, id) == wall) return true;
  return false;
}

std::optional<std::int64_t> curtain_wall_of_member(const quelmar::ModelGeometry& catalog,
                                                   std::int64_t element) {
  if (!catalog.instances.contains(element)) return std::nullopt;
  return wall_host(catalog, element);
}

}  // namespace dorvek
