/*
 * Turns a plane's origin, axes and envelope corners into a plan segment with a bottom and a top
 * height, and gives none as soon as one field is absent or out of shape.
 */
#include "quelmar/native_records/grid_plane_line.hpp"

#include <cmath>
#include <string>

namespace quelmar {
namespace {

std::optional<std::array<double, 3>> point_of(const Object& o, std::string_view name) {
  const ArchiveValue* v = o.field(name);
  return v ? v->finite_xyz() : std::nullopt;
}

}  // namespace

std::optional<GridLine> grid_line_of_plane(std::string_view name, const Object& plane) {
  const auto o = point_of(plane, "m_origin"), x = point_of(plane, "m_xVec"),
             y = point_of(plane, "m_yVec");
  if (!o || !x || !y) return std::nullopt;
  // With no z part and unit length, u bounds are plan distances along x and need no scaling.
  if (std::abs((*x)[2]) > 1e-8 || std::abs(std::hypot((*x)[0], (*x)[1]) - 1) > 1e-8)
    return std::nullopt;
  if ((*y)[0] != 0.0 || (*y)[1] != 0.0 || (*y)[2] != 1.0) return std::nullopt;
  const ArchiveValue* envelope = plane.field("m_Envelope");
  const Object* env = envelope ? envelope->get_if<av::Obj>() : nullptr;
  const ArchiveValue* corners = env ? env->field("m_corners") : nullptr;
  const auto* list = corners ? corners->get_if<av::List>() : nullptr;
  if (!list || list->items.size() != 2) return std::nullopt;
  const auto a = list->items[0].finite_xy(), b = list->items[1].finite_xy();
  if (!a || !b) return std::nullopt;
  GridLine line;
  line.name = std::string(name);
  // With origin (10, 20), x vector (1, 0) and u from -5 to 15, the segment runs from (5, 20) to
  // (25, 20).
  line.start = {(*o)[0] + (*a)[0] * (*x)[0], (*o)[1] + (*a)[0] * (*x)[1]};
  line.end = {(*o)[0] + (*b)[0] * (*x)[0], (*o)[1] + (*b)[0] * (*x)[1]};
  line.bottom = (*o)[2] + (*a)[1];
  line.top = (*o)[2] + (*b)[1];
  return line;
}

}  // namespace quelmar
