#pragma once

// Levels, grid lines, text notes and detail lines of a read document as the
// model keeps them: native levels sorted by elevation and name without
// near-duplicates, the working levels after them; annotations matched to
// their levels by id and kept by level index, plan points in millimetres.

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/base/units.hpp"
#include "src/model/model.hpp"

namespace quelmar {
struct ModelGeometry;
}

namespace dorvek {

using quelmar::kMillimetresPerFoot;

// Every level of the catalogue's own levels with a finite elevation, sorted
// by elevation (total order) then name bytes; of consecutive levels with one
// name and elevations less than 0.000001 ft apart only the first stays.
std::vector<Level> native_levels(const quelmar::ModelGeometry& catalog);

// One grid line per grid and level whose elevation lies within the grid's
// height range (widened by 0.000001 ft at both ends), in grid order.
std::vector<GridLine> grid_lines_on_levels(
    std::span<const std::pair<std::int64_t, GridRecord>> grids, std::span<const Level> levels);

// A note or detail line as the document holds it: owner level id, feet.
struct DocumentNote {
  std::optional<std::string> text;
  ElementId level_id = 0;
  std::array<double, 2> at{};
  ElementId id = 0;  // the note's element
};
struct DocumentDetailLine {
  ElementId level_id = 0;
  std::array<double, 2> a{};
  std::array<double, 2> b{};
};
// A linear dimension string of a floor plan: its reference points in order
// and its dimension line (a point on it and its unit direction), feet.
struct DocumentDimension {
  ElementId id = 0;
  ElementId owner_view = 0;
  ElementId level_id = 0;
  std::vector<std::array<double, 2>> points;
  std::array<double, 2> origin{};
  std::array<double, 2> direction{};
  // Its style's format, else the project's length format.
  std::optional<quelmar::LinearDimensionFormat> format;
};

// One note per level with the note's owner id (none when no level has it or
// the note has no text).
std::vector<TextNote> notes_on_levels(std::span<const DocumentNote> notes,
                                      std::span<const Level> levels);
// The element ids of the notes `notes_on_levels` gives, in its order.
std::vector<ElementId> note_ids_on_levels(std::span<const DocumentNote> notes,
                                          std::span<const Level> levels);
std::vector<DetailLine> detail_lines_on_levels(std::span<const DocumentDetailLine> lines,
                                               std::span<const Level> levels);

// One entry per segment of each dimension string whose level the model has
// (a string of n reference points has n - 1 segments, all under the
// string's element id): the segment's two reference points as witnesses,
// the dimension line's origin as placement and its direction as normal (the
// direction along which the witnesses are measured), millimetres.
std::vector<NativePlanDimension> plan_dimensions_on_levels(
    std::span<const DocumentDimension> dimensions, std::span<const Level> levels);

// Saved 3D views sorted by name bytes (stable), then of consecutive views
// with one id only the first kept.
void order_views_3d(std::vector<View3DDef>& views);

// The future phases of a view: those after its phase in the project's phase
// list when both are known, else the view's own list unchanged.
std::vector<ElementId> future_phases_of(const std::optional<std::vector<ElementId>>& project_phases,
                                        std::optional<ElementId> view_phase,
                                        std::vector<ElementId> view_phase_list);

}  // namespace dorvek
