/*
 * Turns one frame's model and view state into flat shapes in screen points, appended to a
 * CanvasOverlay. paint_plan_overlay is the entry: it runs the layers in a fixed order, each behind
 * its own switch, and hands the annotation symbols to painters declared elsewhere. Plan positions
 * pass through plan_overlay_point, while sizes such as line widths, bubbles and text stay in
 * points. Elements are stored in feet and converted to millimetres first. No state is kept between
 * calls; the only other output is the optional list of dimension layouts in the inputs.
 */
#include "src/plan_view/plan_overlay.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "quelmar/base/units.hpp"
#include "src/model/dimension_figures.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/model.hpp"
#include "src/model/model_levels.hpp"
#include "src/plan_view/plan_annotation_symbols.hpp"
#include "src/plan_view/plan_figure_strokes.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;

// Converting a double outside the 64-bit range to an integer is undefined, so both ends are pinned
// first and NaN becomes 0. The upper test is >= because the bound is 2^63, one more than the
// largest value that fits.
std::int64_t saturate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// Plans are addressed by index into model.levels, while rooms and native plans refer to levels by
// id; this translates between them. An index past the end gives nullopt.
std::optional<std::int64_t> plan_level_id(const Model& model, std::uint64_t level_index) {
  if (level_index >= model.levels.size()) return std::nullopt;
  return model.levels[level_index].id;
}

void paint_workplane(const PlanViewState& state, CanvasOverlay& out, const PlanCanvasRect& rect) {
  const std::optional<WorkplaneGrid> grid = workplane_grid(state, rect);
  if (!grid) return;
  const auto at = [&](double x, double y) { return plan_overlay_point(state, rect, {x, y}); };
  const auto back = [&](float sx, float sy) {
    return plan_screen_to_model(state, rect, std::array<float, 2>{sx, sy});
  };
  // The corners of the canvas bound the lines in plan millimetres. Model y grows upwards, so the
  // top left corner holds the smallest x and the largest y.
  const auto top_left = back(rect.min[0], rect.min[1]);
  const auto bottom_right = back(rect.max[0], rect.max[1]);
  const double xl = top_left[0], yt = top_left[1], xr = bottom_right[0], yb = bottom_right[1];
  // Unmultiplied this is {60, 130, 246} at alpha 55: for red, (13 * 255 + 27) / 55 = 60.
  const Rgba8 colour = from_premultiplied(13, 28, 53, 55);
  // The end test sits inside the loop because i1 may be the largest 64-bit value, where i <= i1
  // would never fail and ++i would overflow. Leaving by equality relies on workplane_grid
  // returning i0 <= i1 and j0 <= j1.
  for (std::int64_t i = grid->i0;; ++i) {
    const double x = double(i) * grid->step;
    out.line(at(x, yb), at(x, yt), colour, 0.6f);
    if (i == grid->i1) break;
  }
  for (std::int64_t j = grid->j0;; ++j) {
    const double y = double(j) * grid->step;
    out.line(at(xl, y), at(xr, y), colour, 0.6f);
    if (j == grid->j1) break;
  }
}

constexpr std::uint32_t kRoomColours[6] = {0xBFDBFE, 0xBBF7D0, 0xFEF08A,
                                           0xFECACA, 0xDDD6FE, 0xFDBA74};

