/*
 * Tells whether a span on a wall face meets one of the face's gaps. Short gap lists are scanned
 * directly; for longer ones the gaps are merged once into sorted, disjoint runs, which are kept
 * per wall and face and updated as gaps are added.
 */
#include "src/model/wall_joints/face_gap_union.hpp"

#include <algorithm>
#include <iterator>

namespace dorvek {

// With runs [0, 2] and [5, 7], adding [2, 5] absorbs both and leaves [0, 7].
void FaceGapUnion::add(JoinInterval g) {
  double from = g[0], to = g[1];
  auto next = runs_.upper_bound(from);
  // Closed intervals that touch are one run.
  if (next != runs_.begin()) {
    const auto before = std::prev(next);
    if (before->second >= from) {
      from = before->first;
      to = std::max(to, before->second);
      next = runs_.erase(before);
    }
  }
  while (next != runs_.end() && next->first <= to) {
    to = std::max(to, next->second);
    next = runs_.erase(next);
  }
  runs_.emplace_hint(next, from, to);
}

// Runs are disjoint and sorted, so the last one starting below `hi + margin` also ends furthest;
// if it misses the span, all earlier ones do.
bool FaceGapUnion::meets(double lo, double hi, double margin) const {
  const auto after = runs_.lower_bound(hi + margin);
  if (after == runs_.begin()) return false;
  return std::prev(after)->second + margin > lo;
}

bool CrossedFaces::meets(const std::vector<JoinedWall>& walls, std::uint32_t wall, int face,
                         double lo, double hi) {
  const std::vector<JoinInterval>& gaps = walls[wall].side_gaps[face];
  if (gaps.size() <= kScannedGaps) {
    for (const JoinInterval& g : gaps)
      if (hi + margin_ > g[0] && g[1] + margin_ > lo) return true;
    return false;
  }
  const auto [at, made] = unions_.try_emplace(key(wall, face));
  if (made)
    for (const JoinInterval& g : gaps) at->second.add(g);
  return at->second.meets(lo, hi, margin_);
}

void CrossedFaces::add(std::vector<JoinedWall>& walls, std::uint32_t wall, int face,
                       JoinInterval g) {
  walls[wall].side_gaps[face].push_back(g);
  // A union not built yet needs no update: `meets` builds it from `side_gaps`, which already holds
  // this gap.
  if (const auto at = unions_.find(key(wall, face)); at != unions_.end()) at->second.add(g);
}

}  // namespace dorvek
