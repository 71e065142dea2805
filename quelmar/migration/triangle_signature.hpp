#pragma once

// The shape of one element as migration compares it across files: every
// placed triangle in world coordinates, each vertex rounded to thousandths
// of a foot, the three vertices of a triangle sorted and the triangles
// sorted, so that two elements of equal shape give equal lists whatever
// the order of their meshes, triangles and vertices.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"

namespace quelmar {

// Nine coordinates in thousandths of a foot: three vertices, each x, y, z.
using SignatureTriangle = std::array<std::int64_t, 9>;
using TriangleSignature = std::vector<SignatureTriangle>;

// Coordinates beyond this many feet, or not finite, are no geometry to compare.
inline constexpr double kMaxSignatureFeet = 1e12;

enum class SignatureError {
  MissingMesh,     // an instance names a mesh the model does not have
  BadCoordinates,  // a placed vertex is not finite or beyond kMaxSignatureFeet
  BadTriangle,     // a triangle indexes past its mesh's vertices
};

// An incomplete trailing vertex or triangle of a mesh is ignored.
std::expected<TriangleSignature, SignatureError> element_triangle_signature(
    std::span<const GeometryMesh> meshes, std::span<const MeshInstance> instances);

}  // namespace quelmar
