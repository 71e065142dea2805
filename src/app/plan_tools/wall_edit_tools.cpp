/*
 * Turns clicks on the plan into wall edits: offset, split, trim to a corner and align.
 * wall_edit_click picks the handler by tool kind; offset and split finish in one click through
 * offset_target and split_target, which compute a result without changing the model, while trim
 * and align keep their first pick in the context's state and use tool.phase to tell the clicks
 * apart. The context is passed as const, yet handlers write the status, state and tool through it.
 * Pointer positions, grids and detail lines are in millimetres, but wall lines, frames and edits
 * are in feet, so each crossing goes through feet() or mm().
 */
#include "src/app/plan_tools/wall_edit_tools.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "quelmar/base/units.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/drafted_openings.hpp"
#include "src/model/edits/model_edit_services.hpp"
#include "src/model/edits/wall_offset.hpp"
#include "src/model/length_units.hpp"
#include "src/model/wall_split/wall_split.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
using Point = WallEditPoint;
using quelmar::kMillimetresPerFoot;

// Hover radii in screen points: the offset tool looks wide, the split tool
// close, as the pointer has to say where the cut goes.
constexpr double kOffsetReachPoints = 25;
// Divided by view.scale to get model millimetres, so the reach on screen stays the same at any
// zoom: at a scale of 0.1 points per millimetre, 6 points are 60 mm.
constexpr double kSplitReachPoints = 6;
// The faces of the thickest walls we look for lie this far from the axis:
// the plan's linework of a wall whose body is near is within this much more.
constexpr double kWallFaceReachMm = 600;

// Zero for parallel vectors; otherwise the product of both lengths and the sine of the angle
// between them.
double cross(Point p, Point q) { return p[0] * q[1] - p[1] * q[0]; }
Point minus(Point p, Point q) { return {p[0] - q[0], p[1] - q[1]}; }
Point feet(Point mm) { return {mm[0] / kMillimetresPerFoot, mm[1] / kMillimetresPerFoot}; }
Point mm(Point ft) { return {ft[0] * kMillimetresPerFoot, ft[1] * kMillimetresPerFoot}; }
Point xy(const Point3d& p) { return {p[0], p[1]}; }

// Ten screen points at the plan's zoom, as the selection picks.
double pick_tolerance(const PlanViewState& view) { return 10.0 / view.scale; }

// The nearest element of the plan's linework within r of the point.
std::optional<std::int64_t> pick_near(const PlanViewState& view, Point p, double r,
                                      const ElementIdSet& hidden) {
  // Without a hit grid nothing can be picked, which callers treat like a click on empty space.
  if (!view.hit_grid) return std::nullopt;
  return view.hit_grid->nearest_element(view.segments, p[0], p[1], r, hidden);
}

bool has_wall_line(const Model& model, std::optional<std::int64_t> id) {
  // Accepts a missing id so that a pick can be passed straight in; once this returns true, callers
  // may dereference both the id and the element's wall line.
  if (!id) return false;
  const Element* element = model.element(*id);
  return element && element->wall_line;
}

// A straight wall's frame usable for a body test: finite, of positive
// length and thickness.
std::optional<WallFrame> usable_frame(const Model& model, std::int64_t id) {
  const std::optional<WallFrame> frame = wall_frame(model, id);
  if (!frame) return std::nullopt;
  for (const double v : {frame->start[0], frame->start[1], frame->end[0], frame->end[1]})
    if (!std::isfinite(v)) return std::nullopt;
  // Written as a negated comparison so that NaN is refused too.
  if (!(frame->thickness > 0) || !std::isfinite(frame->thickness)) return std::nullopt;
  // Splitting later divides by the axis length, so coinciding ends are turned away here.
  if (xy(frame->start) == xy(frame->end)) return std::nullopt;
  return frame;
}

// The elements of the plan's linework near the point, nearest first.
std::vector<std::int64_t> near_items(const PlanViewState& view, Point p, double r,
                                     const ElementIdSet& hidden) {
  if (!view.hit_grid) return {};
  return view.hit_grid->items_near(view.segments, p[0], p[1], r, hidden);
}

