#include "src/model/wall_joints/wall_join_map.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>

#include <tbb/blocked_range.h>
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

WallJoinMap::WallJoinMap(JoinedWallBlock records, std::vector<std::uint32_t> held)
    : records_(std::move(records)), held_(std::move(held)) {
  const auto by_id = [&](std::uint32_t a, std::uint32_t b) {
    return records_[a].id < records_[b].id;
  };
  // Records come in the model's order, which is already by id.
  if (!std::is_sorted(held_.begin(), held_.end(), by_id))
    std::stable_sort(held_.begin(), held_.end(), by_id);
  // An id given twice keeps its later record, as a map assigned in order would.
  std::size_t kept = 0;
  for (std::size_t k = 0; k < held_.size(); ++k)
    if (k + 1 == held_.size() || records_[held_[k + 1]].id != records_[held_[k]].id)
      held_[kept++] = held_[k];
  held_.resize(kept);
}

WallJoinMap::const_iterator WallJoinMap::find(ElementId id) const {
  const auto at =
      std::lower_bound(held_.begin(), held_.end(), id,
                       [&](std::uint32_t k, ElementId v) { return records_[k].id < v; });
  if (at == held_.end() || records_[*at].id != id) return end();
  return {this, std::size_t(at - held_.begin())};
}

const JoinedWall& WallJoinMap::at(ElementId id) const {
  const auto found = find(id);
  if (found == end()) std::abort();
  return found->second;
}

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
  std::vector<std::uint32_t> standing_at;  // the index of each standing wall
};

// Groups of up to this many walls never reach the pool while they are
// joined, so a thread's scratch serves them without being reentered.
constexpr std::size_t kSmallGroup = 64;

// Joins a group, leaving each wall a join changed in its own record, marked
// in `changed`. A wall is last joined at its own clipped top: no higher
// height stands it (the tops are clipped to `high`), so its record is free
// to take the result.
void join_group(std::span<JoinedWall> walls, std::span<const std::uint32_t> group, double high,
                GroupScratch& scratch, std::vector<char>& changed) {
  std::vector<double>& tops = scratch.tops;
  tops.clear();
  for (const std::uint32_t w : group) tops.push_back(std::min(walls[w].top, high));
  std::sort(tops.begin(), tops.end());
  tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
  std::vector<JoinedWall>& standing = scratch.standing;
  std::vector<std::uint32_t>& standing_at = scratch.standing_at;
  for (double h : tops) {
    // The walls standing at h, in group order.
    standing_at.clear();
    for (const std::uint32_t w : group)
      if (walls[w].base < h && h <= walls[w].top) {
        if (standing_at.size() == standing.size())
          standing.push_back(walls[w]);
        else
          standing[standing_at.size()] = walls[w];
        standing_at.push_back(w);
      }
    standing.resize(standing_at.size());
    resolve_wall_joins(standing);
    for (std::size_t i = 0; i < standing.size(); ++i) {
      JoinedWall& w = standing[i];
      if (std::min(w.top, high) != h || !changed_by_join(w)) continue;
      w.plan_outline = wall_plan_outline(w);
      walls[standing_at[i]] = std::move(w);
      changed[standing_at[i]] = 1;
    }
  }
}

// The walls joined in their own records.
WallJoinMap join_records(JoinedWallBlock records, double high) {
  const std::span<JoinedWall> walls = records.records();
  const WallGroups groups = connected_wall_groups(walls);
  // Groups share nothing: each is joined on its own, on the pool, into its
  // walls' own records.
  std::vector<char> changed(walls.size(), 0);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, groups.size()), [&](const auto& r) {
    for (std::size_t g = r.begin(); g != r.end(); ++g) {
      const std::span<const std::uint32_t> group = groups.group(g);
      if (group.size() < 2) continue;
      if (group.size() <= kSmallGroup) {
        thread_local GroupScratch scratch;
        join_group(walls, group, high, scratch, changed);
      } else {
        GroupScratch scratch;
        join_group(walls, group, high, scratch, changed);
      }
    }
  });
  // The changed records, in input order whatever the threads did; the
  // others stay as they were, unseen.
  std::vector<std::uint32_t> joined;
  for (std::size_t k = 0; k < walls.size(); ++k)
    if (changed[k]) joined.push_back(static_cast<std::uint32_t>(k));
  return WallJoinMap(std::move(records), std::move(joined));
}

}  // namespace

WallJoinMap join_wall_records(std::vector<JoinedWall> walls, double high) {
  return join_records(JoinedWallBlock(std::move(walls)), high);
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
  std::vector<char> joinable(candidates.size(), 0);
  JoinedWallBlock walls(candidates.size(), [&](std::size_t k) {
    auto record = join_wall_from_element(model, std::pair{range.low, range.high}, *candidates[k]);
    if (!record) return JoinedWall{};
    joinable[k] = 1;
    return std::move(*record);
  });
  std::size_t kept = 0;
  for (std::size_t k = 0; k < walls.size(); ++k)
    if (joinable[k]) {
      if (kept != k) walls[kept] = std::move(walls[k]);
      ++kept;
    }
  walls.shrink(kept);
  return join_records(std::move(walls), range.high);
}

}  // namespace dorvek
