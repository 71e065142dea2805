/*
 * Grows a triangle mesh held as flat float and index arrays, either vertex by vertex or by copying
 * another mesh in. Points and normals arrive as doubles and are narrowed to float when stored, a
 * normal going in beside each new position so that the two arrays stay in step. Copying a mesh
 * takes this mesh's vertex count as a base and adds it to the vertex numbers that come across.
 * That base is read from `positions`, so runs and faces have to be moved over before the positions
 * are.
 */
#include "quelmar/grep_mesh/geometry_mesh.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "quelmar/grep_mesh/vec3_math.hpp"

namespace quelmar {

namespace {
using vec::normalised;

void push3(std::vector<float>& out, const Vec3& v) {
  out.push_back(static_cast<float>(v[0]));
  out.push_back(static_cast<float>(v[1]));
  out.push_back(static_cast<float>(v[2]));
}
}  // namespace

void GeometryMesh::clear() {
  positions.clear();
  normals.clear_keeping_room();
  indices.clear_keeping_room();
  material_runs.clear();
  analytic_faces.clear();
}

void GeometryMesh::shrink_to_fit() {
  positions.shrink_to_fit();
  normals.shrink_to_fit();
  indices.shrink_to_fit();
  material_runs.shrink_to_fit();
  analytic_faces.shrink_to_fit();
}

// Three floats go to a vertex: 10 vertices and 12 indices ask an empty mesh for room for 30, 30
// and 12 items.
void GeometryMesh::reserve_for(std::size_t vertices, std::size_t more_indices) {
  if (empty()) {
    positions.reserve(3 * vertices);
    normals.reserve(3 * vertices);
    indices.reserve(more_indices);
    return;
  }
  reserve_more(positions, 3 * vertices);
  reserve_more(normals, 3 * vertices);
  reserve_more(indices, more_indices);
}

void GeometryMesh::push_vertex(const Vec3& point, const Vec3& normal) {
  push3(positions, point);
  push3(normals.edit(), normal);
}

namespace {
// The coordinates of `points` as one run of doubles, in order: a Vec3 is
// three doubles with nothing between them.
static_assert(sizeof(Vec3) == 3 * sizeof(double));
// `front()` of an empty span is undefined, so no points give a null pointer with length 0.
std::span<const double> coordinates_of(std::span<const Vec3> points) {
  return {points.empty() ? nullptr : points.front().data(), 3 * points.size()};
}

// Appends `values` converted to float, each rounded to nearest as
// `static_cast` rounds it: one range insert checks the room once and
// constructs the new floats from the doubles, where a resize first filled
// them with zeros (out of line) and then wrote them over.
void append_as_floats(std::vector<float>& out, std::span<const double> values) {
  out.insert(out.end(), values.begin(), values.end());
}

// Appends `normal` `count` times, through a small block of its copies: a
// few inserts of whole blocks, no zero fill.
void append_repeated(std::vector<float>& out, const Vec3& normal, std::size_t count) {
  constexpr std::size_t kBlock = 32;
  std::array<float, 3 * kBlock> block;
  // Entries past `filled` stay uninitialised. They are never copied, since no insert below takes
  // more than min(count, 32) normals.
  const std::size_t filled = std::min(count, kBlock);
  for (std::size_t i = 0; i < filled; ++i) {
    block[3 * i] = static_cast<float>(normal[0]);
    block[3 * i + 1] = static_cast<float>(normal[1]);
    block[3 * i + 2] = static_cast<float>(normal[2]);
  }
  // Grown at once, as a resize or a single insert would grow it.
  const std::size_t size = out.size();
  // Up to 32 normals go in with one insert, which grows the vector itself. More would take several
  // inserts and could move the data several times: 90 floats and 40 normals reserve 90 + max(90,
  // 120) = 210 here.
  if (count > kBlock && size + 3 * count > out.capacity())
    out.reserve(size + std::max(size, 3 * count));
  // 70 normals go in as blocks of 32, 32 and 6; a count of zero inserts nothing.
  while (count != 0) {
    const std::size_t n = std::min(count, kBlock);
    out.insert(out.end(), block.begin(), block.begin() + 3 * n);
    count -= n;
  }
}
}  // namespace

void GeometryMesh::push_vertices(std::span<const Vec3> points, const Vec3& normal) {
  append_as_floats(positions, coordinates_of(points));
  append_repeated(normals.edit(), normal, points.size());
}

void GeometryMesh::push_vertices(std::span<const Vec3> points, std::span<const Vec3> normals_of) {
  append_as_floats(positions, coordinates_of(points));
  // `normals_of` must hold at least as many entries as `points`; further ones are ignored.
  append_as_floats(normals.edit(), coordinates_of(normals_of.first(points.size())));
}

void GeometryMesh::push_analytic_face(AnalyticFace face) {
  analytic_faces.push_back(std::move(face));
}

void GeometryMesh::append_runs_and_faces(const GeometryMesh& other) {
  // Must still be the count before `other`'s vertices arrive, so callers run this ahead of their
  // position inserts.
  const std::uint32_t base = vertex_count();
  for (const MaterialRun& run : other.material_runs) {
    // With 6 vertices here ending in material 5, runs {0, 5} and {3, 8} of `other` add just {9,
    // 8}.
    if (!material_runs.empty() && material_runs.back().material_id == run.material_id) continue;
    material_runs.push_back({run.first_vertex + base, run.material_id});
  }
  reserve_more(analytic_faces, other.analytic_faces.size());
  for (const AnalyticFace& face : other.analytic_faces) {
    AnalyticFace moved{{}, face.vertex_start + base, face.vertex_end + base};
    moved.boundary_edges.reserve(face.boundary_edges.size());
    // Adding one base to both ends keeps a < b and the ascending order of the pairs.
    for (const auto& [a, b] : face.boundary_edges)
      moved.boundary_edges.emplace_back(a + base, b + base);
    analytic_faces.push_back(std::move(moved));
  }
}

void GeometryMesh::append(const GeometryMesh& other) {
  const std::uint32_t base = vertex_count();
  append_runs_and_faces(other);
  positions.insert(positions.end(), other.positions.begin(), other.positions.end());
  normals.insert(normals.end(), other.normals.begin(), other.normals.end());
  // Leftover indices that make no triangle are dropped: 7 indices copy 6.
  const std::size_t whole = other.indices.size() / 3 * 3;
  std::vector<std::uint32_t>& own = indices.edit();
  const std::size_t at = own.size();
  own.resize(at + whole);
  const std::uint32_t* from = other.indices.data();
  std::uint32_t* to = own.data() + at;
  for (std::size_t i = 0; i < whole; ++i) to[i] = base + from[i];
}

void GeometryMesh::append_transformed(const GeometryMesh& other, const Transform& t) {
  const std::uint32_t base = vertex_count();
  append_runs_and_faces(other);
  const std::size_t n = other.vertex_count();
  reserve_more(positions, 3 * n);
  reserve_more(normals, 3 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const float* p = &other.positions[3 * i];
    push3(positions, t.apply_point({p[0], p[1], p[2]}));
  }
  std::vector<float>& own_normals = normals.edit();
  // Stops where `other` has no complete normal left, so a short normals list is not read past its
  // end.
  for (std::size_t i = 0; i < n && 3 * i + 2 < other.normals.size(); ++i) {
    const float* d = &other.normals[3 * i];
    push3(own_normals, normalised(t.apply_direction({d[0], d[1], d[2]})));
  }
  const std::size_t whole = other.indices.size() / 3 * 3;
  std::vector<std::uint32_t>& own = indices.edit();
  reserve_more(own, whole);
  // A mirroring transform turns triangles over, so two corners are swapped to keep the winding on
  // the normals' side: 0, 1, 2 on base 10 becomes 10, 12, 11.
  const bool mirrors = t.determinant() < 0;
  for (std::size_t i = 0; i < whole; i += 3) {
    const std::uint32_t a = other.indices[i], b = other.indices[i + 1], c = other.indices[i + 2];
    if (mirrors) {
      own.insert(own.end(), {base + a, base + c, base + b});
    } else {
      own.insert(own.end(), {base + a, base + b, base + c});
    }
  }
}

}  // namespace quelmar