std::string format_mm(const Model& model, double value_mm) {
  return format_length(model.unit, value_mm);
}

void offset_click(const WallEditContext& c, Point pointer) {
  // Everything that can be refused before the edit is settled here; offset_wall then receives the
  // shift already in feet and signed towards the pointer's side.
  const auto target = offset_target(c.model, c.view, c.options, pointer, c.hidden);
  if (!target) {
    c.status = target.error();
    return;
  }
  const auto moved = offset_wall(c.model, target->wall, target->offset_ft[0], target->offset_ft[1],
                                 c.options.offset_copy);
  if (!moved) {
    c.status = moved.error();
    return;
  }
  c.status = tr_format("Смещение на {0} выполнено.", format_mm(c.model, c.options.offset_mm));
}

void split_click(const WallEditContext& c, Point pointer) {
  const auto target = split_target(c.model, c.view, c.options, pointer, c.hidden);
  if (!target) {
    c.status = target.error();
    return;
  }
  const Point p{target->point_ft[0], target->point_ft[1]};
  // The cut uses the point that the target check returned, not the raw pointer, which may lie
  // beside the axis.
  const auto made = split_wall(c.model, target->wall, p);
  if (!made) {
    c.status = made.error();
    return;
  }
  // The target holds its axis by value in millimetres, so the two lengths reported are those of
  // the wall as it was before the cut. Only the cut point needs converting from feet.
  const Point a = target->axis_mm[0], b = target->axis_mm[1], at = mm(p);
  c.status = tr_format("Стена разделена на два сегмента ({0} + {1}).",
                       format_mm(c.model, std::hypot(at[0] - a[0], at[1] - a[1])),
                       format_mm(c.model, std::hypot(b[0] - at[0], b[1] - at[1])));
}

// The wall's end that moves to the corner x: the one on the far side of x
// from where the wall was picked, so the picked part stays.
WallLine trimmed(const WallLine& line, Point x, Point pick) {
  const Point a = xy(line.start), b = xy(line.end), d = minus(b, a);
  const double len2 = d[0] * d[0] + d[1] * d[1];
  WallLine out = line;
  // Only x and y move to the corner; the end keeps its own height.
  const auto move_start = [&] { out.start = {x[0], x[1], line.start[2]}; };
  const auto move_end = [&] { out.end = {x[0], x[1], line.end[2]}; };
  // With no direction to project on, the division below would be by almost zero, so the start is
  // simply moved.
  if (len2 < 1e-12) {
    move_start();
    return out;
  }
  // t places the corner along the wall and s the pick, with 0 at the start and 1 at the end. A
  // corner outside the wall extends the nearer end. Inside, the pick decides: on a wall from 0 to
  // 10 with the corner at 4 and the pick at 7, t = 0.4 is below s = 0.7, so the start moves and 4
  // to 10 remains.
  const double t = ((x[0] - a[0]) * d[0] + (x[1] - a[1]) * d[1]) / len2;
  const double s = ((pick[0] - a[0]) * d[0] + (pick[1] - a[1]) * d[1]) / len2;
  if (t <= 0)
    move_start();
  else if (t >= 1)
    move_end();
  else if (t < s)
    move_start();
  else
    move_end();
  return out;
}

