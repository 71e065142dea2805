/*
 * Applies one rigid motion to whatever places an element: a plan turn about a given centre, then a
 * shift. The insertion-point variant takes its centre from the element, hands parts and wall line
 * to the general one, and updates the insertion point itself afterwards.
 */
#include "src/model/edits/element_placement.hpp"

#include <cmath>

#include "src/i18n/tr.hpp"

namespace dorvek {

void rotate_and_move(Element& element, const Point3d& centre, double angle,
                     const std::array<double, 3>& offset) {
  const double c = std::cos(angle), s = std::sin(angle);
  const auto turn = [&](double& x, double& y) {
    const double tx = c * x - s * y, ty = s * x + c * y;
    x = tx;
    y = ty;
  };
  // With centre (10, 0), a quarter turn and offset (1, 0, 0), the point (12, 0) becomes (2, 0),
  // then (0, 2), then (11, 2).
  const auto place = [&](double& x, double& y, double& z) {
    x -= centre[0];
    y -= centre[1];
    turn(x, y);
    x += centre[0] + offset[0];
    y += centre[1] + offset[1];
    z += offset[2];
  };
  for (MeshPlacement& part : element.parts.edit()) {
    auto& t = part.transform;
    // Axes are directions, so neither centre nor offset applies to them.
    for (int axis = 0; axis < 3; ++axis) turn(t[axis * 3], t[axis * 3 + 1]);
    place(t[9], t[10], t[11]);
  }
  if (element.wall_line) {
    WallLine& line = element.wall_line.edit();
    for (Point3d* p : {&line.start, &line.end}) place((*p)[0], (*p)[1], (*p)[2]);
  }
}

std::expected<void, std::string> move_about_insertion_point(Element& element, double angle,
                                                            const std::array<double, 3>& offset) {
  if (!element.insert) return std::unexpected(std::string(tr("Элемент не имеет точки вставки")));
  auto& insert = element.insert.edit();
  rotate_and_move(element, {insert[0], insert[1], insert[2]}, angle, offset);
  for (int k = 0; k < 3; ++k) insert[k] += offset[k];
  insert[3] += angle;
  return {};
}

}  // namespace dorvek
