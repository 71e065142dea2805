/*
 * Turns clicks on the plan into records in the model's GOST annotation lists and paints what a
 * pending second click would give. Between the two clicks of a slope, strip, region or cloud the
 * only state is the first point, held in the tool; the model is touched by the click that
 * completes a record. The click functions take an annotation mark before appending and commit it
 * afterwards, and that order makes the append a single undo step. Slope and frame previews take
 * their colour from the same size test that decides whether the second click counts.
 */
#include "src/app/plan_tools/gost_annotation_tools.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "src/app/plan_tools/tool_previews.hpp"
#include "src/i18n/category_labels.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/undo_step.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/plan_view/element_category_label.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
using Point = std::array<double, 2>;

// Limits in plan millimetres, so zooming does not change what is accepted. A size equal to its
// limit passes: a slope arrow of 20 is kept, one of 19.9 is dropped.
constexpr double kMinSlopeMm = 20;
constexpr double kMinFrameSideMm = 30;
constexpr double kMinStripMm = 40;
constexpr std::array<std::uint8_t, 4> kRegionColour{71, 85, 105, 120};
constexpr std::array<std::uint8_t, 4> kMaskingColour{255, 255, 255, 255};

// The shortest decimal form: 150, 12.5.
std::string plain(double v) { return fmt::format("{}", v); }

// Also false for points that are no finite numbers.
bool big_enough(const Tool& tool, Point a, Point b) {
  // Absolute differences let the second corner lie on any side of the first: (0, 0) to (30, -30)
  // counts as 30 by 30 and passes.
  const double dx = std::abs(b[0] - a[0]), dy = std::abs(b[1] - a[1]);
  switch (tool.kind) {
    case ToolKind::SpotSlope: return std::hypot(dx, dy) >= kMinSlopeMm;
    case ToolKind::Insulation: return std::hypot(dx, dy) >= kMinStripMm;
    // Both sides must pass on their own; a frame of 29.9 by 100 fails however long its diagonal
    // is.
    default: return dx >= kMinFrameSideMm && dy >= kMinFrameSideMm;
  }
}

// The masking tool ignores the chosen pattern. The range check relies on Masking being the last
// enumerator: one added after it would come out as Diagonal45.
FillPattern region_pattern(const Tool& tool, const commands::ToolOptions& options) {
  if (tool.masking) return FillPattern::Masking;
  // A pattern byte past the list is no pattern the plan draws.
  if (options.hatch_pattern > static_cast<std::uint8_t>(FillPattern::Masking))
    return FillPattern::Diagonal45;
  return static_cast<FillPattern>(options.hatch_pattern);
}

// The record of the two points, appended as one undo step; its report.
std::string add_two_point(const GostAnnotationContext& c, const Tool& tool, Point a, Point b) {
  // Only appends; the caller must already hold the annotation mark and commit it afterwards.
  // Points are stored in click order, not sorted into minimum and maximum corners.
  GostAnnotations& g = c.model.gost;
  const std::uint64_t level = c.view.level_index;
  switch (tool.kind) {
    case ToolKind::SpotSlope:
      g.spot_slopes.push_back({level, a, b, c.options.slope_percent});
      return tr_format("Отметка уклона i = {0}% добавлена.",
                       fmt::format("{:.1f}", c.options.slope_percent));
    case ToolKind::FilledRegion: {
      const FillPattern pattern = region_pattern(tool, c.options);
      g.filled_regions.push_back(
          {level, a, b, pattern, tool.masking ? kMaskingColour : kRegionColour});
      return tr_format("Добавлена область: {0}.", std::string(tr(fill_pattern_label(pattern))));
    }
    case ToolKind::RevisionCloud:
      g.revision_clouds.push_back({level, a, b, c.options.revision_label});
      return tr_format("Облако изменений «{0}» добавлено на план.", c.options.revision_label);
    // Stands for Insulation, so a new two-point kind without its own case here would be recorded
    // as an insulation strip.
    default:
      g.insulations.push_back({level, a, b, c.options.insulation_thickness_mm});
      return tr_format("Утеплитель (ширина {0} мм) добавлен.",
                       plain(c.options.insulation_thickness_mm));
  }
}