void trim_click(const WallEditContext& c, Point pointer) {
  const double wide = 2.5 * pick_tolerance(c.view);
  const std::optional<std::int64_t> picked = pick_near(c.view, pointer, wide, c.hidden);
  // A missing first wall is treated as the first phase whatever the counter says, so the
  // dereference of first_wall further down always has a value.
  if (c.tool.phase == 0 || !c.state.first_wall) {
    if (!has_wall_line(c.model, picked)) {
      c.status = tr("Выберите первую прямую стену.");
      return;
    }
    if (c.model.pinned.contains(*picked)) {
      c.status = tr("Стена зафиксирована (PN).");
      return;
    }
    c.state.first_wall = *picked;
    // Stored in feet because trimmed() compares it with the wall line's own coordinates.
    c.state.first_pick_ft = feet(pointer);
    c.tool.phase = 1;
    c.tool.started = true;
    c.status = tr("Укажите оставляемую часть второй стены.");
    return;
  }
  const std::int64_t first = *c.state.first_wall;
  // A miss or a second click on the same wall keeps the first pick, so the user can simply try
  // again.
  if (!has_wall_line(c.model, picked) || *picked == first) {
    c.status = tr("Выберите другую прямую стену.");
    return;
  }
  // From here on the tool starts again, whatever the outcome.
  const Point first_pick = c.state.first_pick_ft;
  c.state.first_wall.reset();
  c.tool = Tool::initial(ToolKind::TrimToCorner);
  const std::int64_t second = *picked;
  // The first wall is tested again because the model can have changed between the two clicks; for
  // the same reason its line is looked up afresh below.
  if (c.model.pinned.contains(first) || c.model.pinned.contains(second)) {
    c.status = tr("Стена зафиксирована (PN).");
    return;
  }
  if (!has_wall_line(c.model, first)) {
    c.status = tr("Выберите первую прямую стену заново.");
    return;
  }
  const WallLine la = *c.model.element(first)->wall_line;
  const WallLine lb = *c.model.element(second)->wall_line;
  const Point a1 = xy(la.start), d1 = minus(xy(la.end), a1);
  const Point a2 = xy(lb.start), d2 = minus(xy(lb.end), a2);
  // The directions are not normalised, so this grows with both wall lengths as well as with the
  // angle. It also divides the next step, which is why near-zero values stop here.
  const double det = cross(d1, d2);
  if (std::abs(det) < 1e-9) {
    c.status = tr("Стены параллельны — угол построить нельзя.");
    return;
  }
  // Position of the crossing along the first axis, treated as an endless line. For a1 = (0, 0), d1
  // = (10, 0), a2 = (4, -5) and d2 = (0, 10), det is 100 and the numerator 40, so u = 0.4 and the
  // corner is (4, 0).
  const double u = cross(minus(a2, a1), d2) / det;
  const Point x{a1[0] + u * d1[0], a1[1] + u * d1[1]};
  std::vector<EditCommand> batch;
  const std::pair<std::int64_t, std::pair<WallLine, Point>> walls[] = {
      {first, {la, first_pick}}, {second, {lb, feet(pointer)}}};
  for (const auto& [id, line_pick] : walls) {
    const auto& [line, pick] = line_pick;
    const WallLine out = trimmed(line, x, pick);
    // A wall that already ends exactly at the corner gets no command; if neither wall changes, the
    // batch stays empty and the model is not touched.
    if (out.start == line.start && out.end == line.end) continue;
    batch.push_back(edit::ModifyWall{id, out.start, out.end, std::nullopt});
  }
  if (batch.empty()) {
    c.status = tr("Стены уже соединены в угол.");
    return;
  }
  // Both walls go in one call, since a corner needs the two changes together.
  const auto applied = c.model.apply_straight_wall_commands(std::move(batch));
  c.status = applied ? std::string(tr("Стены соединены в угол.")) : applied.error();
}

// The distance from p to the segment a-b (a zero-length one measures from a).
double segment_distance(Point a, Point b, Point p) {
  const Point d = minus(b, a);
  const double len2 = d[0] * d[0] + d[1] * d[1];
  const double t =
      len2 > 0 ? std::clamp(((p[0] - a[0]) * d[0] + (p[1] - a[1]) * d[1]) / len2, 0.0, 1.0) : 0.0;
  return std::hypot(a[0] + t * d[0] - p[0], a[1] + t * d[1] - p[1]);
}