void paint_rooms(const PlanViewState& state, CanvasOverlay& out, const PlanCanvasRect& rect,
                 const PlanOverlayInputs& in) {
  for (const auto& [id, element] : in.model.elements) {
    // The category is matched by its label text, so this literal has to equal what
    // category_label_for_ifc_class returns, or no room is drawn.
    if (category_label_for_ifc_class(element.ifc) != "Помещения") continue;
    if (in.hidden.contains(id)) continue;
    if (!room_on_plan_level(in.model, element, state.level_index)) continue;
    const glm::vec2 p = plan_overlay_point(
        state, rect, {element.lo[0] * kMillimetresPerFoot, element.lo[1] * kMillimetresPerFoot});
    const glm::vec2 q = plan_overlay_point(
        state, rect, {element.hi[0] * kMillimetresPerFoot, element.hi[1] * kMillimetresPerFoot});
    // The y axis flips between plan and screen, so the model's lower corner is not the screen's
    // upper left. rounded_rect_points needs sorted corners.
    const glm::vec2 lo = glm::min(p, q), hi = glm::max(p, q);
    const float w = hi.x - lo.x, h = hi.y - lo.y;
    // Rooms under 4 points in either direction are skipped. The negated form also skips a NaN
    // size, which w < 4 would let through.
    if (!(w >= 4.0f) || !(h >= 4.0f)) continue;
    // |id| without overflow at the smallest id.
    const std::uint64_t magnitude =
        id < 0 ? 0 - static_cast<std::uint64_t>(id) : static_cast<std::uint64_t>(id);
    // The colour follows from the id alone, so a room keeps it from frame to frame. Id -7 has
    // magnitude 7, and 7 % 6 = 1 picks 0xBBF7D0.
    const std::uint32_t rgb = kRoomColours[magnitude % 6];
    // The outline is the fill colour with each channel halved and fully opaque: 0xBB, 187, becomes
    // 93.
    const Rgba8 edge{static_cast<std::uint8_t>((rgb >> 16 & 0xFF) / 2),
                     static_cast<std::uint8_t>((rgb >> 8 & 0xFF) / 2),
                     static_cast<std::uint8_t>((rgb & 0xFF) / 2), 255};
    out.polygon(rounded_rect_points(lo, hi, 2.0f), hex_colour(rgb, 85), edge, 1.0f);
    // Both limits are strict: a room exactly 42 points wide is filled but gets no name.
    if (w > 42.0f && h > 20.0f)
      out.text((lo + hi) * 0.5f, in.model.element_display_name(element), 11.0f,
               hex_colour(0x1E293B), TextAnchor::Centre);
  }
}

void paint_grids(const PlanViewState& state, CanvasOverlay& out, const PlanCanvasRect& rect,
                 const Model& model) {
  const Rgba8 red = hex_colour(0xB91C1C);
  for (const GridLine& g : model.grids) {
    if (g.level != state.level_index) continue;
    const glm::vec2 a = plan_overlay_point(state, rect, g.a);
    const glm::vec2 b = plan_overlay_point(state, rect, g.b);
    out.dashed_line(a, b, red, 1.0f, 10.0f, 5.0f);
    // The bubbles are centred on the line's ends and appended after it, so their opaque white
    // covers the last 9 points of the dashes. An empty label still gets its bubble.
    for (const glm::vec2 c : {a, b}) {
      out.disc(c, 9.0f, hex_colour(0xFFFFFF), red, 1.0f);
      out.text(c, g.label, 10.5f, red, TextAnchor::Centre);
    }
  }
}

// Detail lines are drawn as the thin lines of their category, black: in
// the blue of a selection they looked selected, yet they are not elements
// of the plan and cannot be picked.
void paint_detail_lines(const PlanViewState& state, CanvasOverlay& out, const PlanCanvasRect& rect,
                        const Model& model) {
  // All three lists hold a level index, not a level id, and are compared directly with the index
  // of the plan.
  for (const DetailLine& d : model.detail_lines)
    if (d.level == state.level_index)
      out.line(plan_overlay_point(state, rect, d.a), plan_overlay_point(state, rect, d.b),
               kDetailLineColour, 1.0f);
  // Room separators in their violet: the file's own as the thin lines Revit
  // draws them, the ones drawn in this editor dashed, so that a user tells
  // which a save adds to the file.
  for (const DetailLine& d : model.native_room_separators)
    if (d.level == state.level_index)
      out.line(plan_overlay_point(state, rect, d.a), plan_overlay_point(state, rect, d.b),
               kRoomSeparatorColour, 1.0f);
  for (const DetailLine& d : model.gost.room_separators)
    if (d.level == state.level_index)
      out.dashed_line(plan_overlay_point(state, rect, d.a), plan_overlay_point(state, rect, d.b),
                      kRoomSeparatorColour, 1.2f, 8.0f, 4.0f);
}

// A linear figure as the plan draws it: its first two segments are its
// witness lines; its ticks are drawn at screen size instead of its own.
PlanDimensionFigure drawn_figure(const DimensionFigure& f) {
  // A face dimension belongs to itself: it is selected and removed by its id.
  PlanDimensionFigure drawn{f.source_id ? f.source_id : f.face_dimension,
                            {},
                            (*f.measure_line)[0],
                            (*f.measure_line)[1],
                            shown_label(f),
                            f.label_at};
  // Segments past the second are left out here, and a figure with fewer than two simply yields
  // fewer witness lines. The caller must have checked measure_line, which is dereferenced above
  // without a test.
  for (std::size_t k = 0; k < std::min<std::size_t>(2, f.segments.size()); ++k) {
    const auto& s = f.segments[k];
    drawn.witness_lines.push_back({{{s[0], s[1]}, {s[2], s[3]}}});
  }
  return drawn;
}

