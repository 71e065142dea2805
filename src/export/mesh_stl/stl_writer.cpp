#include "src/export/mesh_stl/stl_writer.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "quelmar/base/units.hpp"
#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "src/export/mesh_walk/placement.hpp"
#include "src/export/mesh_walk/triangle_bound.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/wall_joints/solid_layers/wall_layer_solids.hpp"

namespace dorvek {

namespace {

using quelmar::kMillimetresPerFoot;
constexpr std::size_t kHeaderBytes = 84;
constexpr std::size_t kTriangleBytes = 50;

using Corner = std::array<float, 3>;

bool corner_at(const quelmar::GeometryMesh& mesh, std::uint32_t index, const Placement& t,
               Corner& out) {
  const std::array<double, 3> world = place_point(
      t, mesh.positions[3 * index], mesh.positions[3 * index + 1], mesh.positions[3 * index + 2]);
  for (int axis = 0; axis < 3; ++axis) {
    out[axis] = static_cast<float>(world[axis] * kMillimetresPerFoot);
    if (!std::isfinite(out[axis])) return false;
  }
  return true;
}

Corner face_normal(const Corner& a, const Corner& b, const Corner& c) {
  const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  Corner n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const float inverse = 1.0f / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(std::isfinite(inverse) && inverse > 0)) return {0, 0, 0};
  for (float& component : n) component *= inverse;
  return n;
}

void put_floats(std::uint8_t*& at, const Corner& values) {
  // Every supported target is little-endian, as the file is.
  std::memcpy(at, values.data(), sizeof values);
  at += sizeof values;
}

// Calls visit(A, B, C) for every triangle the file holds, in walk order:
// walls a join changed as their joined solids (their stored boxes would
// overlap at every corner and run through each other), every other element
// as its placed meshes, a mirrored placement with B and C exchanged. The
// triangles left out are added to `left_out`.
template <typename Visit>
void walk_triangles(const Model& model, const WallSolids& joined, MeshLeftOut& left_out,
                    Visit&& visit) {
  for (const auto& [id, element] : model.elements) {
    if (const auto found = joined.find(id); found != joined.end()) {
      const WallSolid& solid = found->second;
      const auto count = static_cast<std::uint32_t>(solid.positions.size() / 3);
      const auto corner = [&](std::uint32_t v, Corner& c) {
        for (int axis = 0; axis < 3; ++axis) {
          c[axis] = static_cast<float>((solid.positions[3 * v + axis] + solid.translation[axis]) *
                                       kMillimetresPerFoot);
          if (!std::isfinite(c[axis])) return false;
        }
        return true;
      };
      for (std::size_t i = 0; i + 2 < solid.indices.size(); i += 3) {
        const std::uint32_t a = solid.indices[i], b = solid.indices[i + 1],
                            c = solid.indices[i + 2];
        if (a >= count || b >= count || c >= count) {
          ++left_out.outside_mesh;
          continue;
        }
        Corner A, B, C;
        if (!corner(a, A) || !corner(b, B) || !corner(c, C)) {
          ++left_out.non_finite;
          continue;
        }
        visit(A, B, C);
      }
      continue;
    }
    for (const MeshPlacement& part : element.parts) {
      const quelmar::GeometryMesh* mesh = model.mesh(part.mesh_index);
      if (!mesh) continue;
      const std::uint32_t count = mesh->vertex_count();
      const bool mirrored = placement_mirrors(part.transform);
      const std::size_t corners = mesh->indices.size() / 3 * 3;
      for (std::size_t i = 0; i < corners; i += 3) {
        std::uint32_t a = mesh->indices[i], b = mesh->indices[i + 1], c = mesh->indices[i + 2];
        if (a >= count || b >= count || c >= count) {
          ++left_out.outside_mesh;
          continue;
        }
        if (mirrored) std::swap(b, c);
        Corner A, B, C;
        if (!corner_at(*mesh, a, part.transform, A) || !corner_at(*mesh, b, part.transform, B) ||
            !corner_at(*mesh, c, part.transform, C)) {
          ++left_out.non_finite;
          continue;
        }
        visit(A, B, C);
      }
    }
  }
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> write_stl(const Model& model) {
  MeshLeftOut left_out;
  return write_stl(model, left_out);
}

std::expected<std::vector<std::uint8_t>, std::string> write_stl(const Model& model,
                                                                MeshLeftOut& left_out) {
  const WallSolids joined = build_wall_layer_solids(model, {});
  // The count is refused before the file is made: four thousand million
  // triangles would take hundreds of GiB first. Only a model whose meshes
  // hold more triangles than the count allows is walked twice, to find how
  // many are left out.
  std::size_t triangles = export_triangle_bound(model, joined);
  if (triangles > std::numeric_limits<std::uint32_t>::max()) {
    MeshLeftOut counted;
    triangles = 0;
    walk_triangles(model, joined, counted,
                   [&](const Corner&, const Corner&, const Corner&) { ++triangles; });
    if (triangles > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(
          tr_format("В модели {0} треугольников: двоичный STL вмещает не больше 4 294 967 295.",
                    std::to_string(triangles)));
    }
  }

  std::vector<std::uint8_t> out(kHeaderBytes + kTriangleBytes * triangles, 0);
  std::memcpy(out.data(), kStlHeaderText.data(), kStlHeaderText.size());
  std::uint8_t* at = out.data() + kHeaderBytes;
  walk_triangles(model, joined, left_out, [&](const Corner& a, const Corner& b, const Corner& c) {
    for (const Corner& values : {face_normal(a, b, c), a, b, c}) put_floats(at, values);
    at += 2;  // the attribute, zero
  });
  const auto written = static_cast<std::size_t>(at - out.data() - kHeaderBytes) / kTriangleBytes;
  out.resize(kHeaderBytes + kTriangleBytes * written);
  const auto n = static_cast<std::uint32_t>(written);
  for (int k = 0; k < 4; ++k)
    out[80 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(n >> (8 * k));
  return out;
}

}  // namespace dorvek
