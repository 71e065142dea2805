#include "src/model/save/wall_join_hint.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "src/i18n/tr.hpp"

namespace dorvek {
namespace {

constexpr double kJoinSlackFt = 1.0 / 304.8;  // 1 mm

// A wall as the join test sees it: its location line in plan, its
// thickness and the heights it spans.
struct WallSpan {
  ElementId id = 0;
  double ax = 0, ay = 0, bx = 0, by = 0;
  double thickness = 0;
  double bottom = 0, top = 0;
};

WallSpan span_of(ElementId id, const WallLine& line, double dx = 0, double dy = 0, double dz = 0) {
  const double bottom = std::min(line.start[2], line.end[2]) + dz;
  return {id,
          line.start[0] + dx,
          line.start[1] + dy,
          line.end[0] + dx,
          line.end[1] + dy,
          line.thickness,
          bottom,
          bottom + line.height};
}

double distance_to_segment(double px, double py, const WallSpan& w) {
  const double vx = w.bx - w.ax, vy = w.by - w.ay;
  const double length2 = vx * vx + vy * vy;
  double t = length2 > 0 ? ((px - w.ax) * vx + (py - w.ay) * vy) / length2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (w.ax + t * vx), py - (w.ay + t * vy));
}

// Whether the two location lines cross in plan, each passing through the
// other (an X, or a T or L met exactly): no end need lie near the other.
bool lines_cross(const WallSpan& a, const WallSpan& b) {
  const auto side = [](double ax, double ay, double bx, double by, double px, double py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
  };
  const double a1 = side(a.ax, a.ay, a.bx, a.by, b.ax, b.ay);
  const double a2 = side(a.ax, a.ay, a.bx, a.by, b.bx, b.by);
  const double b1 = side(b.ax, b.ay, b.bx, b.by, a.ax, a.ay);
  const double b2 = side(b.ax, b.ay, b.bx, b.by, a.bx, a.by);
  return a1 * a2 <= 0 && b1 * b2 <= 0 && !(a1 == 0 && a2 == 0);
}

bool meet(const WallSpan& a, const WallSpan& b) {
  if (a.top <= b.bottom || b.top <= a.bottom) return false;
  if (lines_cross(a, b)) return true;
  const double reach = (std::max(a.thickness, 0.0) + std::max(b.thickness, 0.0)) / 2 + kJoinSlackFt;
  return distance_to_segment(a.ax, a.ay, b) <= reach ||
         distance_to_segment(a.bx, a.by, b) <= reach ||
         distance_to_segment(b.ax, b.ay, a) <= reach || distance_to_segment(b.bx, b.by, a) <= reach;
}

bool same_axis(const std::array<Point3d, 2>& axis, const WallSpan& span) {
  constexpr double kSame = 1e-9;
  return std::abs(axis[0][0] - span.ax) <= kSame && std::abs(axis[0][1] - span.ay) <= kSame &&
         std::abs(axis[1][0] - span.bx) <= kSame && std::abs(axis[1][1] - span.by) <= kSame;
}

// Whether the last save wrote a wall at this very place: it needs no new hint.
bool saved_there(const Model& model, const WallSpan& span) {
  if (span.id != 0) {
    const auto saved = model.saved_wall_axes.find(span.id);
    return saved != model.saved_wall_axes.end() && same_axis(saved->second, span);
  }
  return std::any_of(model.saved_wall_axes.begin(), model.saved_wall_axes.end(),
                     [&](const auto& entry) { return same_axis(entry.second, span); });
}

// The walls as the session's wall commands left them (a reshaped wall as it
// is now, a copy where it was placed) less those the last save already wrote
// there, and the walls the last save wrote that stand elsewhere now (an undo
// took them back).
std::vector<WallSpan> changed_walls(const Model& model) {
  std::vector<WallSpan> out;
  const auto add = [&](const WallSpan& span) {
    if (!saved_there(model, span)) out.push_back(span);
  };
  for (const EditCommand& command : model.journal) {
    const Element* source = model.element(command_element(command));
    if (source == nullptr || !source->wall_line) continue;
    const WallLine& line = *source->wall_line;
    if (std::holds_alternative<edit::ModifyWall>(command)) {
      add(span_of(source->id, line));
    } else if (const auto* copy = std::get_if<edit::Copy>(&command)) {
      add(span_of(0, line, copy->dx, copy->dy, copy->dz));
    } else if (const auto* copy_wall = std::get_if<edit::CopyWall>(&command)) {
      WallLine placed = line;
      placed.start = copy_wall->p1;
      placed.end = copy_wall->p2;
      if (copy_wall->height) placed.height = *copy_wall->height;
      add(span_of(0, placed));
    }
  }
  for (const auto& [id, axis] : model.saved_wall_axes) {
    const Element* wall = model.element(id);
    if (wall == nullptr || !wall->wall_line) continue;
    const WallSpan now = span_of(id, *wall->wall_line);
    if (!same_axis(axis, now)) out.push_back(now);
  }
  return out;
}

}  // namespace

bool wall_joins_changed(const Model& model) {
  if (model.revision == model.saved_revision) return false;
  const std::vector<WallSpan> changed = changed_walls(model);
  if (changed.empty()) return false;
  for (const auto& [id, e] : model.elements) {
    if (!e.wall_line) continue;
    const WallSpan other = span_of(id, *e.wall_line);
    for (const WallSpan& wall : changed) {
      // A copy lies where its source was moved to: the source is another
      // wall; a reshaped wall is not its own neighbour.
      if (wall.id != 0 && wall.id == id) continue;
      if (wall.id == 0 && other.ax == wall.ax && other.ay == wall.ay && other.bx == wall.bx &&
          other.by == wall.by && other.bottom == wall.bottom)
        continue;  // the copy itself, once the model holds it
      if (meet(wall, other)) return true;
    }
  }
  return false;
}

std::optional<std::string> wall_join_hint(const Model& model) {
  if (!wall_joins_changed(model)) return std::nullopt;
  if (model.rvt_version == 2023u)
    return std::string(
        tr("Для нативных стыков выделите стены и экспортируйте граф Dynamo через "
           "меню «Файл» → «Экспорт»."));
  return std::string(tr("Стены записаны отдельно. Проверьте нативные стыки в Revit."));
}

}  // namespace dorvek
