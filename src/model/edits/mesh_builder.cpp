/*
 * Collects flat-shaded faces in plain position, normal and index buffers and turns them into a
 * finished mesh with its bounding box. A segment box is made of six faces, each face computes its
 * normal in double precision, and mesh_add_quad appends it as two triangles in float. Faces never
 * share vertices, so each keeps its own normal and edges stay sharp.
 */
#include "src/model/edits/mesh_builder.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace dorvek {
namespace {

using V = std::array<double, 3>;

V sub(const V& a, const V& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// The unit normal of the face a, b, ..., d turning counter-clockwise seen
// from where it points; zero for a face without area.
MeshCorner face_normal(const V& a, const V& b, const V& d) {
  const V u = sub(b, a), w = sub(d, a);
  // Cross product of the edges a-b and a-d: b one unit along x and d one along y from a give (0,
  // 0, 1). The third corner is not looked at, so the face should be flat.
  const V n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
  const double length = std::hypot(n[0], n[1], n[2]);
  // The length is the area spanned by the two edges; dividing by one near zero would put
  // infinities or NaN into the normals.
  if (!(std::isfinite(length) && length > 1e-12)) return {0, 0, 0};
  return {static_cast<float>(n[0] / length), static_cast<float>(n[1] / length),
          static_cast<float>(n[2] / length)};
}

MeshCorner narrow(const V& p) {
  return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
}

}  // namespace

void mesh_add_face(MeshBuilder& mesh, const MeshPoint& a, const MeshPoint& b, const MeshPoint& c,
                   const MeshPoint& d) {
  mesh_add_quad(mesh, {narrow(a), narrow(b), narrow(c), narrow(d)}, face_normal(a, b, d));
}

void mesh_add_quad(MeshBuilder& mesh, const std::array<MeshCorner, 4>& corners,
                   const MeshCorner& normal) {
  // Written in place rather than inserted three values at a time: walls
  // with many openings add hundreds of faces each.
  const std::size_t at = mesh.positions.size();
  // Three floats make a vertex, so 24 stored floats give first vertex 8 and indices 8, 9, 10 and
  // 8, 10, 11. The old size must be read before the resize.
  const auto first = static_cast<std::uint32_t>(at / 3);
  mesh.positions.resize(at + 12);
  mesh.normals.resize(at + 12);
  // Both pointers are taken after the resizes, which may move the buffers.
  float* position = mesh.positions.data() + at;
  float* direction = mesh.normals.data() + at;
  for (const MeshCorner& corner : corners)
    for (std::size_t k = 0; k < 3; ++k) {
      *position++ = corner[k];
      *direction++ = normal[k];
    }
  mesh.indices.insert(mesh.indices.end(),
                      {first, first + 1, first + 2, first, first + 2, first + 3});
}

void mesh_add_segment_box(MeshBuilder& mesh, const std::array<double, 2>& start,
                          const std::array<double, 2>& end, double bottom_start, double bottom_end,
                          double height, double width) {
  const double dx = end[0] - start[0], dy = end[1] - start[1];
  // The lower bound avoids dividing by zero when both ends coincide; the direction is then zero
  // and the box has no width.
  const double length = std::max(std::hypot(dx, dy), 0.00001);
  const double ax = dx / length, ay = dy / length;
  // For a run along +x with width 2 this is (0, 1), so left lies towards +y.
  const double lx = -ay * width / 2, ly = ax * width / 2;  // half the width, to the left
  auto corner = [&](bool at_end, bool on_left, bool on_top) -> V {
    const auto& p = at_end ? end : start;
    const double s = on_left ? 1 : -1;
    const double z = (at_end ? bottom_end : bottom_start) + (on_top ? height : 0);
    return {p[0] + lx * s, p[1] + ly * s, z};
  };
  // Start/end, left/right, bottom/top.
  const V s_r_b = corner(false, false, false), s_l_b = corner(false, true, false);
  const V e_r_b = corner(true, false, false), e_l_b = corner(true, true, false);
  const V s_r_t = corner(false, false, true), s_l_t = corner(false, true, true);
  const V e_r_t = corner(true, false, true), e_l_t = corner(true, true, true);
  // The corner order makes each normal point outwards when width and height are positive. For a
  // level run along +x this face goes first towards +y and its other edge towards +x, which gives
  // a normal pointing down.
  mesh_add_face(mesh, s_r_b, s_l_b, e_l_b, e_r_b);  // bottom
  mesh_add_face(mesh, s_r_t, e_r_t, e_l_t, s_l_t);  // top
  mesh_add_face(mesh, s_r_b, e_r_b, e_r_t, s_r_t);  // right side
  mesh_add_face(mesh, e_l_b, s_l_b, s_l_t, e_l_t);  // left side
  mesh_add_face(mesh, s_l_b, s_r_b, s_r_t, s_l_t);  // start
  mesh_add_face(mesh, e_r_b, e_l_b, e_l_t, e_r_t);  // end
}

BuiltMesh mesh_from_buffers(MeshBuilder builder) {
  BuiltMesh out;
  MeshBox box{};
  bool finite = builder.positions.size() >= 3;
  for (std::size_t i = 0; finite && i + 2 < builder.positions.size(); i += 3)
    for (int k = 0; k < 3; ++k) {
      const float v = builder.positions[i + static_cast<std::size_t>(k)];
      if (!std::isfinite(v)) {
        // The break leaves only the axis loop; the flag ends the outer one.
        finite = false;
        break;
      }
      // The first vertex seeds both bounds. Without that, the zeros in `box` would pull the origin
      // in: x values 5 and 8 must give 5 to 8, not 0 to 8.
      if (i == 0 || v < box[static_cast<std::size_t>(k)]) box[static_cast<std::size_t>(k)] = v;
      if (i == 0 || v > box[static_cast<std::size_t>(k) + 3])
        box[static_cast<std::size_t>(k) + 3] = v;
    }
  // An empty builder or a coordinate that is not finite gives a zero box, yet the buffers are
  // still handed over as they are.
  out.box = finite ? box : MeshBox{};
  out.mesh.vertices = std::move(builder.positions);
  out.mesh.normals = std::move(builder.normals);
  out.mesh.indices = std::move(builder.indices);
  return out;
}

}  // namespace dorvek
