#pragma once

// The linework of one level as a plan draws it: every element whose box
// meets the plan's height band is cut by the cutting plane (heavy cut
// lines, where its triangles cross the plane) and its drawn edges inside
// the band are projected onto the plan (thin lines). A floor plan looks
// down from a cutting plane 1200 mm above the level to the level itself; a
// ceiling plan looks up from 2300 mm to 4200 mm above the level, cut at
// 2300 mm. Element geometry is in feet; the segments are in millimetres.
//
// Elements are sliced in parallel and their lists joined in ascending id
// order, so the result is the same at any thread count.

#include <cstdint>
#include <span>
#include <vector>

#include "quelmar/base/units.hpp"
#include "src/plan_view/plan_edges.hpp"
#include "src/plan_view/plan_hit_grid.hpp"
#include "src/plan_view/plan_segment.hpp"

namespace dorvek {

struct Model;
struct Element;

using quelmar::kMillimetresPerFoot;
// The floor plan's cutting plane above its level.
inline constexpr double kFloorPlanCutFt = 1200.0 / kMillimetresPerFoot;
// Edges lying on the level (a slab's top face) are kept within this much.
inline constexpr double kFloorPlanDepthToleranceFt = 0.01;
inline constexpr double kCeilingBandLowFt = 7.545931758530183;    // 2300 mm
inline constexpr double kCeilingBandHighFt = 13.779527559055117;  // 4200 mm

struct PlanBand {
  double lo_ft = 0;   // lowest height of projected edges
  double hi_ft = 0;   // highest height of projected edges
  double cut_ft = 0;  // the cutting plane
};

PlanBand floor_plan_band(double level_elevation_ft);
PlanBand ceiling_plan_band(double level_elevation_ft);

// One element's lines in the band: cut lines first, then projected edges,
// each line once (segment_key): the bottom and top edges of a prism seen
// from above are one line. Meshes the model does not hold, and edges past a mesh's
// vertices, are left out.
std::vector<PlanSegment> slice_element_band(const Model& model, const Element& element,
                                            const PlanEdgeCache& edges, const PlanBand& band);

// The elements whose box meets the band, less the excluded ones, sliced.
std::vector<PlanSegment> collect_band_linework(const Model& model, const PlanEdgeCache& edges,
                                               const PlanBand& band, const ElementIdSet& excluded);

// The one joined wall's cleaned outline, in plan millimetres.
struct JoinedWall;
std::vector<PlanSegment> joined_wall_lines(const JoinedWall& wall, double cut_ft);

// Beams wholly above a floor plan's cutting plane whose underside is below
// the next level up (or, without one, within the ceiling plan's 4200 mm),
// as Revit shows framing overhead: every edge seen from below, each line
// once, as overhead lines (kOverheadLine).
std::vector<PlanSegment> collect_overhead_framing(const Model& model, const PlanEdgeCache& edges,
                                                  double level_elevation_ft,
                                                  const ElementIdSet& excluded);

// The floor plan of a level: walls a join changed are drawn from their
// cleaned outlines (no end cap where they meet, faces opened where another
// wall runs into them), every other element is sliced as above. With
// `compound_layers`, the layer lines of layered walls follow, thin, and the
// seams of layered walls of one type meeting at a corner are taken away
// (plan_compound_wall_layers).
std::vector<PlanSegment> compute_level_wall_joins(const Model& model, const PlanEdgeCache& edges,
                                                  double level_elevation_ft,
                                                  const ElementIdSet& excluded,
                                                  bool compound_layers = false);

// A view's detail level, as Revit numbers it (the view's parameter
// -1011002): coarse 1, medium 2, fine 3.
enum class DetailLevel : std::uint8_t { Coarse = 1, Medium = 2, Fine = 3 };

// Layered walls show their layers at the two finer detail levels.
bool shows_wall_layers(DetailLevel level);

// The editor's plan views are drawn at the medium detail level, the one
// the properties panel names for them, and their exports with them.
inline constexpr DetailLevel kPlanViewDetailLevel = DetailLevel::Medium;

// The floor plan (walls joined, with their layers where the detail level
// shows them, and the framing overhead, then `appended`: lines the caller
// draws with them, such as the family lines, laid in the same list so that
// it is made once at its full size) and the ceiling plan of a level at that
// elevation.
std::vector<PlanSegment> collect_floor_plan_elements(const Model& model, const PlanEdgeCache& edges,
                                                     double level_elevation_ft,
                                                     const ElementIdSet& excluded,
                                                     DetailLevel detail = kPlanViewDetailLevel,
                                                     std::span<const PlanSegment> appended = {});
std::vector<PlanSegment> collect_plan_band_elements(const Model& model, const PlanEdgeCache& edges,
                                                    double level_elevation_ft,
                                                    const ElementIdSet& excluded);

}  // namespace dorvek
