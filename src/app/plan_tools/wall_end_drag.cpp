#include "src/app/plan_tools/wall_end_drag.hpp"

#include <cmath>
#include <expected>
#include <string>

#include "quelmar/base/units.hpp"
#include "src/app/plan_tools/selection_marks.hpp"
#include "src/app/plan_tools/tool_previews.hpp"
#include "src/app/plan_tools/wall_tool.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/drafted_wall_mirror.hpp"
#include "src/model/length_units.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_canvas_frame.hpp"

namespace dorvek {
namespace {

using Point = std::array<double, 2>;

using quelmar::kMillimetresPerFoot;
constexpr Rgba8 kDragBlue{0, 115, 217, 255};

Point mm(const std::array<double, 3>& ft) {
  return {ft[0] * kMillimetresPerFoot, ft[1] * kMillimetresPerFoot};
}

glm::vec2 screen(const PlanViewState& view, const PlanCanvasRect& rect, Point p) {
  const auto s = plan_model_to_screen(view, rect, p);
  return {s[0], s[1]};
}

float distance(glm::vec2 a, std::array<float, 2> b) { return std::hypot(a.x - b[0], a.y - b[1]); }

// The press takes the grip it lands on, the start's first; a pinned wall's
// grip stays put and the press selects as any other.
bool take_grip(PlanViewState& view, PlanToolSession& session, const WallEndDragInput& in,
               const PlanToolContext& c) {
  const Element* wall = selected_wall(c.model, c.tool, c.selection);
  if (!wall) return false;
  const auto [start, finish] = *wall_grip_axis(c.model, *wall);
  std::optional<std::uint8_t> end;
  if (distance(screen(view, in.rect, mm(start)), in.press_pos) <= kWallGripPoints)
    end = 0;
  else if (distance(screen(view, in.rect, mm(finish)), in.press_pos) <= kWallGripPoints)
    end = 1;
  if (!end) return false;
  if (const auto pinned = grip_drag_refusal(c.model, wall->id)) {
    c.status = tr(*pinned);
    return false;
  }
  session.wall_end_drag = WallEndDrag{wall->id, *end, start, finish, in.press_pos, false};
  return true;
}

// A wall that hosts drafted openings: its end moves with the openings kept
// where they are from the other end, the wall and its leaves built anew; the
// selection follows the new wall.
std::expected<void, std::string> move_hosting_wall_end(const WallEndDrag& drag, Point to_ft,
                                                       const PlanToolContext& c) {
  auto moved = move_drafted_wall_end(c.model, drag.wall,
                                     drag.end == 0 ? WallEnd::Start : WallEnd::End, to_ft);
  if (!moved) return std::unexpected(std::move(moved.error()));
  for (const auto& [was, now] : *moved)
    if (c.selection.erase(was)) c.selection.insert(now);
  return {};
}

// The dragged end moved to `to` (plan mm, the end's height kept) as one
// undo step, or the refusal in the status line with the model as it was.
void commit(const WallEndDrag& drag, Point to, const PlanToolContext& c) {
  std::array<double, 3> start = drag.start, finish = drag.finish;
  std::array<double, 3>& moved = drag.end == 0 ? start : finish;
  moved[0] = to[0] / kMillimetresPerFoot;
  moved[1] = to[1] / kMillimetresPerFoot;
  const std::array<double, 3>& fixed = drag.end == 0 ? finish : start;
  const double length_mm =
      std::hypot(moved[0] - fixed[0], moved[1] - fixed[1]) * kMillimetresPerFoot;
  if (!(length_mm >= kShortestDraggedWallMm)) return;
  // The wall or a door in it may have been pinned while it was dragged.
  if (const auto pinned = grip_drag_refusal(c.model, drag.wall)) {
    c.status = tr(*pinned);
    return;
  }
  auto applied = c.model.wall_bases.contains(drag.wall)
                     ? move_hosting_wall_end(drag, {moved[0], moved[1]}, c)
                     : c.model.apply_edit(edit::ModifyWall{drag.wall, start, finish, std::nullopt});
  if (!applied) {
    c.status = std::move(applied.error());
    return;
  }
  c.status = tr_format("Длина стены изменена: {0}", format_length(c.model.unit, length_mm));
}

}  // namespace

WallEndDragOutcome wall_end_drag_frame(PlanViewState& view, PlanToolSession& session,
                                       const WallEndDragInput& in, const PlanToolContext& c) {
  WallEndDragOutcome out;
  if (!session.wall_end_drag) {
    if (!in.pressed || !take_grip(view, session, in, c)) return out;
  }
  out.holds = true;
  WallEndDrag& held = *session.wall_end_drag;
  if (in.pointer && std::hypot((*in.pointer)[0] - held.press[0], (*in.pointer)[1] - held.press[1]) >
                        kClickSlopPoints)
    held.moved = true;
  const WallEndDrag drag = held;
  // The wall went away, or another tool came, while it was dragged.
  const Element* wall = c.model.element(drag.wall);
  if (in.escape || !wall || !wall_grip_axis(c.model, *wall)) {
    session.wall_end_drag.reset();
    return out;
  }
  if (!in.pointer) {
    // Nowhere to put the end: a release here lets go of it.
    if (in.released) session.wall_end_drag.reset();
    return out;
  }
  const Point fixed = mm(drag.end == 0 ? drag.finish : drag.start);
  view.snap = effective_snap_flags(c.options);
  // The wall's own outline follows the pointer's end about: nothing to
  // snap to.
  ElementIdSet excluded = c.hidden;
  excluded.insert(drag.wall);
  // As the wall tool's clicks snap: to another wall's axis end first, so
  // that the walls meet on their stored axes, then to the plan's lines.
  const Point p0 = plan_screen_to_model(view, in.rect, *in.pointer);
  SnapResult snapped{p0, PlanSnapKind::None};
  if (!in.shift && view.snap_on(PlanSnapFlag::On))
    snapped = snap_to_wall_axes(c.model, view, p0, fixed, excluded);
  if (snapped.kind == PlanSnapKind::None)
    snapped = plan_object_snap(view, p0, fixed, in.shift, excluded);
  out.point = snapped.point;
  out.snap = snapped.kind;
  if (in.released) {
    session.wall_end_drag.reset();
    // A click on a grip is no drag: the end stays where it is, not where
    // within the grip the pointer pressed.
    if (drag.moved) commit(drag, snapped.point, c);
    return out;
  }
  const glm::vec2 at = screen(view, in.rect, snapped.point);
  paint_snap_marker(out.overlay, at, snapped.kind);
  out.overlay.line(screen(view, in.rect, fixed), at, kDragBlue, 1.2f);
  const double length_mm = std::hypot(snapped.point[0] - fixed[0], snapped.point[1] - fixed[1]);
  out.overlay.text({(*in.pointer)[0] + 12, (*in.pointer)[1]},
                   format_length(c.model.unit, length_mm), 12.0f, kDragBlue,
                   TextAnchor::LeftBottom);
  return out;
}

}  // namespace dorvek
