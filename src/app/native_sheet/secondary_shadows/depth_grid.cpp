#include "src/app/native_sheet/secondary_shadows/depth_grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dorvek::native_sheet {
namespace {

std::uint32_t saturated_cells(float value) {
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

}  // namespace dorvek::native_sheet
