#pragma once

// The plan lines the families of doors and windows draw for themselves —
// a door's leaf and its swing arc, a window's sill and glass — read once
// from the model's file and placed where each instance stands. The meshes
// give only what the 3D body cuts or shows from above; these are the lines
// a user looks for on a floor plan.
//
// A floor plan draws a line when its cut range holds the plan's cutting
// plane (heights in the symbol's own frame) and it shows at medium detail.
// An instance whose placement changed since the file was read draws only
// its mesh: its family lines would stay where it was.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "src/model/model_records.hpp"
#include "src/model/plan_symbol_line_set.hpp"
#include "src/plan_view/plan_hit_grid.hpp"
#include "src/plan_view/plan_segment.hpp"

namespace quelmar {
struct InstanceFloorSymbolScan;
}

namespace dorvek {

struct Model;
struct PlanBand;

// Medium, the detail a new plan shows.
inline constexpr std::uint8_t kPlanDetailMode = 2;

// The doors and windows of the model that the scan found, placed. The
// model's elements choose which are wanted; the scan says what they place.
PlanSymbolLines place_symbol_lines(const Model& model,
                                   const quelmar::InstanceFloorSymbolScan& scan);

// Reads the doors' and windows' family lines from the model's file. A model
// without a file has none; a file the scan cannot read is an error. The scan
// reads every graphics record of the file (a large project's take hundreds
// of milliseconds): the window's load job runs it on its own thread.
std::expected<PlanSymbolLines, std::string> read_plan_symbol_lines(const Model& model);

// The lines a floor plan with that band draws, thin, in ascending element
// order; elements excluded or moved since the read are left out.
std::vector<PlanSegment> symbol_band_linework(const PlanSymbolLines& lines, const Model& model,
                                              const PlanBand& band, const ElementIdSet& excluded);

}  // namespace dorvek
