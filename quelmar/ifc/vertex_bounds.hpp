#pragma once

// The least and greatest coordinates of a mesh's vertices, in the
// positions' own floats: the box every element box, wall line and mesh box
// handed on is made from, taken over every placed mesh's every vertex at
// open.
//
// `positions` holds x, y, z per vertex; floats past the last whole vertex
// are not read. A vertex with a coordinate not finite is left out and
// clears `all_finite`. Of coordinates that compare equal (a zero of either
// sign) the bounds keep the first met, as a walk meeting the vertices in
// turn keeps it: the signs of zeros reach the mesh boxes handed on. With no
// vertex left in, `lo` is +infinity and `hi` -infinity.

#include <array>
#include <span>

namespace quelmar {

struct VertexBounds {
  std::array<float, 3> lo{};
  std::array<float, 3> hi{};
  bool all_finite = true;
};

VertexBounds vertex_bounds(std::span<const float> positions);

}  // namespace quelmar
