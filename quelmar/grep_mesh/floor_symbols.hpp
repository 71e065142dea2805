#pragma once

// The plan lines of a family symbol: the lines, arcs and ellipses of its
// graphics node tree that a floor plan draws, each with the cut-plane
// heights and detail modes under which its branch of the tree shows it and
// the category it is drawn with; and the test for a symbol whose plan is
// one full circle about its origin, which a plan draws as a circle.
//
// Coordinates are the symbol's own, in feet. Curves are cut into chords of
// at most 5 degrees of parameter (at most 144 per curve); pieces that are
// not horizontal or not finite are dropped without breaking the chain.
// The walk goes at most 64 levels below the root, visits a node once and
// stops after `kSymbolWalkVisits` nodes (symbol_walk_guard.hpp).

#include <cstdint>
#include <optional>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/grep_mesh/grep_classes.hpp"
#include "quelmar/grep_mesh/symbol_walk_guard.hpp"
#include "quelmar/grep_mesh/transform.hpp"

namespace quelmar {

inline constexpr unsigned kFloorSymbolDepth = 64;
inline constexpr unsigned kFloorSymbolCurvePieces = 144;

// What the conditions on the way down say; every child gets a copy.
struct FloorSymbolState {
  bool has_range = false;  // no segment before a cut-range condition was met
  double range_low = 0;    // feet
  double range_high = 0;
  std::uint8_t detail_modes = 7;  // bit v − 1: detail mode v (1 to 3) shows it
};

struct FloorSymbolSegment {
  Vec3 start{}, end{};
  double range_low = 0, range_high = 0;
  std::int64_t category_id = -1;  // of the curve node's graphics info
  std::uint8_t detail_modes = 7;

  friend bool operator==(const FloorSymbolSegment&, const FloorSymbolSegment&) = default;
};

// Appends the segments of the node at `position` and below it. `state`
// takes the node's own conditions.
void extract_floor_symbols(const GrepClasses& grep, const DecodedRecord& record,
                           std::uint64_t position, unsigned depth, FloorSymbolState& state,
                           std::vector<FloorSymbolSegment>& out, SymbolWalkGuard& guard);

// The segments of the whole record from its root (none for a record
// without objects); what the guard cut is added to `counts`.
std::vector<FloorSymbolSegment> extract_floor_symbols(const GrepClasses& grep,
                                                      const DecodedRecord& record,
                                                      SymbolWalkCounts* counts = nullptr);

// The radius when the record's plan graphics are one full circle centred
// on the origin and filling the record's stored box; none otherwise.
std::optional<double> circle_symbol_radius(const GrepClasses& grep, const DecodedRecord& record,
                                           SymbolWalkCounts* counts = nullptr);

}  // namespace quelmar
