/*
 * Selects the grids of a level that a placed plan shows, settles which of their ends carry heads,
 * and draws them. A head setting starts from the grid type's style and can be overridden for each
 * end by the view. Lines are cut to the crop in view coordinates and then mapped to the target,
 * while heads stay at the uncut ends and show only where the crop contains them.
 */
#include "src/export/sheet_publish/plan_grid_heads.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace dorvek::native_sheet {
namespace {

// Points on the crop's edge count as inside, and without a crop every point does.
bool inside(const std::optional<std::array<double, 4>>& crop, SheetXY p) {
  if (!crop) return true;
  const auto& c = *crop;
  return p[0] >= c[0] && p[0] <= c[2] && p[1] >= c[1] && p[1] <= c[3];
}

}  // namespace

// Goes from name to grid id and type, then from type to style. If either lookup fails there is no
// entry, even when the view has a word for the grid.
std::optional<GridPlanEntry> grid_plan_entry(const GridPlanBubbles& bubbles,
                                             const std::string& name, std::int64_t view) {
  const auto grid = bubbles.grids.find(name);
  if (grid == bubbles.grids.end()) return std::nullopt;
  const auto [grid_id, type] = grid->second;
  const auto style = bubbles.styles.find(type);
  if (style == bubbles.styles.end()) return std::nullopt;
  GridPlanEntry entry{grid_id, {style->second.first, style->second.second}};
  // The view's word: two bits per end, 1 shows its head, 2 hides it, and 0
  // or 3 keep the type's.
  if (const auto in_view = bubbles.views.find(view); in_view != bubbles.views.end())
    if (const auto word = in_view->second.find(grid_id); word != in_view->second.end())
      for (std::size_t end = 0; end < 2; ++end) {
        // The lowest two bits belong to end 0. A word of 9 (binary 1001) shows the head at end 0
        // and hides the one at end 1.
        const std::int64_t bits = (word->second >> (2 * end)) & 3;
        if (bits == 1) entry.heads[end] = true;
        if (bits == 2) entry.heads[end] = false;
      }
  return entry;
}

std::vector<PlanGrid> placed_plan_grids(const Model& model, std::uint64_t level, std::int64_t view,
                                        const ViewVisibility& visibility) {
  std::vector<PlanGrid> out;
  if (visibility.annotations_excluded || visibility.excluded_categories.contains(kGridsCategory))
    return out;
  for (const GridLine& grid : model.grids) {
    if (grid.level != level) continue;
    PlanGrid drawn{grid.label, grid.a, grid.b};
    // A grid the document places in the view shows the heads the view
    // gives it, and none of it when the view hides it.
    if (const auto entry = grid_plan_entry(model.wall_grid.plan_bubbles, grid.label, view)) {
      // Hiding goes by the element id, which comes from the entry, so this test applies just to
      // grids that have one.
      if (visibility.hidden_elements.contains(entry->grid)) continue;
      drawn.heads = entry->heads;
    }
    out.push_back(std::move(drawn));
  }
  return out;
}

// The members must stay in the order paint_plan_grids unpacks them. The head radius alone has no
// screen minimum.
GridStrokes grid_strokes(const PlanInk& ink) {
  const auto size = [&](double mm, double screen_minimum) {
    const double units = mm * ink.units_per_mm;
    return ink.screen ? std::max(units, screen_minimum) : units;
  };
  return {{size(kGridLineMm, 0.55), kSheetInk},
          {size(kGridDashMm, 2), size(kGridGapMm, 1)},
          {size(kGridHeadLineMm, 0.55), kSheetInk},
          kGridHeadRadiusMm * ink.units_per_mm,
          size(kGridNameMm, 1)};
}

std::size_t paint_plan_grids(sheet_paint::SheetPainter& painter, const PlacedPlanFrame& frame,
                             const std::vector<PlanGrid>& grids, const SheetToTarget& to_target,
                             const PlanInk& ink, std::set<char32_t>& unmapped) {
  const auto [line, dashes, head_line, radius, name_size] = grid_strokes(ink);
  // Names read along the sheet's up direction when the view is turned.
  const double angle = frame.orientation == 0 ? 0 : -std::numbers::pi / 2;
  const auto on_target = [&](SheetXY v) {
    return to_target(placed_plan_sheet_point_of_view(frame, v));
  };
  std::size_t left_out = 0;
  for (const PlanGrid& grid : grids) {
    const SheetXY a = placed_plan_view_point(frame, grid.a);
    const SheetXY b = placed_plan_view_point(frame, grid.b);
    // Checked before cropping, so the returned count covers grids with unusable coordinates and
    // not those the crop removes.
    if (!std::isfinite(a[0]) || !std::isfinite(a[1]) || !std::isfinite(b[0]) ||
        !std::isfinite(b[1])) {
      ++left_out;
      continue;
    }
    std::optional<std::array<SheetXY, 2>> kept = std::array<SheetXY, 2>{a, b};
    if (frame.crop) {
      const auto& c = *frame.crop;
      kept = clip_segment_to_rect({c[0], c[1]}, {c[2], c[3]}, a, b);
    }
    // A grid the crop leaves nothing of shows neither its line nor its heads.
    if (!kept) continue;
    const std::array<sheet_paint::Point, 2> points{on_target((*kept)[0]), on_target((*kept)[1])};
    painter.dashed_line(points, line, dashes);
    // One layout serves both heads. It is made before the heads are checked, so a name's unmapped
    // characters are reported even if neither head is drawn.
    const sheet_paint::TextBlock name = painter.layout_text(grid.name, name_size);
    unmapped.insert(name.unmapped.begin(), name.unmapped.end());
    for (std::size_t i = 0; i < 2; ++i) {
      // Uses the grid's own end, not the cut one, so no head appears where the crop cuts the line.
      // With a crop from x = 0 to 10, a grid from -5 to 8 is drawn from 0 to 8 with a head
      // possible only at 8.
      const SheetXY end = i == 0 ? a : b;
      if (!grid.heads[i] || !inside(frame.crop, end)) continue;
      const sheet_paint::Point centre = on_target(end);
      // The white fill covers the dashes under the head, so the circle has to come after the line
      // and before the name.
      painter.circle(centre, radius, sheet_paint::Rgba{255, 255, 255}, head_line);
      if (!grid.name.empty())
        draw_anchored_text(painter, name, centre, LabelAlign::Centre, LabelAlign::Centre, kSheetInk,
                           angle);
    }
  }
  return left_out;
}

}  // namespace dorvek::native_sheet
