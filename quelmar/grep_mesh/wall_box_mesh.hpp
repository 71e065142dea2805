#pragma once

// The triangle mesh of a straight layered wall: one box per layer, side by
// side across the wall line as the wall's location line places the stack.
// Used when a wall is created or previewed before Revit has drawn it.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace quelmar {

struct WallBoxLayer {
  double width_ft = 0;  // layers of width <= 0 take no space and get no faces
  double value = 0;     // handed through to the layer's range (e.g. a material id)
  double unused = 0;
};

struct WallBoxSpec {
  std::vector<WallBoxLayer> layers;
  std::array<double, 2> start{};  // wall line, feet
  std::array<double, 2> end{};
  double base = 0;    // base elevation, feet
  double height = 0;  // feet
  // 0: the line runs through the middle of the stack; 1: it is the stack's
  // first face; any other value: its last face.
  std::uint8_t location_line = 0;
};

struct WallLayerRange {
  std::uint32_t first_index = 0;  // index count at which the layer's triangles begin
  double value = 0;
};

struct WallBoxMesh {
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 3>> normals;
  std::vector<std::array<float, 2>> uvs;
  std::vector<std::uint32_t> indices;
  std::vector<WallLayerRange> layer_ranges;
  std::array<double, 6> bounds{};  // min x, y, z, max x, y, z
};

std::expected<WallBoxMesh, std::string> build_wall_box_mesh(const WallBoxSpec& spec);

// Appends one quad: four corners with the normal, texture coordinates
// (0,0) (u,0) (u,v) (0,v), and the triangles (k, k+1, k+2) (k, k+2, k+3).
void wall_mesh_add_quad(WallBoxMesh& mesh, const std::array<std::array<double, 3>, 4>& corners,
                        const std::array<double, 3>& normal, double u, double v);

}  // namespace quelmar
