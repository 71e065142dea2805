#pragma once

// Openings from a sample wall: the user picks a native door or window of a
// sample wall, then an empty wall that is the sample wall's twin moved in
// plan (same type, level, length, direction and height constraints), and a
// native copy of the opening is placed at the same distance along it. The
// target may also be the wall drawn last as a copy of a native wall, with
// nothing else done since: that wall is written first. Refusals are
// translated interface texts; nothing changes on a refusal.

#include <cstddef>
#include <expected>
#include <set>
#include <string>
#include <vector>

#include "src/model/model.hpp"
#include "src/model/native_hosted_wall_copy/hosted_wall_copy.hpp"

namespace dorvek {

// How far twin walls' lines, heights and parameters may differ (feet).
inline constexpr double kTwinWallToleranceFt = 0.002;

struct SampleOpeningPlan {
  // For a target drawn since opening: its `CopyWall` and the base and top
  // constraint commands after it; empty for a saved wall.
  std::vector<EditCommand> pending_wall_commands;
  ElementId sample_wall = 0;
  ElementId opening = 0;
  std::size_t level_index = 0;
  ElementId target_wall = 0;
  CopyOffset offset;  // target wall start minus sample wall start
};

struct OpeningPreview {
  double x_mm = 0, y_mm = 0;
  double width_mm = 0;
  std::size_t level_index = 0;
};

// The sample door or window of a selection and its wall.
std::expected<HostedWallCopySource, std::string> check_sample_opening(
    const Model& model, const std::set<ElementId>& selection);

std::expected<SampleOpeningPlan, std::string> plan_openings_from_sample(const Model& model,
                                                                        ElementId opening,
                                                                        ElementId target_wall);

// Commits the plan as one native addition (writing a drafted target first):
// the new opening's id.
std::expected<ElementId, std::string> place_openings_from_sample(Model& model, ElementId opening,
                                                                 ElementId target_wall);

// Where the copy would stand on the target, for the pointer's preview.
std::expected<OpeningPreview, std::string> opening_placement_preview(const Model& model,
                                                                     ElementId opening,
                                                                     ElementId target_wall);

}  // namespace dorvek
