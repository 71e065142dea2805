#pragma once

// Checks of the meshes the editor makes, shared by the edit tests.

#include <array>
#include <cmath>
#include <map>
#include <utility>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/model.hpp"

namespace dorvek::test {

inline const quelmar::GeometryMesh& mesh_of(const Model& m, ElementId id) {
  return m.catalog.geometry->meshes.at(m.elements.at(id).parts.at(0).mesh_index);
}

// A closed surface turned outwards: after joining equal positions every
// directed edge has exactly one partner running the other way, each stored
// normal agrees with its triangle's turn, and the enclosed volume (the sum
// over the parts, overlaps counted twice) comes out positive. Returns that
// volume, NaN when the surface is open.
inline double closed_volume(const quelmar::GeometryMesh& mesh) {
  using Key = std::array<float, 3>;
  std::map<Key, std::uint32_t> welded;
  auto vertex = [&](std::uint32_t i) {
    const Key k{mesh.positions[3 * i], mesh.positions[3 * i + 1], mesh.positions[3 * i + 2]};
    return welded.emplace(k, static_cast<std::uint32_t>(welded.size())).first->second;
  };
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
  double volume = 0;
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    std::array<std::array<double, 3>, 3> p;
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t i = mesh.indices[t + c];
      for (int k = 0; k < 3; ++k) p[c][k] = mesh.positions[3 * i + k];
      ++edges[{vertex(mesh.indices[t + c]), vertex(mesh.indices[t + (c + 1) % 3])}];
    }
    const std::array<double, 3> u{p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]},
        w{p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    const std::array<double, 3> n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                                  u[0] * w[1] - u[1] * w[0]};
    const std::uint32_t first = mesh.indices[t];
    const double agree = n[0] * mesh.normals[3 * first] + n[1] * mesh.normals[3 * first + 1] +
                         n[2] * mesh.normals[3 * first + 2];
    if (std::hypot(n[0], n[1], n[2]) > 1e-9) {
      EXPECT_GT(agree, 0) << "triangle " << t / 3;
    }
    volume += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
               p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
               p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) /
              6;
  }
  for (const auto& [edge, count] : edges) {
    const auto back = edges.find({edge.second, edge.first});
    if (count != 1 || back == edges.end() || back->second != 1) return std::nan("");
  }
  return volume;
}

// The same for a body made of closed parts that may touch along edges (a
// rim standing on a slab's edge): after joining equal positions every
// directed edge is run the other way as often as this way, each stored
// normal agrees with its triangle's turn, and the enclosed volume (the sum
// over the parts, overlaps counted twice) comes out positive. Returns that
// volume, NaN when the surface is open.
inline double closed_parts_volume(const quelmar::GeometryMesh& mesh) {
  using Key = std::array<float, 3>;
  std::map<Key, std::uint32_t> welded;
  auto vertex = [&](std::uint32_t i) {
    const Key k{mesh.positions[3 * i], mesh.positions[3 * i + 1], mesh.positions[3 * i + 2]};
    return welded.emplace(k, static_cast<std::uint32_t>(welded.size())).first->second;
  };
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
  double volume = 0;
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    std::array<std::array<double, 3>, 3> p;
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t i = mesh.indices[t + c];
      for (int k = 0; k < 3; ++k) p[c][k] = mesh.positions[3 * i + k];
      ++edges[{vertex(mesh.indices[t + c]), vertex(mesh.indices[t + (c + 1) % 3])}];
    }
    const std::array<double, 3> u{p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]},
        w{p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    const std::array<double, 3> n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                                  u[0] * w[1] - u[1] * w[0]};
    const std::uint32_t first = mesh.indices[t];
    const double agree = n[0] * mesh.normals[3 * first] + n[1] * mesh.normals[3 * first + 1] +
                         n[2] * mesh.normals[3 * first + 2];
    if (std::hypot(n[0], n[1], n[2]) > 1e-9) {
      EXPECT_GT(agree, 0) << "triangle " << t / 3;
    }
    volume += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
               p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
               p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) /
              6;
  }
  for (const auto& [edge, count] : edges) {
    const auto back = edges.find({edge.second, edge.first});
    if (back == edges.end() || back->second != count) return std::nan("");
  }
  return volume;
}

}  // namespace dorvek::test
