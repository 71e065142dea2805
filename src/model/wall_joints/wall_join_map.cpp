#include "src/model/wall_joints/wall_join_map.hpp"

#include <algorithm>

#include "src/model/wall_joints/join_resolution.hpp"
#include "src/model/wall_joints/wall_outline.hpp"

namespace dorvek {
namespace {

constexpr double kCutAboveLevelFt = 3.9370078740157477;  // 1200 mm
constexpr double kDepthBelowLevelFt = 0.01;

bool changed_by_join(const JoinedWall& w) {
  if (w.end_cut[0] || w.end_cut[1]) return true;
  return std::any_of(w.side_gaps.begin(), w.side_gaps.end(),
                     [](const auto& gaps) { return !gaps.empty(); });
}

}  // namespace

WallSectionRange floor_plan_section(double elevation_ft) {
  return {elevation_ft - kDepthBelowLevelFt, elevation_ft + kCutAboveLevelFt};
}

bool reaches_section(const Element& element, const WallSectionRange& range) {
  return element.lo[2] <= range.high && element.hi[2] >= range.low;
}

WallJoinMap join_wall_records(std::vector<JoinedWall> walls, double high) {
  WallJoinMap map;
  for (const std::vector<JoinedWall>& group : group_joined_walls(walls)) {
    if (group.size() < 2) continue;
    std::vector<double> tops;
    tops.reserve(group.size());
    for (const JoinedWall& w : group) tops.push_back(std::min(w.top, high));
    std::sort(tops.begin(), tops.end());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    for (double h : tops) {
      std::vector<JoinedWall> standing = walls_at_height(group, h);
      resolve_wall_joins(standing);
      for (JoinedWall& w : standing) {
        if (std::min(w.top, high) != h || !changed_by_join(w)) continue;
        w.plan_outline = wall_plan_outline(w);
        const ElementId id = w.id;
        map.insert_or_assign(id, std::move(w));
      }
    }
  }
  return map;
}

WallJoinMap compute_wall_join_map(const Model& model, const std::unordered_set<ElementId>& hidden,
                                  const WallSectionRange& range) {
  std::vector<JoinedWall> walls;
  for (const auto& [id, element] : model.elements) {
    if ((!hidden.empty() && hidden.contains(id)) || !reaches_section(element, range)) continue;
    if (auto wall = join_wall_from_element(model, std::pair{range.low, range.high}, element))
      walls.push_back(std::move(*wall));
  }
  return join_wall_records(std::move(walls), range.high);
}

}  // namespace dorvek