// An angle or a radius the editor measured: its strokes as the exports
// draw them, its label upright on a box at its place.
void paint_measured_figure(const PlanViewState& state, CanvasOverlay& out,
                           const PlanCanvasRect& rect, const PlanOverlayInputs& in,
                           const DimensionFigure& figure, float label_size) {
  const Rgba8 colour = hex_colour(0x2D2D2D);
  // The strokes come before the label test, so a figure with an empty label still shows its lines.
  paint_figure_strokes(state, out, rect, figure, colour, 1.0f);
  const std::string& label = shown_label(figure);
  if (label.empty()) return;
  const glm::vec2 centre = plan_overlay_point(state, rect, figure.label_at);
  // The padding is a total for both sides: 2 points left and right, 1 above and below. At text
  // size 11.5 the box is 13.5 points high.
  const glm::vec2 half =
      (overlay_text_size(in.measure, label, label_size) + glm::vec2(4, 2)) * 0.5f;
  // Premultiplied 220 at alpha 220 is white, slightly see-through. The box goes in before the text
  // so that it lies behind it.
  out.polygon(rounded_rect_points(centre - half, centre + half, 1.0f),
              from_premultiplied(220, 220, 220, 220), {}, 0.0f);
  out.text(centre, label, label_size, colour, TextAnchor::Centre);
}

// A dimension's label lies above its line, turned with it, and a tick
// marks each witness point, both sized in screen points: ticks in plan
// millimetres vanish at a plan's usual zoom, and an upright label crosses
// a vertical or slanted line.
void paint_dimensions(const PlanViewState& state, CanvasOverlay& out, const PlanCanvasRect& rect,
                      const PlanOverlayInputs& in) {
  constexpr float kLabelSize = 11.5f;
  // The call must keep the same arguments as the one in plan_dimension_figures, or that list and
  // the picture would disagree on the level's dimensions.
  for (const DimensionFigure& figure : in.model.plan_dimensions(state.level_index, false, 0)) {
    // Figures without a measure line are angles and radii. They take the other path, which adds no
    // entry to dimension_layouts.
    if (!figure.measure_line) {
      paint_measured_figure(state, out, rect, in, figure, kLabelSize);
      continue;
    }
    const PlanDimensionFigure f = drawn_figure(figure);
    // Hidden wins over selected, since the dimension is dropped before its colour is chosen. One
    // without an owner can be neither.
    if (f.owner && in.hidden.contains(*f.owner)) continue;
    const bool selected = f.owner && in.selection.contains(*f.owner);
    const Rgba8 colour = selected ? hex_colour(0x0B66C3) : hex_colour(0x2D2D2D);
    const float width = selected ? 2.0f : 1.0f;
    // The layout is computed from screen points, after the conversion, so its tick and text sizes
    // do not change with the zoom.
    PlanDimensionLayout layout = layout_plan_dimension(
        plan_overlay_point(state, rect, f.line_start), plan_overlay_point(state, rect, f.line_end),
        overlay_text_size(in.measure, f.label, kLabelSize));
    layout.owner = f.owner;
    for (const auto& s : f.witness_lines)
      out.line(plan_overlay_point(state, rect, s[0]), plan_overlay_point(state, rect, s[1]), colour,
               width);
    out.line(layout.line_start, layout.line_end, colour, width);
    for (const auto& tick : layout.ticks)
      out.line(tick[0], tick[1], colour, std::max(width, kDimensionTickWidth));
    // The background is the text's box, turned: a rounded box laid out
    // upright about the centre, then each corner point turned with it.
    const glm::vec2 half = layout.label_box_size * 0.5f;
    std::vector<glm::vec2> box = rounded_rect_points(-half, half, 1.0f);
    // The unit vector along the text and its perpendicular form the turned axes. For text reading
    // up the screen u is (0, -1) and across is (1, 0), so a corner at (10, 5) lands at (5, -10)
    // from the centre.
    const glm::vec2 u = layout.reading, across{-u.y, u.x};
    for (glm::vec2& p : box) p = layout.label_centre + u * p.x + across * p.y;
    out.polygon(std::move(box), from_premultiplied(220, 220, 220, 220), {}, 0.0f);
    if (!f.label.empty())
      out.turned_text(layout.label_centre, f.label, kLabelSize, colour, layout.label_angle_radians);
    // The layout is moved away here, so this must stay the last use of it. Hidden dimensions never
    // reach this point and leave no entry.
    if (in.dimension_layouts) in.dimension_layouts->push_back(std::move(layout));
  }
}

}  // namespace

