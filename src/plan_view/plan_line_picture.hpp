#pragma once

// The plan's linework as the shared plan-line renderer draws it: one record
// per segment, or per dash of an overhead one (colour, width and the
// element's flag slot resolved once, at build), the flag bytes for selection, hidden and hover, and
// the keys that decide when each must be sent again. Records go to the GPU only when the line-set
// key changes (model revision, level, thin lines, ceiling, colour overrides, hidden elements);
// flags only when the flags key changes (selection, hidden, hover). A frame that changed nothing
// sends nothing.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "src/plan_view/plan_edges.hpp"
#include "src/plan_view/plan_view_state.hpp"

namespace dorvek {

struct Model;

inline constexpr PlanRgb kProjectedLineColour{80, 80, 80};
inline constexpr PlanRgb kCutLineColour{0, 0, 0};
inline constexpr float kProjectedLineWidth = 0.6f;
inline constexpr float kCutLineWidth = 1.7f;
inline constexpr float kThinLineWidth = 0.6f;
// The dashes of an overhead line, in plan millimetres (3 mm and 1.5 mm on
// a sheet at 1:100), and the most a line is cut into before it is drawn
// whole.
inline constexpr double kOverheadDashMm = 300;
inline constexpr double kOverheadGapMm = 150;
inline constexpr double kMostOverheadDashes = 2000;

// The dashes of an overhead line from A to B: each kOverheadDashMm long
// (the last one shorter) with a gap between, starting at A.
std::vector<std::array<std::array<double, 2>, 2>> overhead_dashes(std::array<double, 2> a,
                                                                  std::array<double, 2> b);

// Order-dependent over the selection (ascending), order-free over the
// hidden set; wrapping arithmetic.
std::uint64_t selection_fingerprint(const std::set<std::int64_t>& selection,
                                    const ElementIdSet& hidden);
// The colour overrides and the hidden set: category names are hashed by
// their bytes and (id, colour) pairs combined in id order, so a rename to a
// name of equal length or two elements swapping colours still changes it.
std::uint64_t line_set_style_hash(const PlanViewState& state, const ElementIdSet& hidden);
LineSetKey current_line_set_key(const PlanViewState& state, const Model& model,
                                const ElementIdSet& hidden);
std::uint64_t plan_flags_key(const std::set<std::int64_t>& selection, const ElementIdSet& hidden,
                             std::optional<std::int64_t> hovered);

// Overhead lines first, dashed, then projected edges, then cut lines over
// them. Refills `flag_slots`.
std::vector<LineIn> build_plan_line_records(PlanViewState& state, const Model& model,
                                            const std::array<double, 2>& origin_mm);
// The centre of all element boxes in plan millimetres, (152.4, 152.4) when
// no box has a finite corner: end points are stored relative to it in
// single precision.
std::array<double, 2> plan_line_origin(const Model& model);

// Makes the renderer on first use; may give none (no GPU), then the lines
// are built but not drawn.
using PlanRendererFactory = std::function<std::unique_ptr<PlanLineRenderer>()>;

// When the key changed (or the lines were never uploaded to this renderer):
// builds the level's linework and hit grid, uploads the records, and places
// the view (a pending zoom-to-box, else the model's fit on the first build).
// True when it rebuilt.
bool refresh_plan_line_set(PlanViewState& state, const Model& model, const PlanEdgeCache& edges,
                           const ElementIdSet& hidden, const PlanRendererFactory& make_renderer);

// Writes the renderer's whole flag texture: zero, then for the slots of each
// list its bit (1 selected, 2 hidden, 8 hovered, 16, 32 and 64 the green,
// amber and red highlights); slots beyond the texture are left out.
void plan_line_flags_upload(PlanLineRenderer& renderer,
                            const std::array<std::vector<std::uint32_t>, 6>& lists);
// Writes the flags when the key changed and a renderer exists. True when written.
bool refresh_plan_flags(PlanViewState& state, const std::set<std::int64_t>& selection,
                        const ElementIdSet& hidden);

}  // namespace dorvek

namespace dorvek {

// The target size in pixels of a canvas of `points` at that density: at
// least 1 by 1, saturated to 32 bits.
std::array<std::uint32_t, 2> plan_picture_size(std::array<float, 2> points, float pixels_per_point);
// Draws the picture of the present view (the renderer redraws only when
// something changed); NoPicture without a renderer.
PictureStatus render_plan_picture(PlanViewState& state, std::array<float, 2> canvas_points,
                                  float pixels_per_point);

}  // namespace dorvek
