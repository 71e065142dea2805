#pragma once

// Turning and moving an element the editor authored: its mesh parts, its
// wall line and its insertion point move together, so that whatever reads
// any of them (the 3D view, the wall frame, the joins, the save) sees the
// element at one place. Feet and radians; the turn is about the vertical.

#include <array>
#include <expected>
#include <string>

#include "src/model/model.hpp"

namespace dorvek {

// Every part's three axes turn by `angle` in plan; every part's origin and
// both wall-line ends turn about `centre` and then move by `offset`. The
// insertion point is the caller's.
void rotate_and_move(Element& element, const Point3d& centre, double angle,
                     const std::array<double, 3>& offset);

// The same about the element's insertion point, which then moves by the
// offset and takes the angle into its rotation. An element without one is
// refused ("Элемент не имеет точки вставки", translated) and left unchanged.
[[nodiscard]] std::expected<void, std::string> move_about_insertion_point(
    Element& element, double angle, const std::array<double, 3>& offset);

}  // namespace dorvek
