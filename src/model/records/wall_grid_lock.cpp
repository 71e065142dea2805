/*
 * Decides whether a wall's lock to a grid can be stored, derives the direction its signed
 * distances run along, and defines the copying, moving and destruction of the grid state in this
 * one unit.
 */
#include "src/model/records/wall_grid_lock.hpp"

#include <cmath>

namespace dorvek {

WallGridState::WallGridState(const WallGridState& other) = default;
WallGridState::WallGridState(WallGridState&& other) noexcept = default;
WallGridState& WallGridState::operator=(const WallGridState& other) = default;
WallGridState& WallGridState::operator=(WallGridState&& other) noexcept = default;
WallGridState::~WallGridState() = default;

bool is_valid_lock(std::int64_t wall_id, const WallGridLock& lock) {
  return wall_id >= 1 && lock.grid_id >= 1 && !lock.grid.empty() &&
         (lock.face == 1 || lock.face == -1) && std::isfinite(lock.offset_mm);
}

std::optional<std::array<double, 2>> grid_positive_normal(const GridRecord& grid) {
  const double dx = grid.b[0] - grid.a[0];
  const double dy = grid.b[1] - grid.a[1];
  const double length = std::hypot(dx, dy);
  if (!std::isfinite(length) || length < 1e-6) return std::nullopt;
  std::array<double, 2> n{-dy / length, dx / length};
  const double major = std::abs(n[0]) >= std::abs(n[1]) ? n[0] : n[1];
  // A line from (10,0) to (0,0) first gives (0,-1); the flip makes it (0,1), as for the same line
  // drawn the other way.
  if (major < 0) n = {-n[0], -n[1]};
  return n;
}

}  // namespace dorvek
