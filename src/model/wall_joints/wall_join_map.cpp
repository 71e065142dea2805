#include "src/model/wall_joints/wall_join_map.hpp"

#include <algorithm>
#include <optional>

#include <tbb/parallel_for.h>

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
  const std::vector<std::vector<JoinedWall>> groups = group_joined_walls(std::move(walls));
  // Groups share nothing: each is joined on its own, on the pool.
  std::vector<std::vector<JoinedWall>> changed(groups.size());
  tbb::parallel_for(std::size_t{0}, groups.size(), [&](std::size_t g) {
    const std::vector<JoinedWall>& group = groups[g];
    if (group.size() < 2) return;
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
        changed[g].push_back(std::move(w));
      }
    }
  });
  WallJoinMap map;
  std::size_t total = 0;
  for (const auto& list : changed) total += list.size();
  map.reserve(total);
  for (auto& list : changed)
    for (JoinedWall& w : list) {
      const ElementId id = w.id;
      map.insert_or_assign(id, std::move(w));
    }
  return map;
}

WallJoinMap compute_wall_join_map(const Model& model, const std::unordered_set<ElementId>& hidden,
                                  const WallSectionRange& range) {
  std::vector<const Element*> reaching;
  for (const auto& [id, element] : model.elements)
    if ((hidden.empty() || !hidden.contains(id)) && reaches_section(element, range))
      reaching.push_back(&element);
  return wall_join_map_of(model, reaching, range);
}

WallJoinMap wall_join_map_of(const Model& model, std::span<const Element* const> reaching,
                             const WallSectionRange& range) {
  std::vector<const Element*> candidates;
  for (const Element* element : reaching)
    if (element->wall_line || model.wall_bases.contains(element->id)) candidates.push_back(element);
  std::vector<std::optional<JoinedWall>> records(candidates.size());
  tbb::parallel_for(std::size_t{0}, candidates.size(), [&](std::size_t k) {
    records[k] = join_wall_from_element(model, std::pair{range.low, range.high}, *candidates[k]);
  });
  std::vector<JoinedWall> walls;
  walls.reserve(records.size());
  for (auto& r : records)
    if (r) walls.push_back(std::move(*r));
  return join_wall_records(std::move(walls), range.high);
}

}  // namespace dorvek
