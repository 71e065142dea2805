/*
 * Turns annotations read from a document, held in feet, into the model's per-level lists in
 * millimetres. The matching functions store a level as its position in the span they are given, so
 * a result stays meaningful only beside that same list in that same order. Notes, detail lines and
 * dimensions find their level by id, grids by height. No state is shared between calls; an
 * annotation whose level is not found is left out without an error.
 */
#include "src/model/document_annotations.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"

namespace dorvek {

std::vector<Level> native_levels(const quelmar::ModelGeometry& catalog) {
  std::vector<Level> levels;
  for (const std::int64_t id : catalog.host_level_ids) {
    const std::optional<double> elevation = quelmar::find_level_elevation(catalog, id);
    // A missing, infinite or NaN elevation drops the level here, so the sort and the tolerance
    // test below see only finite numbers.
    if (!elevation || !std::isfinite(*elevation)) continue;
    const std::string* name = quelmar::find_name(catalog, id);
    levels.push_back({id, name == nullptr ? std::string() : *name, *elevation});
  }
  std::sort(levels.begin(), levels.end(), [](const Level& a, const Level& b) {
    // The total order puts -0.0 before 0.0, so the name decides only between elevations that are
    // the same in that order.
    if (const auto order = std::strong_order(a.elevation, b.elevation); order != 0)
      return order < 0;
    return a.name < b.name;
  });
  std::vector<Level> kept;
  for (Level& level : levels) {
    // The comparison is with the last level kept, not the last one seen, so small steps cannot add
    // up. With one name at 0, 0.0000006 and 0.0000012 ft, the second is dropped and the third
    // stays, being 0.0000012 from the first.
    if (!kept.empty() && kept.back().name == level.name &&
        std::abs(kept.back().elevation - level.elevation) < 0.000001)
      continue;
    kept.push_back(std::move(level));
  }
  return kept;
}

std::vector<GridLine> grid_lines_on_levels(
    std::span<const std::pair<std::int64_t, GridRecord>> grids, std::span<const Level> levels) {
  std::vector<GridLine> lines;
  for (const auto& [id, grid] : grids) {
    for (std::size_t i = 0; i < levels.size(); ++i) {
      const double z = levels[i].elevation;
      // Compared in feet, before any conversion. A grid ending at 10 ft still takes a level at
      // 10.0000005 ft. The negated form also skips the grid when a bound is NaN, since both
      // comparisons are then false.
      if (!(grid.z_min - 0.000001 <= z && z <= grid.z_max + 0.000001)) continue;
      lines.push_back({i,
                       {grid.a[0] * kMillimetresPerFoot, grid.a[1] * kMillimetresPerFoot},
                       {grid.b[0] * kMillimetresPerFoot, grid.b[1] * kMillimetresPerFoot},
                       grid.name});
    }
  }
  return lines;
}

std::vector<TextNote> notes_on_levels(std::span<const DocumentNote> notes,
                                      std::span<const Level> levels) {
  std::vector<TextNote> out;
  for (const DocumentNote& note : notes) {
    // Only an absent text is skipped; a text that is present but empty still gives a note.
    if (!note.text) continue;
    for (std::size_t i = 0; i < levels.size(); ++i)
      if (levels[i].id == note.level_id)
        out.push_back(
            {i, {note.at[0] * kMillimetresPerFoot, note.at[1] * kMillimetresPerFoot}, *note.text});
  }
  return out;
}

// Must keep the same filter and loop order as notes_on_levels, because the two results are paired
// by position.
std::vector<ElementId> note_ids_on_levels(std::span<const DocumentNote> notes,
                                          std::span<const Level> levels) {
  std::vector<ElementId> out;
  for (const DocumentNote& note : notes) {
    if (!note.text) continue;
    for (const Level& level : levels)
      if (level.id == note.level_id) out.push_back(note.id);
  }
  return out;
}

std::vector<DetailLine> detail_lines_on_levels(std::span<const DocumentDetailLine> lines,
                                               std::span<const Level> levels) {
  std::vector<DetailLine> out;
  for (const DocumentDetailLine& line : lines) {
    for (std::size_t i = 0; i < levels.size(); ++i)
      if (levels[i].id == line.level_id)
        out.push_back({i,
                       {line.a[0] * kMillimetresPerFoot, line.a[1] * kMillimetresPerFoot},
                       {line.b[0] * kMillimetresPerFoot, line.b[1] * kMillimetresPerFoot}});
  }
  return out;
}

std::vector<NativePlanDimension> plan_dimensions_on_levels(
    std::span<const DocumentDimension> dimensions, std::span<const Level> levels) {
  std::vector<NativePlanDimension> out;
  const auto mm = [](const std::array<double, 2>& p) {
    return PlanPoint{p[0] * kMillimetresPerFoot, p[1] * kMillimetresPerFoot};
  };
  for (const DocumentDimension& dim : dimensions) {
    // Takes the first level with the id, whereas the note and detail line loops add an entry for
    // every match.
    const auto level = std::find_if(levels.begin(), levels.end(),
                                    [&](const Level& l) { return l.id == dim.level_id; });
    if (level == levels.end()) continue;
    // Starting at 1 pairs each point with the one before it, so a string with no points or a
    // single point yields nothing.
    for (std::size_t i = 1; i < dim.points.size(); ++i) {
      NativePlanDimension entry;
      entry.element = dim.id;
      entry.witnesses = {mm(dim.points[i - 1]), mm(dim.points[i])};
      entry.level_id = dim.level_id;
      entry.level_elevation = level->elevation;
      entry.level_index = static_cast<std::uint64_t>(level - levels.begin());
      entry.placement = mm(dim.origin);
      // A direction has no length unit, so unlike the points it is not scaled.
      entry.normal = {dim.direction[0], dim.direction[1]};
      // Projects the segment onto the dimension line, which needs a direction of unit length as
      // nothing normalises it here. Points (0,0) and (3,4) with direction (1,0) give 3 ft, or
      // 914.4 mm, not the 5 ft between them. The absolute value makes the order of the points
      // irrelevant.
      entry.axis_distance_mm =
          std::abs((dim.points[i][0] - dim.points[i - 1][0]) * dim.direction[0] +
                   (dim.points[i][1] - dim.points[i - 1][1]) * dim.direction[1]) *
          kMillimetresPerFoot;
      entry.owner_view = dim.owner_view;
      entry.linear_format = dim.format;
      out.push_back(entry);
    }
  }
  return out;
}

void order_views_3d(std::vector<View3DDef>& views) {
  // Being stable, the sort leaves views of one name in their incoming order, which decides the
  // copy that survives below.
  std::stable_sort(views.begin(), views.end(),
                   [](const View3DDef& a, const View3DDef& b) { return a.name < b.name; });
  views.erase(std::unique(views.begin(), views.end(),
                          [](const View3DDef& a, const View3DDef& b) { return a.id == b.id; }),
              views.end());
}

std::vector<ElementId> future_phases_of(const std::optional<std::vector<ElementId>>& project_phases,
                                        std::optional<ElementId> view_phase,
                                        std::vector<ElementId> view_phase_list) {
  if (project_phases && view_phase) {
    const auto it = std::find(project_phases->begin(), project_phases->end(), *view_phase);
    // With phases 10, 20, 30 and a view in 20 the result is 30 alone. A view in the last phase
    // gets an empty list, not the fallback; only a phase absent from the project list reaches the
    // fallback.
    if (it != project_phases->end()) return {it + 1, project_phases->end()};
  }
  return view_phase_list;
}

}  // namespace dorvek