glm::vec2 plan_overlay_point(const PlanViewState& state, const PlanCanvasRect& rect,
                             std::array<double, 2> mm) {
  const auto p = plan_model_to_screen(state, rect, mm);
  return {p[0], p[1]};
}

// Takes 0xRRGGBB; bits above the low 24 are ignored. 0x1E293B gives {30, 41, 59}.
Rgba8 hex_colour(std::uint32_t rgb, std::uint8_t alpha) {
  return {static_cast<std::uint8_t>(rgb >> 16 & 0xFF), static_cast<std::uint8_t>(rgb >> 8 & 0xFF),
          static_cast<std::uint8_t>(rgb & 0xFF), alpha};
}

// The painter blends unmultiplied colours.
Rgba8 from_premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  // Full transparency has no colour to recover, and the division below would be by zero.
  if (a == 0) return {0, 0, 0, 0};
  const auto un = [a](std::uint8_t c) {
    // Adding a / 2 rounds to the nearest value instead of down. The cap handles a channel larger
    // than its alpha, which would otherwise exceed 255 and wrap in the cast.
    return static_cast<std::uint8_t>(std::min(255, (c * 255 + a / 2) / a));
  };
  return {un(r), un(g), un(b), a};
}

// The height is the font size itself; only the width is measured, or estimated when no measure
// function is set.
glm::vec2 overlay_text_size(const TextMeasure& measure, std::string_view text, float size) {
  return {measure ? measure(text, size) : estimate_text_width(text, size), size};
}

std::vector<glm::vec2> rounded_rect_points(glm::vec2 lo, glm::vec2 hi, float radius) {
  // Half the shorter side is the largest radius that fits. The corners must be sorted: with hi
  // below lo the upper bound turns negative, which std::clamp does not allow.
  radius = std::clamp(radius, 0.0f, std::min(hi.x - lo.x, hi.y - lo.y) / 2);
  if (!(radius > 0.0f)) return {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
  std::vector<glm::vec2> points;
  // Corners clockwise on the screen from the top left, four steps each.
  const glm::vec2 centres[4] = {{lo.x + radius, lo.y + radius},
                                {hi.x - radius, lo.y + radius},
                                {hi.x - radius, hi.y - radius},
                                {lo.x + radius, hi.y - radius}};
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k <= 3; ++k) {
      // Each corner sweeps 90 degrees in steps of 30. With y pointing down, corner 0 runs from 180
      // degrees, its left edge, to 270, its top edge, and corner 1 continues from there, so the 16
      // points form one unbroken outline.
      const float a = std::numbers::pi_v<float> * (1.0f + 0.5f * float(c) + float(k) / 6.0f);
      points.push_back(centres[c] + radius * glm::vec2(std::cos(a), std::sin(a)));
    }
  return points;
}

std::optional<WorkplaneGrid> workplane_grid(const PlanViewState& state,
                                            const PlanCanvasRect& rect) {
  WorkplaneGrid grid;
  grid.step = std::clamp(state.annotation_vis.workplane_step_mm, 100.0, 10000.0);
  // std::clamp passes NaN through unchanged because its comparisons fail, so NaN has to be
  // replaced after it.
  if (std::isnan(grid.step)) grid.step = 1000.0;
  const auto top_left =
      plan_screen_to_model(state, rect, std::array<float, 2>{rect.min[0], rect.min[1]});
  const auto bottom_right =
      plan_screen_to_model(state, rect, std::array<float, 2>{rect.max[0], rect.max[1]});
  // Rounding outwards makes the lines cover the whole canvas, with the outermost at its edge or
  // just beyond. A left edge at -60606 mm with a 1000 mm step gives i0 = -61.
  grid.i0 = saturate(std::floor(top_left[0] / grid.step));
  grid.i1 = saturate(std::ceil(bottom_right[0] / grid.step));
  grid.j0 = saturate(std::floor(bottom_right[1] / grid.step));
  grid.j1 = saturate(std::ceil(top_left[1] / grid.step));
  // Differences in 128 bits: the ends may be saturated.
  const auto span = [](std::int64_t lo, std::int64_t hi) {
    return static_cast<__int128>(hi) - static_cast<__int128>(lo);
  };
  // Both ends are drawn, so a span of 119 means 120 lines. From -61 to 61 the span is 122 and no
  // grid is returned, even if the other direction would fit.
  if (span(grid.i0, grid.i1) > 119 || span(grid.j0, grid.j1) > 119) return std::nullopt;
  // A reversed range has a negative span and passes the limit above; paint_workplane would then
  // step past its end index without meeting it.
  if (grid.i1 < grid.i0 || grid.j1 < grid.j0) return std::nullopt;
  return grid;
}

