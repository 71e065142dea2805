#include "src/model/wall_joints/wall_join_map.hpp"

#include <algorithm>
#include <optional>
#include <span>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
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

namespace {

// What joining one group needs beside its walls. A thread keeps one for the
// many small groups it joins, so that they allocate little more than the
// records of the walls a join changed.
struct GroupScratch {
  std::vector<double> tops;
  std::vector<JoinedWall> standing;
};

// Groups of up to this many walls never reach the pool while they are
// joined, so a thread's scratch serves them without being reentered.
constexpr std::size_t kSmallGroup = 64;

void join_group(const std::vector<JoinedWall>& walls, std::span<const std::uint32_t> group,
                double high, GroupScratch& scratch, std::vector<JoinedWall>& changed) {
  std::vector<double>& tops = scratch.tops;
  tops.clear();
  for (const std::uint32_t w : group) tops.push_back(std::min(walls[w].top, high));
  std::sort(tops.begin(), tops.end());
  tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
  std::vector<JoinedWall>& standing = scratch.standing;
  for (double h : tops) {
    // The walls standing at h, in group order.
    std::size_t n = 0;
    for (const std::uint32_t w : group)
      if (walls[w].base < h && h <= walls[w].top) {
        if (n == standing.size())
          standing.push_back(walls[w]);
        else
          standing[n] = walls[w];
        ++n;
      }
    standing.resize(n);
    resolve_wall_joins(standing);
    for (JoinedWall& w : standing) {
      if (std::min(w.top, high) != h || !changed_by_join(w)) continue;
      w.plan_outline = wall_plan_outline(w);
      changed.push_back(std::move(w));
    }
  }
}

}  // namespace

WallJoinMap join_wall_records(std::vector<JoinedWall> walls, double high) {
  const WallGroups groups = connected_wall_groups(walls);
  // Groups share nothing: each is joined on its own, on the pool, into the
  // list of the thread that joins it.
  tbb::enumerable_thread_specific<std::vector<JoinedWall>> changed;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, groups.size()), [&](const auto& r) {
    std::vector<JoinedWall>& mine = changed.local();
    for (std::size_t g = r.begin(); g != r.end(); ++g) {
      const std::span<const std::uint32_t> group = groups.group(g);
      if (group.size() < 2) continue;
      if (group.size() <= kSmallGroup) {
        thread_local GroupScratch scratch;
        join_group(walls, group, high, scratch, mine);
      } else {
        GroupScratch scratch;
        join_group(walls, group, high, scratch, mine);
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
  // Records are made in place and the walls that give none closed up
  // after, so that no record is moved out of a list of optional ones.
  std::vector<JoinedWall> walls(candidates.size());
  std::vector<char> joinable(candidates.size(), 0);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, candidates.size(), 256), [&](const auto& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k)
      if (auto record =
              join_wall_from_element(model, std::pair{range.low, range.high}, *candidates[k])) {
        walls[k] = std::move(*record);
        joinable[k] = 1;
      }
  });
  std::size_t kept = 0;
  for (std::size_t k = 0; k < walls.size(); ++k)
    if (joinable[k]) {
      if (kept != k) walls[kept] = std::move(walls[k]);
      ++kept;
    }
  walls.resize(kept);
  return join_wall_records(std::move(walls), range.high);
}

}  // namespace dorvek
