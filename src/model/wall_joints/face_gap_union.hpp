#pragma once

// The gaps the joins opened in the faces of a set of walls so far, asked
// whether a new crossing would meet one of them. A face crossed by
// thousands of walls is asked once per crossing: against every gap that is
// a step growing with the square of the crossings, so past a few gaps a
// face is asked through the union of its gaps instead, a lookup. A face of
// a few gaps is asked gap by gap, so that small groups allocate nothing.
//
// The union gives the same answers as the gaps one by one for the question
// asked (a gap g meets [lo, hi] when hi + margin > g[0] and g[1] + margin >
// lo, with lo <= hi and a positive margin): a gap lies in one run of the
// union, a run meets the interval only where one of its gaps does, and of
// disjoint runs in order only the last starting below hi + margin can.

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "src/model/wall_joints/joined_wall.hpp"

namespace dorvek {

class FaceGapUnion {
 public:
  // A gap with g[0] <= g[1], both finite.
  void add(JoinInterval g);
  bool meets(double lo, double hi, double margin) const;

 private:
  std::map<double, double> runs_;  // start -> end, disjoint, in order
};

class CrossedFaces {
 public:
  explicit CrossedFaces(double margin) : margin_(margin) {}
  // Forgets the unions, for the next set of walls.
  void clear() { unions_.clear(); }
  // Whether a gap in face `face` (0 or 2) of walls[wall] meets [lo, hi].
  bool meets(const std::vector<JoinedWall>& walls, std::uint32_t wall, int face, double lo,
             double hi);
  // Opens a gap in that face.
  void add(std::vector<JoinedWall>& walls, std::uint32_t wall, int face, JoinInterval g);

 private:
  static constexpr std::size_t kScannedGaps = 16;
  static std::uint64_t key(std::uint32_t wall, int face) { return std::uint64_t(wall) * 4 + face; }
  double margin_;
  std::unordered_map<std::uint64_t, FaceGapUnion> unions_;
};

}  // namespace dorvek