bool room_on_plan_level(const Model& model, const Element& room, std::uint64_t level_index) {
  const std::optional<std::int64_t> plan_level = plan_level_id(model, level_index);
  // A level of the room's own settles the matter: its elevation is not consulted, and an index out
  // of range gives false even in a model without levels.
  if (room.level) return plan_level && *plan_level == *room.level;
  // With no levels at all there is nothing to sort rooms by, so a room without its own level shows
  // on whatever plan is asked for. This also makes levels.front() below valid.
  if (model.levels.empty()) return true;
  if (!plan_level) return false;
  // With levels at 0 and 10 ft, a room whose bottom is at 10 belongs to the second. A null result
  // falls back to the first level in the list.
  const Level* level = native_level_for_elevation(model.levels, room.lo[2], 0.01);
  if (!level) level = &model.levels.front();
  return level->id == *plan_level;
}

std::optional<std::int64_t> plan_native_view(const Model& model, std::uint64_t level_index) {
  const std::optional<std::int64_t> level_id = plan_level_id(model, level_index);
  if (!level_id) return std::nullopt;
  // List order decides between several plans of one level: with plans 40 and 41 both on it, the
  // result is 40.
  const auto plan = std::ranges::find_if(
      model.dimension_plans, [&](const DimensionFloorPlan& p) { return p.level_id == *level_id; });
  if (plan == model.dimension_plans.end()) return std::nullopt;
  return plan->id;
}

std::vector<PlanDimensionFigure> plan_dimension_figures(const Model& model,
                                                        std::uint64_t level_index) {
  std::vector<PlanDimensionFigure> out;
  // Angles and radii have no measure line and are left out, as drawn_figure could not read them.
  // Hidden owners are not filtered here, unlike in paint_dimensions.
  for (const DimensionFigure& f : model.plan_dimensions(level_index, false, 0))
    if (f.measure_line) out.push_back(drawn_figure(f));
  return out;
}

void paint_plan_overlay(const PlanViewState& state, CanvasOverlay& out, const PlanCanvasRect& rect,
                        const PlanOverlayInputs& in) {
  const AnnotationVis& vis = state.annotation_vis;
  // The order of these calls is the order of the shapes in the output. Room fills come before
  // grids, lines and dimensions so that they lie beneath them. The work plane is switched by the
  // model, the other layers by the view's annotation settings.
  if (in.model.show_workplane) paint_workplane(state, out, rect);
  if (vis.room_color_scheme) paint_rooms(state, out, rect, in);
  if (vis.grids) paint_grids(state, out, rect, in.model);
  if (vis.detail_lines) paint_detail_lines(state, out, rect, in.model);
  // Door swings need the doors' leaves from the model, which it does not
  // give yet: layer 5 draws nothing.
  if (vis.dims) paint_dimensions(state, out, rect, in);
  if (vis.filled_regions) paint_filled_regions(state, out, rect, in.model);
  if (vis.insulations) paint_insulations(state, out, rect, in.model);
  if (vis.revision_clouds) paint_revision_clouds(state, out, rect, in.model);
  // Callouts have no switch of their own here and follow the one for detail lines.
  if (vis.detail_lines) paint_callouts(state, out, rect, in.model);
  if (vis.spot_elevations) paint_spot_marks(state, out, rect, in.model);
  if (vis.north_arrows) paint_north_arrows(state, out, rect, in.model);
  if (vis.tags) paint_tags(state, out, rect, in);
  if (vis.texts) paint_texts(state, out, rect, in);
}

}  // namespace dorvek
