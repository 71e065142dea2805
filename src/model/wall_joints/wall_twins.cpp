#include "src/model/wall_joints/wall_twins.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

namespace dorvek {
namespace {

// Up to this many walls are compared pair by pair before anything is
// allocated: a join group, mostly, and nearly always without twins.
constexpr std::size_t kComparedPairwise = 64;
// From this many walls on, their keys are made and sorted on the pool.
constexpr std::size_t kSortedOnThePool = 50'000;

using Key = std::array<std::uint64_t, 7>;

// The members that tell most walls apart, as bits: an order for any values
// (a not-a-number included), equal wherever the walls are alike.
Key key_of(const JoinedWall& w) {
  return {std::bit_cast<std::uint64_t>(w.start[0]),      std::bit_cast<std::uint64_t>(w.start[1]),
          std::bit_cast<std::uint64_t>(w.end[0]),        std::bit_cast<std::uint64_t>(w.end[1]),
          std::bit_cast<std::uint64_t>(w.base),          std::bit_cast<std::uint64_t>(w.top),
          std::bit_cast<std::uint64_t>(w.half_thickness)};
}

// A wall that can stand for its twins: finite and standing, so that it
// meets itself as it meets them (its ends on its own axis, its height
// overlapping its own).
bool can_stand_for_twins(const JoinedWall& w) {
  return std::isfinite(w.start[0]) && std::isfinite(w.start[1]) && std::isfinite(w.end[0]) &&
         std::isfinite(w.end[1]) && std::isfinite(w.base) && std::isfinite(w.top) &&
         std::isfinite(w.length) && std::isfinite(w.dir[0]) && std::isfinite(w.dir[1]) &&
         w.top > w.base;
}

// The runs of one key starting in order[from, to): each wall is matched
// against the firsts of its run before it (a run nearly always holds one
// set of twins).
void match_runs(std::span<const JoinedWall> walls, std::span<const Key> keys,
                std::span<const std::uint32_t> order, std::size_t from, std::size_t to,
                std::vector<std::uint32_t>& first) {
  std::vector<std::uint32_t> firsts;
  for (std::size_t at = from; at < to;) {
    std::size_t end = at + 1;
    while (end < order.size() && keys[order[end]] == keys[order[at]]) ++end;
    firsts.clear();
    for (std::size_t i = at; i < end; ++i) {
      const std::uint32_t k = order[i];
      if (!can_stand_for_twins(walls[k])) continue;
      const auto alike = std::find_if(firsts.begin(), firsts.end(), [&](std::uint32_t f) {
        return walls_alike(walls[f], walls[k]);
      });
      if (alike == firsts.end())
        firsts.push_back(k);
      else
        first[k] = *alike;
    }
    at = end;
  }
}

WallTwins twins_of_sorted(std::span<const JoinedWall> walls, std::span<const Key> keys,
                          std::span<const std::uint32_t> order) {
  WallTwins out;
  out.first.resize(walls.size());
  for (std::uint32_t k = 0; k < walls.size(); ++k) out.first[k] = k;
  if (order.size() < kSortedOnThePool) {
    match_runs(walls, keys, order, 0, order.size(), out.first);
  } else {
    // Runs share nothing: the order is cut where a run starts, and each
    // piece's runs are matched on the pool (each wall is in one run).
    constexpr std::size_t kPieces = 64;
    std::vector<std::size_t> starts;
    for (std::size_t p = 0; p <= kPieces; ++p) {
      std::size_t at = p == kPieces ? order.size() : order.size() * p / kPieces;
      while (at > 0 && at < order.size() && keys[order[at]] == keys[order[at - 1]]) ++at;
      if (starts.empty() || at > starts.back()) starts.push_back(at);
    }
    tbb::parallel_for(std::size_t{0}, starts.size() - 1, [&](std::size_t p) {
      match_runs(walls, keys, order, starts[p], starts[p + 1], out.first);
    });
  }
  for (std::uint32_t k = 0; k < walls.size(); ++k)
    if (out.first[k] == k) out.distinct.push_back(k);
  return out;
}

}  // namespace

bool walls_alike(const JoinedWall& a, const JoinedWall& b) {
  // Every member of the record but the id: a member added to it belongs here.
  return a.start == b.start && a.end == b.end && a.base == b.base && a.top == b.top &&
         a.dir == b.dir && a.length == b.length && a.half_thickness == b.half_thickness &&
         a.material == b.material && a.corners == b.corners && a.end_cut == b.end_cut &&
         a.end_straight == b.end_straight && a.side_gaps == b.side_gaps &&
         a.crossings == b.crossings && a.cut_openings == b.cut_openings &&
         a.blocking_openings == b.blocking_openings && a.plan_outline == b.plan_outline &&
         a.mesh_edge_intervals == b.mesh_edge_intervals;
}

std::optional<WallTwins> find_wall_twins(std::span<const JoinedWall> walls) {
  if (walls.size() < 2) return std::nullopt;
  // Each wall's key made once, not once per comparison.
  if (walls.size() <= kComparedPairwise) {
    std::array<Key, kComparedPairwise> small;
    for (std::size_t k = 0; k < walls.size(); ++k) small[k] = key_of(walls[k]);
    bool any = false;
    for (std::size_t a = 0; a < walls.size() && !any; ++a)
      for (std::size_t b = a + 1; b < walls.size() && !any; ++b)
        any = small[a] == small[b] && can_stand_for_twins(walls[a]) &&
              walls_alike(walls[a], walls[b]);
    if (!any) return std::nullopt;
  }
  std::vector<Key> keys(walls.size());
  std::vector<std::uint32_t> order(walls.size());
  const auto fill = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      keys[k] = key_of(walls[k]);
      order[k] = static_cast<std::uint32_t>(k);
    }
  };
  // By key, then by index: each set's first comes first in its run. The
  // order is total, so the sort gives one result however it is split; the
  // walls of a whole large project (a plan's joins) are sorted on the pool.
  const auto before = [&](std::uint32_t a, std::uint32_t b) {
    return keys[a] != keys[b] ? keys[a] < keys[b] : a < b;
  };
  if (walls.size() < kSortedOnThePool) {
    fill(0, walls.size());
    std::sort(order.begin(), order.end(), before);
  } else {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, walls.size(), 4096),
                      [&](const auto& r) { fill(r.begin(), r.end()); });
    tbb::parallel_sort(order.begin(), order.end(), before);
  }
  WallTwins twins = twins_of_sorted(walls, keys, order);
  if (twins.distinct.size() == walls.size()) return std::nullopt;
  return twins;
}

}  // namespace dorvek