void align_reference_click(const WallEditContext& c, Point point) {
  const double wide = 2.5 * pick_tolerance(c.view);
  // Shared by the three kinds of reference. The points must arrive in feet, as the target click
  // measures wall lines and insertion points against them.
  const auto set = [&](Point r1_ft, Point r2_ft, std::string text) {
    c.state.reference = std::array<Point, 2>{r1_ft, r2_ft};
    c.tool.phase = 1;
    c.tool.started = true;
    c.status = std::move(text);
  };
  const std::optional<std::int64_t> picked = pick_near(c.view, point, wide, c.hidden);
  // Walls come first, then grids, then detail lines. A nearest element that is no straight wall
  // does not end the search, and among grids or detail lines the first in the list within reach
  // wins, not the closest.
  if (has_wall_line(c.model, picked)) {
    const WallLine& line = *c.model.element(*picked)->wall_line;
    set(xy(line.start), xy(line.end),
        std::string(tr("Опорная стена задана. Укажите элемент или стену для выравнивания.")));
    return;
  }
  for (const GridLine& grid : c.model.grids)
    if (grid.level == c.view.level_index && segment_distance(grid.a, grid.b, point) <= wide) {
      set(feet(grid.a), feet(grid.b),
          tr_format("Опорная ось «{0}» задана. Укажите элемент для выравнивания.", grid.label));
      return;
    }
  for (const DetailLine& line : c.model.detail_lines)
    if (line.level == c.view.level_index && segment_distance(line.a, line.b, point) <= wide) {
      set(feet(line.a), feet(line.b),
          std::string(tr("Опорная линия задана. Укажите элемент или стену для выравнивания.")));
      return;
    }
  c.status = tr("Выберите опорную прямую стену, ось или линию детализации.");
}

bool is_document_element(const Model& model, std::int64_t id) {
  return !is_authored_element_id(id) && model.elements.contains(id);
}

void align_target_click(const WallEditContext& c, Point point) {
  const double wide = 2.5 * pick_tolerance(c.view);
  const std::optional<std::int64_t> picked = pick_near(c.view, point, wide, c.hidden);
  if (!picked) {
    c.status = tr("Укажите элемент для выравнивания.");
    return;
  }
  // Refusals up to this point leave the reference in place, so another element can be clicked.
  // Past them the tool starts over, even if the edit fails.
  if (c.model.pinned.contains(*picked)) {
    c.status = tr("Элемент зафиксирован (PN).");
    return;
  }
  // The binding copies both points, which matters because the next line empties the optional they
  // come from.
  const auto [r1, r2] = *c.state.reference;
  c.state.reference.reset();
  c.tool = Tool::initial(ToolKind::Align);
  const Point e = minus(r2, r1);
  double length = std::hypot(e[0], e[1]);
  if (length <= 1e-9) length = 1e-9;
  const Point u{e[0] / length, e[1] / length};
  // Unit normal, a quarter turn counter-clockwise from the reference direction; distances along it
  // are signed by side.
  const Point n{-e[1] / length, e[0] / length};
  const Element* element = c.model.element(*picked);
  // A wall that fails the document test is not turned; it can still be moved below if it has an
  // insertion point.
  if (element && element->wall_line && is_document_element(c.model, *picked)) {
    const WallLine& line = *element->wall_line;
    const Point a = xy(line.start), b = xy(line.end);
    const Point m{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
    const Point ab = minus(b, a);
    // Half the axis, signed so that the start stays on its side.
    const double half = std::copysign(std::hypot(ab[0], ab[1]) / 2, u[0] * ab[0] + u[1] * ab[1]);
    const double off = n[0] * (m[0] - r1[0]) + n[1] * (m[1] - r1[1]);
    const Point foot{m[0] - n[0] * off, m[1] - n[1] * off};
    const Point3d p1{foot[0] - u[0] * half, foot[1] - u[1] * half, line.start[2]};
    const Point3d p2{foot[0] + u[0] * half, foot[1] + u[1] * half, line.end[2]};
    const auto applied = c.model.apply_edit(edit::ModifyWall{*picked, p1, p2, std::nullopt});
    c.status = applied ? std::string(tr("Стена выровнена по опорной линии.")) : applied.error();
    return;
  }
  if (element && element->insert) {
    const Point p{(*element->insert)[0], (*element->insert)[1]};
    // Only the part of the offset across the reference is removed, so the element does not slide
    // along it. For a reference from (0, 0) to (0, 10) and an insertion point (3, 4), n is (-1, 0)
    // and off is -3; the move is (-3, 0), ending at (0, 4).
    const double off = n[0] * (p[0] - r1[0]) + n[1] * (p[1] - r1[1]);
    const auto applied = c.model.apply_edit(edit::Move{*picked, -n[0] * off, -n[1] * off, 0});
    c.status = applied ? std::string(tr("Элемент выровнен.")) : applied.error();
    return;
  }
  c.status = tr("Этот элемент нельзя выровнять.");
}

}  // namespace

