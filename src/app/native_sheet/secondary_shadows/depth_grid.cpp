/*
 * Lays a view's crop box out as a row-major grid of depths and turns a cell with its stored depth
 * back into a point in feet. make_depth_grid sizes the grid and leaves `perspective` empty; once
 * that is set, both conversions undo the camera's scaling, otherwise depths pass through
 * unchanged.
 */
#include "src/app/native_sheet/secondary_shadows/depth_grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dorvek::native_sheet {
namespace {

std::uint32_t saturated_cells(float value) {
  // Written as a negation so that NaN, zero and negative sizes also give one cell; the cap below
  // keeps the cast within what 32 bits can hold.
  if (!(value > 1)) return 1;
  if (value >= static_cast<float>(std::numeric_limits<std::uint32_t>::max()))
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

}  // namespace

DepthGrid make_depth_grid(const ViewBounds& bounds, bool opaque_depths) {
  DepthGrid grid;
  grid.bounds = bounds;
  const float width = bounds.x_max - bounds.x_min, height = bounds.y_max - bounds.y_min;
  grid.cells_per_foot = 896.0f / std::max(width, height);
  grid.cols = saturated_cells(std::ceil(width * grid.cells_per_foot));
  grid.rows = saturated_cells(std::ceil(height * grid.cells_per_foot));
  const std::size_t cells = static_cast<std::size_t>(grid.cols) * grid.rows;
  grid.depth_all.assign(cells, std::numeric_limits<float>::infinity());
  if (opaque_depths) grid.depth_opaque.assign(cells, std::numeric_limits<float>::infinity());
  return grid;
}

float grid_true_depth(const DepthGrid& grid, float depth) {
  if (!grid.perspective) return depth;
  // depth = R·R/front − R·R/d, so 1/d = 1/front − depth/(R·R).
  const double r = grid.perspective->reference;
  // With R 20 and front 2, a kept depth of 180 gives 1/2 − 180/400 = 0.05, so 20 ft; from 200 up
  // there is no finite distance left.
  const double inverse = 1 / grid.perspective->front - static_cast<double>(depth) / (r * r);
  return inverse > 0 ? static_cast<float>(1 / inverse) : std::numeric_limits<float>::infinity();
}

std::array<float, 3> grid_surface_point(const DepthGrid& grid, std::size_t cell, float depth) {
  const float col = static_cast<float>(cell % grid.cols);
  const float row = static_cast<float>(cell / grid.cols);
  const float x = grid.bounds.x_min + (col + 0.5f) / grid.cells_per_foot;
  const float y = grid.bounds.y_min + (row + 0.5f) / grid.cells_per_foot;
  if (!grid.perspective) return {x, y, depth};
  const float d = grid_true_depth(grid, depth);
  const double back = static_cast<double>(d) / grid.perspective->reference;
  return {static_cast<float>(x * back), static_cast<float>(y * back), d};
}

}  // namespace dorvek::native_sheet
