#pragma once

// The lines of an upload that draw something: a plan's edges come from
// every mesh of an element, and the top and bottom of a wall or a slab
// project onto the same segment, so about a quarter of a real plan's lines
// repeat another one exactly (same ends in either order, colour, width and
// element). Where lines overlap the darker ink wins, so a repeat adds
// nothing to the picture but the cost of drawing it again.

#include <cstdint>
#include <span>
#include <vector>

#include "src/gpu/plan_lines.hpp"

namespace dorvek {

// The positions of the lines that do not repeat an earlier one, in the
// order given: an upload copies those alone, with no list of them between.
std::vector<std::uint32_t> distinct_plan_line_positions(std::span<const LineIn> lines);
// Every line that does not repeat an earlier one, in the order given.
std::vector<LineIn> distinct_plan_lines(std::span<const LineIn> lines);

}  // namespace dorvek