// Gives the distance to the wall's rectangle, zero inside it, and to its axis segment. s is how
// far p lies past an end and q how far off the axis line. For an axis from (0, 0) to (1000, 0),
// thickness 200 and p = (1300, 500), s is 300 and q is 500, so the body is hypot(300, 400) = 500
// away and the axis about 583. Axis, thickness and point must share one unit.
WallBodyDistance wall_body_distance(Point a, Point b, double thickness, Point p) {
  const Point d = minus(b, a);
  const double len2 = d[0] * d[0] + d[1] * d[1];
  const double length = std::sqrt(len2);
  const double t = len2 < 1e-12 ? 0.0 : ((p[0] - a[0]) * d[0] + (p[1] - a[1]) * d[1]) / len2;
  const double s = std::abs(t - std::clamp(t, 0.0, 1.0)) * length;
  const Point ap = minus(p, a);
  const double q = length > 0 ? std::abs(cross(ap, d)) / length : std::hypot(ap[0], ap[1]);
  return {std::hypot(s, std::max(q - thickness / 2, 0.0)), std::hypot(s, q)};
}

std::expected<OffsetTarget, std::string> offset_target(const Model& model,
                                                       const PlanViewState& view,
                                                       const commands::ToolOptions& options,
                                                       Point pointer, const ElementIdSet& hidden) {
  const double d = options.offset_mm / kMillimetresPerFoot;
  // Zero, negative, infinite and NaN distances all end here; the side comes from the pointer,
  // never from the sign of the option.
  if (!std::isfinite(d) || !(d > 0))
    return std::unexpected(std::string(tr("Введите положительное расстояние смещения.")));
  const std::string none(tr("Щёлкните рядом с прямой стеной."));
  std::optional<WallFrame> frame;
  std::int64_t wall = 0;
  for (const std::int64_t id : near_items(view, pointer, kOffsetReachPoints / view.scale, hidden))
    if ((frame = wall_frame(model, id))) {
      wall = id;
      break;
    }
  if (!frame) return std::unexpected(none);
  const Point a = xy(frame->start), b = xy(frame->end);
  const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
  if (!std::isfinite(length) || !(length > 1e-9))
    return std::unexpected(
        std::string(tr("Смещение доступно для прямой стены с ненулевой длиной.")));
  const Point n{-(b[1] - a[1]) / length, (b[0] - a[0]) / length};
  const Point p = feet(pointer);
  const double side = n[0] * (p[0] - a[0]) + n[1] * (p[1] - a[1]);
  // The normal points left of start to end, and a pointer exactly on the axis counts as left. For
  // a wall along +X and 304.8 mm, d is 1 foot, so a pointer above the wall gives the offset (0, 1)
  // in feet.
  const double k = side >= 0 ? d : -d;
  OffsetTarget out;
  out.wall = wall;
  out.offset_ft = {k * n[0], k * n[1]};
  out.preview_mm = {mm({a[0] + out.offset_ft[0], a[1] + out.offset_ft[1]}),
                    mm({b[0] + out.offset_ft[0], b[1] + out.offset_ft[1]})};
  return out;
}

