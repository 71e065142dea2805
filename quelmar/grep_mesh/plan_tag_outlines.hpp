#pragma once

// The outline a plan draws for a tag or a similar annotation symbol: its
// graphics tree of lines, arcs and ellipses in the plane z = 0, all of one
// category, cut into straight 2D segments. All or nothing: a record holding
// anything else (faces, conditions, a second category, a curve off the
// plane, a node reached twice, a walk past the visit budget) gives no
// outline at all.
//
// Arcs and ellipses are cut so that each chord deviates from the curve by
// about 0.02 mm at most and no step exceeds 45 degrees; a curve needing
// more than 4096 chords gives no outline.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/grep_mesh/grep_classes.hpp"
#include "quelmar/grep_mesh/plan_segment.hpp"
#include "quelmar/grep_mesh/symbol_walk_guard.hpp"

namespace quelmar {

inline constexpr std::uint64_t kTagOutlineCurvePieces = 4096;

// A present list may be empty (a tag of empty groups).
std::optional<std::vector<PlanSegment>> extract_plan_tag_outline(
    const GrepClasses& grep, const DecodedRecord& record, SymbolWalkCounts* counts = nullptr,
    std::uint64_t visit_budget = kSymbolWalkVisits);

}  // namespace quelmar
