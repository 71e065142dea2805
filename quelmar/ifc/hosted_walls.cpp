#include "quelmar/ifc/hosted_walls.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "quelmar/ifc/element_boxes.hpp"

namespace quelmar {

std::uint64_t place_hosted_walls(const ModelGeometry& geometry,
                                 std::vector<BuildingElement>& elements, OrderedIdSet& seen) {
  const auto category_of = [&](std::int64_t id) -> std::int64_t {
    const auto at = geometry.element_categories.find(id);
    return at == geometry.element_categories.end() ? 0 : at->second;
  };
  const auto is_candidate = [&](std::int64_t id) {
    return category_of(id) == kWallsCategoryId && !seen.contains(id) &&
           !geometry.types.contains(id) && !geometry.instances.contains(id);
  };
  // Panel or mullion -> the wall it stands in.
  std::unordered_map<std::int64_t, std::int64_t> host_of;
  for (const auto& [id, info] : geometry.infos) {
    const std::int64_t category = category_of(id);
    if (category != kCurtainPanelsCategoryId && category != kCurtainMullionsCategoryId) continue;
    for (const auto& [field, target] : info.refs)
      if (field == "m_hostId") {
        if (is_candidate(target)) host_of.emplace(id, target);
        break;
      }
  }
  if (host_of.empty()) return 0;
  std::map<std::int64_t, BoundingBox> walls;  // ascending by id: a stable order
  for (const auto& [id, box] : element_mesh_boxes(geometry)) {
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
    e.ifc_type = "IFCBUILDINGELEMENTPROXY";  // typed by its category later, as every element
    e.name = fmt::format("Element-{}", id);
    e.type_guid = std::to_string(id);
    place_on_box(e, box);
    elements.push_back(std::move(e));
  }
  return walls.size();
}

}  // namespace quelmar
