#include "src/model/edits/drafted_walls.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/edits/mesh_builder.hpp"
#include "src/model/edits/wall_pieces.hpp"
#include "src/model/element_build.hpp"

namespace dorvek {
namespace {

constexpr std::int64_t kCurveElemLength = -1004005;     // CURVE_ELEM_LENGTH
constexpr std::int64_t kHostAreaComputed = -1012805;    // HOST_AREA_COMPUTED
constexpr std::int64_t kHostVolumeComputed = -1012806;  // HOST_VOLUME_COMPUTED

using Vec3 = MeshPoint;

double axis_length(const WallLayout& layout) {
  const auto& [a, b] = layout.axis;
  return std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
}

// The sorted breaks 0, `end` and both ends of every opening along one
// direction, each value once.
template <typename Ends>
std::vector<double> breaks(const WallLayout& layout, double end, Ends ends) {
  std::vector<double> out{0.0, end};
  for (const WallOpening& o : layout.openings) {
    const auto [lo, hi] = ends(o);
    out.push_back(lo);
    out.push_back(hi);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// A point of the wall's own frame: u along the axis, w across it to the
// left, v above the base.
struct AxisFrame {
  Vec3 origin;
  double dx, dy;  // along the axis, in plan
  double nx, ny;  // across it, to the left
  Vec3 at(double u, double w, double v) const {
    return {origin[0] + u * dx + w * nx, origin[1] + u * dy + w * ny, origin[2] + v};
  }
};

AxisFrame axis_frame(const WallLayout& layout) {
  const auto& [a, b] = layout.axis;
  const double plan = std::hypot(b[0] - a[0], b[1] - a[1]);
  const double dx = (b[0] - a[0]) / plan, dy = (b[1] - a[1]) / plan;
  return {{a[0], a[1], a[2]}, dx, dy, -dy, dx};
}

// The material of the wall's first mesh, else none.
std::int64_t first_mesh_material(const Model& model, const Element& wall) {
  if (wall.parts.empty()) return quelmar::kNoMaterial;
  const quelmar::GeometryMesh* mesh = model.mesh(wall.parts.front().mesh_index);
  if (mesh == nullptr || mesh->material_runs.empty()) return quelmar::kNoMaterial;
  return mesh->material_runs.front().material_id;
}

}  // namespace

void mesh_add_wall_quad(MeshBuilder& mesh, const std::array<MeshPoint, 4>& p) {
  const Vec3 u{p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
  const Vec3 w{p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
  const Vec3 n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
  const double length = std::hypot(n[0], n[1], n[2]);
  const auto narrow = [](const Vec3& v) {
    return MeshCorner{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
  };
  mesh_add_quad(mesh, {narrow(p[0]), narrow(p[1]), narrow(p[2]), narrow(p[3])},
                narrow({n[0] / length, n[1] / length, n[2] / length}));
}

void mesh_add_wall_box(MeshBuilder& mesh, const WallLayout& layout, std::array<double, 2> along,
                       std::array<double, 2> above, std::array<double, 2> across,
                       WallBoxFaces faces) {
  const AxisFrame f = axis_frame(layout);
  const auto [u0, u1] = along;
  const auto [v0, v1] = above;
  const auto [w0, w1] = across;
  const auto P = [&](double u, double w, double v) { return f.at(u, w, v); };
  mesh_add_wall_quad(mesh, {P(u0, w0, v0), P(u1, w0, v0), P(u1, w0, v1), P(u0, w0, v1)});
  mesh_add_wall_quad(mesh, {P(u0, w1, v0), P(u0, w1, v1), P(u1, w1, v1), P(u1, w1, v0)});
  if (faces.start)
    mesh_add_wall_quad(mesh, {P(u0, w0, v0), P(u0, w0, v1), P(u0, w1, v1), P(u0, w1, v0)});
  if (faces.end)
    mesh_add_wall_quad(mesh, {P(u1, w0, v0), P(u1, w1, v0), P(u1, w1, v1), P(u1, w0, v1)});
  if (faces.bottom)
    mesh_add_wall_quad(mesh, {P(u0, w0, v0), P(u0, w1, v0), P(u1, w1, v0), P(u1, w0, v0)});
  if (faces.top)
    mesh_add_wall_quad(mesh, {P(u0, w0, v1), P(u1, w0, v1), P(u1, w1, v1), P(u0, w1, v1)});
}

MeshBuilder drafted_wall_buffers(const WallLayout& layout) {
  const double length = axis_length(layout);
  const double height = layout.height, half = layout.thickness / 2;

  const std::vector<double> us = breaks(layout, length, [](const WallOpening& o) {
    return std::pair{o.from, o.to};
  });
  const std::vector<double> vs = breaks(layout, height, [](const WallOpening& o) {
    return std::pair{o.bottom, o.top};
  });
  const std::size_t columns = us.size() - 1, rows = vs.size() - 1;
  // A cell is void when its centre lies strictly inside an opening.
  std::vector<char> solid(columns * rows, 1);
  for (std::size_t i = 0; i < columns; ++i)
    for (std::size_t j = 0; j < rows; ++j) {
      const double u = (us[i] + us[i + 1]) / 2, v = (vs[j] + vs[j + 1]) / 2;
      for (const WallOpening& o : layout.openings)
        if (o.from < u && u < o.to && o.bottom < v && v < o.top) solid[i * rows + j] = 0;
    }
  const auto is_solid = [&](std::size_t i, std::size_t j) { return solid[i * rows + j] != 0; };

  MeshBuilder built;
  for (std::size_t i = 0; i < columns; ++i)
    for (std::size_t j = 0; j < rows; ++j) {
      if (!is_solid(i, j)) continue;
      const WallBoxFaces faces{i == 0 || !is_solid(i - 1, j),
                               i + 1 == columns || !is_solid(i + 1, j),
                               j == 0 || !is_solid(i, j - 1), j + 1 == rows || !is_solid(i, j + 1)};
      mesh_add_wall_box(built, layout, {us[i], us[i + 1]}, {vs[j], vs[j + 1]}, {-half, half},
                        faces);
    }
  return built;
}

quelmar::GeometryMesh drafted_wall_mesh(const WallLayout& layout, std::int64_t material_id) {
  MeshBuilder built = drafted_wall_buffers(layout);
  quelmar::GeometryMesh mesh;
  mesh.start_material_run(material_id);
  mesh.positions = std::move(built.positions);
  mesh.normals = std::move(built.normals);
  mesh.indices = std::move(built.indices);
  return mesh;
}

void set_drafted_wall_quantities(const WallLayout& layout, Element& wall) {
  double cut = 0;
  for (const WallOpening& o : layout.openings) cut += (o.to - o.from) * (o.top - o.bottom);
  const double length = axis_length(layout);
  const double area = layout.height * length - cut;
  // Parameters the wall does not have are not added.
  set_double_param(wall, kCurveElemLength, length, false);
  set_double_param(wall, kHostAreaComputed, area, false);
  set_double_param(wall, kHostVolumeComputed, layout.thickness * area, false);
}

void rebuild_drafted_wall_mesh(Model& model, const WallLayout& layout, Element& wall) {
  if (!is_valid_wall_layout(layout)) return;
  const std::uint32_t index =
      append_catalog_mesh(model, drafted_wall_mesh(layout, first_mesh_material(model, wall)));
  wall.parts = {MeshPlacement{index}};
  std::tie(wall.lo, wall.hi) = element_bounds_from_parts(wall.parts, *model.mesh_boxes);
  set_drafted_wall_quantities(layout, wall);
}

}  // namespace dorvek