// The height (feet) a spot elevation reads of an element: the top of what
// one stands on, the bottom of anything else.
double reference_height(const Element& e) {
  // The match is on the exact label text, so a label reworded in the category table but not here
  // would silently switch that category to its bottom height.
  const std::string_view label = category_label_for_ifc_class(e.ifc);
  for (std::string_view top :
       {"Перекрытия", "Фундаменты", "Крыши", "Потолки", "Пандусы", "Лестницы"})
    if (label == top) return e.hi[2];
  return e.lo[2];
}

// The spot elevation's height in metres: the element under the click, else
// the plan's level, else 0.
double spot_height_m(const GostAnnotationContext& c, Point p) {
  const std::vector<Level>& levels = c.model.levels;
  // A level index past the list reads as height 0 instead of indexing out of bounds.
  double feet = c.view.level_index < levels.size() ? levels[c.view.level_index].elevation : 0.0;
  if (c.view.hit_grid) {
    // Ten screen points turned into plan millimetres: 100 mm at a scale of 0.1. The lower bound on
    // the scale avoids a division by zero.
    const double r = 10.0 / std::max(c.view.scale, 1e-9);
    if (const auto id = c.view.hit_grid->nearest_element(c.view.segments, p[0], p[1], r, c.hidden))
      if (const Element* e = c.model.element(*id); e && std::isfinite(reference_height(*e)))
        feet = reference_height(*e);
  }
  // Heights are in feet up to here: a slab top at 0.5 ft gives 0.1524 m.
  return feet * 304.8 / 1000;
}

// The tag's label stands off the element by about 26 screen points, kept
// readable at any zoom: no nearer than 250 mm, no farther than 1200 mm.
constexpr double kTagOffsetPoints = 26;
constexpr double kMinTagOffsetMm = 250;
constexpr double kMaxTagOffsetMm = 1200;

}  // namespace

Point live_tag_offset_mm(double scale) {
  // At scale 0.1 the 26 points make 260 mm, giving (260, 182). At scale 1 they make 26 mm, raised
  // to 250; a zero scale ends at the 1200 limit.
  const double s =
      std::clamp(kTagOffsetPoints / std::max(scale, 1e-9), kMinTagOffsetMm, kMaxTagOffsetMm);
  return {s, 0.7 * s};
}

void live_tag_click(const GostAnnotationContext& c, Point p) {
  const Element* target = nullptr;
  ElementId id = 0;
  if (c.view.hit_grid && std::isfinite(p[0]) && std::isfinite(p[1])) {
    const double r = 10.0 / std::max(c.view.scale, 1e-9);
    if (const auto found =
            c.view.hit_grid->nearest_element(c.view.segments, p[0], p[1], r, c.hidden)) {
      id = *found;
      // The lookup can still give null for an id the grid found, which then counts as a click on
      // no element.
      target = c.model.element(id);
    }
  }
  if (!target) {
    c.status = tr("Наведите на элемент для постановки живой марки (TG).");
    return;
  }
  const Point offset = live_tag_offset_mm(c.view.scale);
  // The anchor is the click point itself, not a point on the element. The element's present place
  // is stored too, as the base from which a later move of the tag is measured.
  LiveTag tag{c.view.level_index,
              id,
              p,
              {p[0] + offset[0], p[1] + offset[1]},
              tag_frame_for_category(category_label_for_ifc_class(target->ifc)),
              live_tag_target_at(*target)};
  const AnnotationMark mark = c.model.annotation_mark();
  c.model.gost.live_tags.push_back(tag);
  c.model.commit_annotation_step(mark);
  c.status = tr_format("Живая марка ГОСТ «{0}» привязана к элементу #{1}.",
                       element_category_label(c.model, id), id);
}

