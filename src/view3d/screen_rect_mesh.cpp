/*
 * Decides whether a mesh drawn on the canvas touches a selection rectangle. Vertices are placed,
 * made relative to the scene origin and projected, and a vertex inside the rectangle settles the
 * answer at once. Otherwise each usable triangle is tested for holding a rectangle corner, which
 * finds a rectangle inside a triangle, and for an edge crossing a rectangle side, which finds
 * slivers passing right through.
 */
#include "src/view3d/screen_rect_mesh.hpp"

#include <optional>
#include <vector>

namespace dorvek {

namespace {

bool inside_rect(const ScreenRect& r, const glm::vec2& p) {
  return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

float cross2(const glm::vec2& a, const glm::vec2& b) { return a.x * b.y - a.y * b.x; }

// The three cross products tell on which side of each edge p lies; mixed signs mean outside, so
// either winding works. For (0,0), (4,0), (0,4), the point (1,1) gives 4, 8, 4 and is inside,
// while (5,1) gives 4, -8 and is outside. Zero counts for neither sign, so edge points are inside.
bool inside_triangle(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b,
                     const glm::vec2& c) {
  const float d1 = cross2(b - a, p - a), d2 = cross2(c - b, p - b), d3 = cross2(a - c, p - c);
  const bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

// Each segment must have its ends on different sides of the other's line, or an end exactly on it.
bool segments_cross(const glm::vec2& p1, const glm::vec2& p2, const glm::vec2& q1,
                    const glm::vec2& q2) {
  const float d1 = cross2(q2 - q1, p1 - q1), d2 = cross2(q2 - q1, p2 - q1);
  const float d3 = cross2(p2 - p1, q1 - p1), d4 = cross2(p2 - p1, q2 - p1);
  return ((d1 > 0) != (d2 > 0) || d1 == 0 || d2 == 0) &&
         ((d3 > 0) != (d4 > 0) || d3 == 0 || d4 == 0) &&
         !(d1 == 0 && d2 == 0);  // collinear segments count only through their end points
}

}  // namespace

bool mesh_crosses_screen_rect(const quelmar::GeometryMesh& mesh,
                              const quelmar::Transform& placement, const std::array<double, 3>& o,
                              const glm::mat4& view_proj, const ScreenRect& canvas,
                              const ScreenRect& selection) {
  const std::size_t n = mesh.positions.size() / 3;
  std::vector<std::optional<glm::vec2>> screen(n);
  for (std::size_t i = 0; i < n; ++i) {
    const quelmar::Vec3 w = placement.apply_point(
        {mesh.positions[3 * i], mesh.positions[3 * i + 1], mesh.positions[3 * i + 2]});
    const glm::vec3 s(float(w[0] - o[0]), float(w[1] - o[1]), float(w[2] - o[2]));
    screen[i] = project_to_rect(view_proj, canvas, s);
    if (screen[i] && inside_rect(selection, *screen[i])) return true;
  }
  // Listed in order around the rectangle, so corners k and k + 1 (modulo 4) bound one side;
  // another order would test diagonals.
  const std::array<glm::vec2, 4> corners{selection.min, glm::vec2(selection.max.x, selection.min.y),
                                         selection.max,
                                         glm::vec2(selection.min.x, selection.max.y)};
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const std::uint32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
    if (i0 >= n || i1 >= n || i2 >= n || !screen[i0] || !screen[i1] || !screen[i2]) continue;
    const glm::vec2 tri[3] = {*screen[i0], *screen[i1], *screen[i2]};
    for (const glm::vec2& c : corners)
      if (inside_triangle(c, tri[0], tri[1], tri[2])) return true;
    for (int e = 0; e < 3; ++e)
      for (int k = 0; k < 4; ++k)
        if (segments_cross(tri[e], tri[(e + 1) % 3], corners[k], corners[(k + 1) % 4])) return true;
  }
  return false;
}

}  // namespace dorvek
