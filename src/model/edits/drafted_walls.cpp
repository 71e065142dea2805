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

struct WallFrame {
  Vec3 origin;
  double dx, dy;  // along the axis, in plan
  double nx, ny;  // across it, to the left
  Vec3 at(double u, double w, double v) const {
    return {origin[0] + u * dx + w * nx, origin[1] + u * dy + w * ny, origin[2] + v};
  }
};

struct Faces {
  bool start, end, bottom, top;
};

// The box u0..u1 along the axis, w0..w1 across it and v0..v1 up, its two
// sides always, its other faces as asked.
void add_wall_box(MeshBuilder& mesh, const WallFrame& f, double u0, double u1, double v0, double v1,
                  double w0, double w1, Faces faces) {
  mesh_add_face(mesh, f.at(u0, w0, v0), f.at(u1, w0, v0), f.at(u1, w0, v1), f.at(u0, w0, v1));
  mesh_add_face(mesh, f.at(u0, w1, v0), f.at(u0, w1, v1), f.at(u1, w1, v1), f.at(u1, w1, v0));
  if (faces.start)
    mesh_add_face(mesh, f.at(u0, w0, v0), f.at(u0, w0, v1), f.at(u0, w1, v1), f.at(u0, w1, v0));
  if (faces.end)
    mesh_add_face(mesh, f.at(u1, w0, v0), f.at(u1, w1, v0), f.at(u1, w1, v1), f.at(u1, w0, v1));
  if (faces.bottom)
    mesh_add_face(mesh, f.at(u0, w0, v0), f.at(u0, w1, v0), f.at(u1, w1, v0), f.at(u1, w0, v0));
  if (faces.top)
    mesh_add_face(mesh, f.at(u0, w0, v1), f.at(u1, w0, v1), f.at(u1, w1, v1), f.at(u0, w1, v1));
}

// The material of the wall's first mesh, else none.
std::int64_t first_mesh_material(const Model& model, const Element& wall) {
  if (wall.parts.empty()) return quelmar::kNoMaterial;
  const quelmar::GeometryMesh* mesh = model.mesh(wall.parts.front().mesh_index);
  if (mesh == nullptr || mesh->material_runs.empty()) return quelmar::kNoMaterial;
  return mesh->material_runs.front().material_id;
}

}  // namespace

quelmar::GeometryMesh drafted_wall_mesh(const WallLayout& layout, std::int64_t material_id) {
  const double length = axis_length(layout);
  const double height = layout.height, half = layout.thickness / 2;
  const auto& [a, b] = layout.axis;
  const double plan = std::hypot(b[0] - a[0], b[1] - a[1]);
  const double dx = (b[0] - a[0]) / plan, dy = (b[1] - a[1]) / plan;
  const WallFrame frame{{a[0], a[1], a[2]}, dx, dy, -dy, dx};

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
      const Faces faces{i == 0 || !is_solid(i - 1, j), i + 1 == columns || !is_solid(i + 1, j),
                        j == 0 || !is_solid(i, j - 1), j + 1 == rows || !is_solid(i, j + 1)};
      add_wall_box(built, frame, us[i], us[i + 1], vs[j], vs[j + 1], -half, half, faces);
    }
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

void rebuild_wall_from_base_record(Model& model, const WallLayoutRecord& record, Element& wall) {
  const WallLayout& layout = record.layout;
  if (!is_valid_wall_layout(layout)) return;
  const std::uint32_t index =
      append_catalog_mesh(model, drafted_wall_mesh(layout, first_mesh_material(model, wall)));
  wall.parts = {MeshPlacement{index}};
  std::tie(wall.lo, wall.hi) = element_bounds_from_parts(wall.parts, *model.mesh_boxes);
  set_drafted_wall_quantities(layout, wall);
}

}  // namespace dorvek
