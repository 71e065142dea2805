/*
 * Builds a straight wall as a row of boxes, one for each layer with a positive width. Unusable
 * sizes are turned down first, then unit directions along and across the line are derived, and an
 * offset moves across the stack from layer to layer. Each face goes through the quad helper with
 * four vertices of its own, so neighbouring faces can keep different normals. Positions are
 * narrowed to float only when stored, while the bounds stay in double.
 */
#include "quelmar/grep_mesh/wall_box_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelmar {

void wall_mesh_add_quad(WallBoxMesh& mesh, const std::array<std::array<double, 3>, 4>& corners,
                        const std::array<double, 3>& normal, double u, double v) {
  // Taken before any vertex is pushed, so that the indices below point at this quad's own corners.
  const auto k = static_cast<std::uint32_t>(mesh.positions.size());
  const std::array<std::array<float, 2>, 4> uv = {{{0.f, 0.f},
                                                   {static_cast<float>(u), 0.f},
                                                   {static_cast<float>(u), static_cast<float>(v)},
                                                   {0.f, static_cast<float>(v)}}};
  for (std::size_t i = 0; i < 4; ++i) {
    mesh.positions.push_back({static_cast<float>(corners[i][0]), static_cast<float>(corners[i][1]),
                              static_cast<float>(corners[i][2])});
    mesh.normals.push_back({static_cast<float>(normal[0]), static_cast<float>(normal[1]),
                            static_cast<float>(normal[2])});
    mesh.uvs.push_back(uv[i]);
  }
  for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(k + i);
}

std::expected<WallBoxMesh, std::string> build_wall_box_mesh(const WallBoxSpec& spec) {
  const double dx = spec.end[0] - spec.start[0];
  const double dy = spec.end[1] - spec.start[1];
  const double length = std::hypot(dx, dy);
  // Written so that NaN inputs fail the checks too.
  if (!(length >= 0.000001)) return std::unexpected("Wall length must be non-zero");
  if (!(spec.height > 0)) return std::unexpected("Wall height must be positive");
  // Negative widths count in this sum, so layers of 0.1 and -0.2 are turned down although one of
  // them is positive.
  double total = 0;
  for (const auto& layer : spec.layers) total += layer.width_ft;
  if (spec.layers.empty() || !(total > 0))
    return std::unexpected("Wall total width must be positive");

  const double d[2] = {dx / length, dy / length};
  // The direction turned a quarter to the left: a line along +x has its normal along +y.
  const double n[2] = {-d[1], d[0]};
  const double z0 = spec.base, z1 = spec.base + spec.height;
  // The offset at which the first layer starts. For a total of 1 it is -0.5, 0 or -1, so the stack
  // spans -0.5 to 0.5, 0 to 1, or -1 to 0 across the line.
  double o = spec.location_line == 0 ? -total / 2 : spec.location_line == 1 ? 0 : -total;
  auto p = [&](double off, double z) {
    return std::array<double, 3>{spec.start[0] + off * n[0], spec.start[1] + off * n[1], z};
  };
  auto q = [&](double off, double z) {
    return std::array<double, 3>{spec.end[0] + off * n[0], spec.end[1] + off * n[1], z};
  };

  WallBoxMesh mesh;
  constexpr double big = std::numeric_limits<double>::max();
  // The bounds start inside out so that the first corner replaces them. A positive total means at
  // least one layer reaches the code that does so.
  mesh.bounds = {big, big, big, -big, -big, -big};
  for (const auto& layer : spec.layers) {
    const double w = layer.width_ft;
    if (!(w > 0)) continue;
    const double o0 = o, o1 = o + w;
    const auto first = static_cast<std::uint32_t>(mesh.indices.size());
    const double h = spec.height;
    // On all six faces the corners run clockwise as seen from outside the box; a new face has to
    // keep that order to match its neighbours.
    wall_mesh_add_quad(mesh, {p(o1, z0), q(o1, z0), q(o1, z1), p(o1, z1)}, {n[0], n[1], 0}, length,
                       h);
    wall_mesh_add_quad(mesh, {q(o0, z0), p(o0, z0), p(o0, z1), q(o0, z1)}, {-n[0], -n[1], 0},
                       length, h);
    wall_mesh_add_quad(mesh, {p(o0, z1), p(o1, z1), q(o1, z1), q(o0, z1)}, {0, 0, 1}, length, w);
    wall_mesh_add_quad(mesh, {p(o0, z0), q(o0, z0), q(o1, z0), p(o1, z0)}, {0, 0, -1}, length, w);
    wall_mesh_add_quad(mesh, {p(o0, z0), p(o1, z0), p(o1, z1), p(o0, z1)}, {-d[0], -d[1], 0}, w, h);
    wall_mesh_add_quad(mesh, {q(o1, z0), q(o0, z0), q(o0, z1), q(o1, z1)}, {d[0], d[1], 0}, w, h);
    mesh.layer_ranges.push_back({first, layer.value});
    // The box is upright, so its four base corners already give the full x and y extent.
    for (const auto& c : {p(o0, z0), p(o1, z0), q(o0, z0), q(o1, z0)}) {
      mesh.bounds[0] = std::min(mesh.bounds[0], c[0]);
      mesh.bounds[1] = std::min(mesh.bounds[1], c[1]);
      mesh.bounds[3] = std::max(mesh.bounds[3], c[0]);
      mesh.bounds[4] = std::max(mesh.bounds[4], c[1]);
    }
    mesh.bounds[2] = std::min(mesh.bounds[2], z0);
    mesh.bounds[5] = std::max(mesh.bounds[5], z1);
    o = o1;
  }
  return mesh;
}

}  // namespace quelmar