std::expected<SplitTarget, std::string> split_target(const Model& model, const PlanViewState& view,
                                                     const commands::ToolOptions& options,
                                                     Point pointer, const ElementIdSet& hidden) {
  const double tolerance = kSplitReachPoints / view.scale;
  struct Hit {
    std::int64_t id;
    WallFrame frame;
    WallBodyDistance distance;
  };
  std::optional<Hit> best;
  // The search reaches beyond the tolerance because the grid holds drawn lines: a click deep
  // inside a thick wall can be far from all of them. The body test below then applies the real
  // tolerance.
  for (const std::int64_t id : near_items(view, pointer, tolerance + kWallFaceReachMm, hidden)) {
    const std::optional<WallFrame> frame = usable_frame(model, id);
    if (!frame) continue;
    const WallBodyDistance hit = wall_body_distance(
        mm(xy(frame->start)), mm(xy(frame->end)), frame->thickness * kMillimetresPerFoot, pointer);
    if (!(hit.body <= tolerance)) continue;
    // Where walls overlap, as at a corner, several bodies are at distance 0, so the nearer axis
    // decides and then the lower id. The result therefore does not depend on the order of the
    // items.
    const bool better =
        !best || hit.body < best->distance.body ||
        (hit.body == best->distance.body &&
         (hit.axis < best->distance.axis || (hit.axis == best->distance.axis && id < best->id)));
    if (better) best = Hit{id, *frame, hit};
  }
  if (!best)
    return std::unexpected(std::string(tr("Щёлкните по прямой стене в точке разделения.")));
  const Point a = mm(xy(best->frame.start)), b = mm(xy(best->frame.end));
  const Point d = minus(b, a);
  const double length = std::hypot(d[0], d[1]);
  // Projects the pointer onto the axis. It is not clamped: the tolerance lets a click land
  // slightly past an end, and the resulting point is left for check_wall_split_point to judge.
  double t = ((pointer[0] - a[0]) * d[0] + (pointer[1] - a[1]) * d[1]) / (length * length);
  if (options.split_from_nearest_end) {
    const double s = options.split_distance_mm;
    if (!std::isfinite(s) || !(s > 0) || !(s < length))
      return std::unexpected(std::string(tr("Введите расстояние разделения меньше длины стены.")));
    // The pointer now only chooses the end to measure from, with the exact middle going to the
    // start. On a 4000 mm wall with a distance of 1000, a click at t = 0.7 gives 0.75, which is
    // 1000 mm from the end.
    t = t <= 0.5 ? s / length : 1 - s / length;
  }
  const Point at = feet({a[0] + t * d[0], a[1] + t * d[1]});
  const auto checked = check_wall_split_point(model, best->id, at);
  if (!checked) return std::unexpected(checked.error());
  // Asked before any cut is made, so a wall that cannot be edited is reported as an error of the
  // target itself.
  if (const auto editable = straight_wall_for_edit(model, best->id); !editable)
    return std::unexpected(editable.error());
  return SplitTarget{best->id, {a, b}, *checked, best->frame.thickness * kMillimetresPerFoot};
}

// Lists the same kinds that wall_edit_click dispatches; a new tool has to be added to both
// switches.
bool is_wall_edit_tool(ToolKind kind) {
  switch (kind) {
    case ToolKind::OffsetWall:
    case ToolKind::SplitWall:
    case ToolKind::TrimToCorner:
    case ToolKind::Align: return true;
    default: return false;
  }
}

// Align works from point and the other tools from pointer, both in plan millimetres. An Align
// phase without a stored reference goes back to choosing one, because the target click
// dereferences it. Other tool kinds are ignored.
void wall_edit_click(const WallEditContext& c, Point pointer, Point point) {
  switch (c.tool.kind) {
    case ToolKind::OffsetWall: offset_click(c, pointer); break;
    case ToolKind::SplitWall: split_click(c, pointer); break;
    case ToolKind::TrimToCorner: trim_click(c, pointer); break;
    case ToolKind::Align:
      if (c.tool.phase == 0 || !c.state.reference)
        align_reference_click(c, point);
      else
        align_target_click(c, point);
      break;
    default: break;
  }
}

}  // namespace dorvek