// LiveTag is not among these kinds; its clicks go to live_tag_click.
bool is_gost_annotation_tool(ToolKind kind) {
  switch (kind) {
    case ToolKind::SpotSlope:
    case ToolKind::FilledRegion:
    case ToolKind::RevisionCloud:
    case ToolKind::Insulation:
    case ToolKind::NorthArrow:
    case ToolKind::SpotElevation: return true;
    default: return false;
  }
}

void gost_annotation_click(const GostAnnotationContext& c, Point p) {
  // The one-click kinds return before the stored points are looked at and leave the tool as it is,
  // so the next click places another mark.
  if (c.tool.kind == ToolKind::SpotElevation) {
    const double metres = spot_height_m(c, p);
    const AnnotationMark mark = c.model.annotation_mark();
    c.model.gost.spot_elevations.push_back({c.view.level_index, p, metres, {}});
    c.model.commit_annotation_step(mark);
    c.status =
        tr_format("Высотная отметка {0} м добавлена на план.", format_elevation_mark(metres));
    return;
  }
  if (c.tool.kind == ToolKind::NorthArrow) {
    const AnnotationMark mark = c.model.annotation_mark();
    c.model.gost.north_arrows.push_back({c.view.level_index, p, c.options.north_angle_deg});
    c.model.commit_annotation_step(mark);
    c.status =
        tr_format("Стрелка севера ({0}°) размещена на плане.", plain(c.options.north_angle_deg));
    return;
  }
  if (c.tool.points.empty()) {
    c.tool.points = {p};
    c.tool.started = true;
    return;
  }
  // A copy is needed, since the reset below overwrites the tool whose kind, masking flag and first
  // point are still read afterwards.
  const Tool tool = c.tool;
  const Point a = tool.points.front();
  // Whatever the second click brings, the next one starts afresh; a region
  // stays filled or masking.
  c.tool = tool.kind == ToolKind::FilledRegion ? Tool::filled_region(tool.masking)
                                               : Tool::initial(tool.kind);
  // An insulation strip of no width, or of a width that is no number, would
  // draw nothing one could see.
  if (tool.kind == ToolKind::Insulation &&
      !(c.options.insulation_thickness_mm > 0 && std::isfinite(c.options.insulation_thickness_mm)))
    return;
  // Returning before the mark is taken leaves the model, the undo history and the status line
  // untouched.
  if (!big_enough(tool, a, p)) return;
  const AnnotationMark mark = c.model.annotation_mark();
  c.status = add_two_point(c, tool, a, p);
  c.model.commit_annotation_step(mark);
}

void paint_gost_annotation_preview(CanvasOverlay& overlay, const PlanViewState& view,
                                   const PlanCanvasRect& rect, const Tool& tool,
                                   const commands::ToolOptions& options, Point p) {
  if (tool.points.empty()) return;
  const Point a = tool.points.front();
  const auto s0 = plan_model_to_screen(view, rect, a);
  const auto s1 = plan_model_to_screen(view, rect, p);
  const Rgba8 colour = big_enough(tool, a, p) ? kPreviewBlue : kErrorRed;
  if (tool.kind == ToolKind::Insulation) {
    // Thickness in millimetres times points per millimetre gives the band's width on screen: 120
    // mm at scale 0.1 is 12 points.
    draw_preview_band(overlay, {s0[0], s0[1]}, {s1[0], s1[1]},
                      static_cast<float>(options.insulation_thickness_mm * view.scale));
    return;
  }
  if (tool.kind == ToolKind::SpotSlope) {
    overlay.line({s0[0], s0[1]}, {s1[0], s1[1]}, colour, 1.5f);
    return;
  }
  // Sorted after the conversion to screen, so the corners run round the frame in order whichever
  // way the pointer was dragged; the modulo below joins the last corner to the first.
  const glm::vec2 lo{std::min(s0[0], s1[0]), std::min(s0[1], s1[1])};
  const glm::vec2 hi{std::max(s0[0], s1[0]), std::max(s0[1], s1[1])};
  const glm::vec2 corners[] = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
  for (int k = 0; k < 4; ++k)
    overlay.dashed_line(corners[k], corners[(k + 1) % 4], colour, 1.2f, 8, 4);
}

}  // namespace dorvek
