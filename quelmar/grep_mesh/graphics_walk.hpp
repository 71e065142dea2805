#pragma once

// Meshing one element's graphics: a tree of graphics nodes (groups,
// filters, boundary representations, faceted meshes, symbol instances)
// walked from one node under a placement, accumulating triangles, the
// instances the record places but does not hold, and what was skipped.
// The walk never fails; refused faces and hidden nodes are counted.
//
// Bounds against hostile records: 65 levels (the root is level 0), each
// object walked at most once (a node listed twice would double its
// triangles, and repeated lists make the work exponential), at most
// kMaxNodeVisits node visits and kGraphicsWorkPerRecord loop work per record.

#include <cstdint>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/grep_mesh/ear_clipping.hpp"
#include "quelmar/grep_mesh/grep_build.hpp"
#include "quelmar/grep_mesh/grep_classes.hpp"
#include "quelmar/grep_mesh/transform.hpp"

namespace quelmar {

inline constexpr unsigned kMaxGraphicsDepth = 64;
inline constexpr std::uint64_t kMaxNodeVisits = 1 << 20;
inline constexpr std::size_t kSplitFacesFrom = 4;

// The working state of one record's walk: what was visited, what is left
// of the budgets, buffers reused by every face.
struct GraphicsWalkState {
  std::vector<bool> visited;  // by object position
  std::uint64_t visits_left = kMaxNodeVisits;
  std::uint64_t work_budget = 0;
  EarClipWorkspace workspace;
  // A node with at least this many faces triangulates them on all cores
  // (the result is the same either way; see graphics_walk.cpp).
  std::size_t split_faces_from = kSplitFacesFrom;

  explicit GraphicsWalkState(const DecodedRecord& record);
};

void walk_gnode_tree(const GrepClasses& grep, const DecodedRecord& record,
                     std::uint64_t node_position, const Transform& transform, GrepBuild& build,
                     unsigned depth, GraphicsWalkState& state);

// The whole record from its root under the identity; `triangles` set.
GrepBuild mesh_record_graphics(const GrepClasses& grep, const DecodedRecord& record);

}  // namespace quelmar
