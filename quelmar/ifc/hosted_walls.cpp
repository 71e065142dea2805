#include "quelmar/ifc/hosted_walls.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>
#include <oneapi/tbb/parallel_for.h>

#include "quelmar/base/ascending_lookup.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/held_type_facts.hpp"
#include "quelmar/ifc/element_boxes.hpp"
#include "quelmar/ifc/ifc_class_text.hpp"
#include "quelmar/ifc/walls_on_line.hpp"

namespace quelmar {

namespace {

std::int64_t category_of(const ModelGeometry& geometry, std::int64_t id) {
  const auto at = geometry.element_categories.find(id);
  return at == geometry.element_categories.end() ? 0 : at->second;
}

// What `take` finds in each element's facts (in their order), found on the
// pool block by block and put together in that order. Both walks below look
// a few maps up for each element: one element after another they kept seven
// threads idle for a fifth of a second on a project of 330,000 elements.
template <class Found, class Take>
std::vector<Found> gather_from_facts(const WallPlacementFacts& facts, const Take& take) {
  constexpr std::size_t kBlock = 1024;
  std::vector<std::vector<Found>> by_block((facts.size() + kBlock - 1) / kBlock);
  tbb::parallel_for(std::size_t{0}, by_block.size(), [&](std::size_t block) {
    const std::size_t end = std::min(facts.size(), (block + 1) * kBlock);
    for (std::size_t i = block * kBlock; i < end; ++i) take(facts[i], by_block[block]);
  });
  std::vector<Found> found;
  for (std::vector<Found>& block : by_block)
    found.insert(found.end(), std::make_move_iterator(block.begin()),
                 std::make_move_iterator(block.end()));
  return found;
}

}  // namespace

WallPlacementFacts wall_placement_facts(const ModelGeometry& geometry) {
  return wall_placement_facts(geometry, element_info_list(geometry));
}

namespace {

// `category_table` is the geometry's element categories, as its map or its
// list.
template <class CategoryTable>
WallPlacementFacts wall_facts_with(const ModelGeometry& geometry, const ElementInfoList& infos,
                                   const CategoryTable& category_table) {
  const auto wanted_category = [](std::int64_t category) {
    return category == kWallsCategoryId || category == kStackedWallsCategoryId ||
           category == kCurtainPanelsCategoryId || category == kCurtainMullionsCategoryId;
  };
  // The facts in the order `for_each_info` visits them: the element
  // records' in id order, each held type's after those of lower or the
  // same id. The element records' are read on the pool in slices of the
  // list (one walk after another kept seven threads idle for a twentieth of
  // a second on a large project), the categories stepped along by each
  // slice, where a search down their tree for every element (by each
  // placement) was a cache miss at nearly every level.
  constexpr std::size_t kSlice = 4096;
  const std::size_t slices = (infos.size() + kSlice - 1) / kSlice;
  std::vector<WallPlacementFacts> by_slice(slices);
  tbb::parallel_for(std::size_t{0}, slices, [&](std::size_t s) {
    AscendingLookup categories(category_table);
    const std::size_t end = std::min(infos.size(), (s + 1) * kSlice);
    for (std::size_t i = s * kSlice; i < end; ++i) {
      const auto& [id, info] = infos[i];
      const std::int64_t* category = categories.find(id);
      if (category != nullptr && wanted_category(*category))
        by_slice[s].push_back({id, info, *category});
    }
  });
  // Made as long as it gets at once: grown by doubling, on a project of
  // many walls and curtain panels its copies were tens of megabytes of
  // fresh memory, each megabyte cleared by the kernel first.
  std::size_t total = 0;
  for (const WallPlacementFacts& slice : by_slice) total += slice.size();
  WallPlacementFacts records;
  records.reserve(total);
  for (const WallPlacementFacts& slice : by_slice)
    records.insert(records.end(), slice.begin(), slice.end());
  if (!geometry.held_types) return records;
  // A type stands in no wall, nor is it one: a held record of another
  // category (a type, a view, a family) is not read for either placement.
  std::vector<std::int64_t> held;
  for (const std::int64_t id : geometry.held_types->ids())
    if (const auto category = geometry.element_categories.find(id);
        category != geometry.element_categories.end() && wanted_category(category->second) &&
        !geometry.types.contains(id))
      held.push_back(id);
  // The wanted held types, read together: each stream once for all.
  geometry.held_types->read(held);
  WallPlacementFacts held_facts;
  for (const std::int64_t id : held)
    if (const ElementInfo* info = find_info(geometry, id))
      held_facts.push_back({id, info, geometry.element_categories.at(id)});
  if (held_facts.empty()) return records;
  WallPlacementFacts facts;
  facts.reserve(records.size() + held_facts.size());
  std::ranges::merge(records, held_facts, std::back_inserter(facts), {}, &WallPlacementFact::id,
                     &WallPlacementFact::id);
  return facts;
}

}  // namespace

WallPlacementFacts wall_placement_facts(const ModelGeometry& geometry,
                                        const ElementInfoList& infos) {
  return wall_facts_with(geometry, infos, geometry.element_categories);
}

WallPlacementFacts wall_placement_facts(const ModelGeometry& geometry, const ElementInfoList& infos,
                                        const ElementCategoryList& categories) {
  return wall_facts_with(geometry, infos, categories);
}

std::uint64_t place_hosted_walls(const ModelGeometry& geometry,
                                 std::vector<BuildingElement>& elements, OrderedIdSet& seen) {
  return place_hosted_walls(geometry, wall_placement_facts(geometry), element_mesh_boxes(geometry),
                            elements, seen);
}

std::uint64_t place_hosted_walls(const ModelGeometry& geometry, const WallPlacementFacts& facts,
                                 std::span<const std::pair<std::int64_t, BoundingBox>> mesh_boxes,
                                 std::vector<BuildingElement>& elements, OrderedIdSet& seen) {
  const auto category_of = [&](std::int64_t id) { return quelmar::category_of(geometry, id); };
  const auto is_candidate = [&](std::int64_t id) {
    return category_of(id) == kWallsCategoryId && !became_element(id, seen, mesh_boxes) &&
           !geometry.types.contains(id) && !geometry.instances.contains(id);
  };
  // Panel or mullion -> the wall it stands in.
  const auto panel_or_mullion = [](std::int64_t category) {
    return category == kCurtainPanelsCategoryId || category == kCurtainMullionsCategoryId;
  };
  using HostPair = std::pair<std::int64_t, std::int64_t>;
  const std::vector<HostPair> hosts = gather_from_facts<HostPair>(
      facts, [&](const WallPlacementFact& fact, std::vector<HostPair>& found) {
        if (!panel_or_mullion(fact.category)) return;
        for (const auto& [field, target] : fact.info->refs)
          if (field == "m_hostId") {
            if (is_candidate(target)) found.emplace_back(fact.id, target);
            break;
          }
      });
  std::unordered_map<std::int64_t, std::int64_t> host_of(hosts.begin(), hosts.end());
  if (host_of.empty()) return 0;
  std::map<std::int64_t, BoundingBox> walls;  // ascending by id: a stable order
  for (const auto& [id, box] : mesh_boxes) {
    const auto host = host_of.find(id);
    if (host == host_of.end()) continue;
    const BoundingBox b{std::min(box.x0, box.x1), std::min(box.y0, box.y1),
                        std::min(box.z0, box.z1), std::max(box.x0, box.x1),
                        std::max(box.y0, box.y1), std::max(box.z0, box.z1)};
    const auto [at, fresh] = walls.emplace(host->second, b);
    if (fresh) continue;
    BoundingBox& u = at->second;
    u = {std::min(u.x0, b.x0), std::min(u.y0, b.y0), std::min(u.z0, b.z0),
         std::max(u.x1, b.x1), std::max(u.y1, b.y1), std::max(u.z1, b.z1)};
  }
  for (const auto& [id, box] : walls) {
    (void)seen.insert(id);
    BuildingElement e;
    // Typed by its category later, as every element.
    e.ifc_type = proxy_class_text();
    e.name = fmt::format("Element-{}", id);
    e.type_guid = std::to_string(id);
    place_on_box(e, box);
    elements.push_back(std::move(e));
  }
  return walls.size();
}

std::uint64_t place_stacked_walls(const ModelGeometry& geometry,
                                  std::vector<BuildingElement>& elements, OrderedIdSet& seen) {
  return place_stacked_walls(geometry, wall_placement_facts(geometry), element_mesh_boxes(geometry),
                             elements, seen);
}

std::uint64_t place_stacked_walls(const ModelGeometry& geometry, const WallPlacementFacts& facts,
                                  std::span<const std::pair<std::int64_t, BoundingBox>> mesh_boxes,
                                  std::vector<BuildingElement>& elements, OrderedIdSet& seen) {
  using Line = std::pair<std::int64_t, WallAxis>;
  const auto with_axis = [&](const WallPlacementFact& fact) {
    return fact.info->wall_axis && !geometry.types.contains(fact.id);
  };
  const std::vector<Line> stacked =
      gather_from_facts<Line>(facts, [&](const WallPlacementFact& fact, std::vector<Line>& out) {
        if (fact.category == kStackedWallsCategoryId && with_axis(fact) &&
            !became_element(fact.id, seen, mesh_boxes) && !geometry.instances.contains(fact.id))
          out.emplace_back(fact.id, *fact.info->wall_axis);
      });
  // The member walls are looked for only when a stacked wall wants them:
  // most projects have none, while nearly every wall with a mesh is a
  // member, and gathered all the same they were a tenth of a second of the
  // open of a project of 260,000 walls on eight threads.
  if (stacked.empty()) return 0;
  std::vector<std::int64_t> members;
  std::vector<WallAxis> member_axes;  // as `members`
  for (const auto& [id, axis] :
       gather_from_facts<Line>(facts, [&](const WallPlacementFact&fact, std::vector<Line>&out) {
         if (fact.category == kWallsCategoryId && with_axis(fact) &&
             geometry.instances.contains(fact.id))
           out.emplace_back(fact.id, *fact.info->wall_axis);
       })) {
    members.push_back(id);
    member_axes.push_back(axis);
  }
  // Each stacked wall's members are searched among the member walls near
  // its line, and its box taken along its line, on the pool (each reads
  // the geometry alone); the walls are then placed in their order.
  const WallsOnLine on_lines(member_axes, stacked.size());
  std::vector<std::optional<OrientedBox>> boxes(stacked.size());
  tbb::parallel_for(std::size_t{0}, stacked.size(), [&](std::size_t k) {
    const WallAxis& line = stacked[k].second;
    std::vector<std::int64_t> on_line;
    for (const std::size_t member : on_lines.on(line)) on_line.push_back(members[member]);
    if (!on_line.empty()) boxes[k] = elements_mesh_box_along(geometry, on_line, line[0], line[1]);
  });
  std::uint64_t placed = 0;
  for (std::size_t k = 0; k < stacked.size(); ++k) {
    const std::int64_t id = stacked[k].first;
    const std::optional<OrientedBox>& box = boxes[k];
    if (!box) continue;
    (void)seen.insert(id);
    BuildingElement e;
    // Typed by its category later, as every element.
    e.ifc_type = proxy_class_text();
    e.name = fmt::format("Element-{}", id);
    e.type_guid = std::to_string(id);
    e.location_feet = box->location_feet;
    e.rotation_radians = box->rotation_radians;
    e.extrusion = Extrusion{box->width_feet, box->depth_feet, box->height_feet, std::nullopt};
    elements.push_back(std::move(e));
    ++placed;
  }
  return placed;
}

}  // namespace quelmar
