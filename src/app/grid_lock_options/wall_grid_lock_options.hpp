#pragma once

// The state of the wall-to-grid lock dialog when it opens: every grid line
// the selected wall can be locked to, with the distances of both wall faces,
// nearest first, and a preselected grid, face and distance (the wall's
// current lock, else the nearest face of the nearest grid).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/records/wall_grid_lock.hpp"

namespace dorvek {

// What the listing reads of the open model.
class WallGridModel {
 public:
  virtual ~WallGridModel() = default;
  // Labels of the model's grid lines, in any order, repeats allowed.
  virtual std::vector<std::string> grid_labels() const = 0;
  // The signed distance in millimetres of the wall's face (-1 or +1) from the
  // grid, or the reason the wall cannot be locked to it.
  virtual std::expected<double, std::string> inspect_wall_grid(std::int64_t wall_id,
                                                               std::string_view grid,
                                                               int face) const = 0;
  // The wall's current lock, if it has one.
  virtual std::optional<WallGridLock> lock_of_wall(std::int64_t wall_id) const = 0;
  // Counts the model's changes; the dialog compares it to notice a change.
  virtual std::uint64_t revision() const = 0;
};

struct GridLockOption {
  std::string grid;
  double minus_face_offset_mm = 0;
  double plus_face_offset_mm = 0;
  friend bool operator==(const GridLockOption&, const GridLockOption&) = default;
};

struct WallGridLockDialog {
  std::vector<GridLockOption> options;
  // Set when some grid could not be measured and every failure said the same.
  std::optional<std::string> error;
  std::uint64_t revision = 0;
  std::int64_t wall_id = 0;
  std::size_t selected = 0;
  double offset_mm = 0;
  std::int8_t face = 1;
  // How far "Переместить" moves the locked grid; 0 on every rebuild.
  double move_mm = 0;
  // Why the last action was refused, shown under the panel until the grid
  // or face choice changes.
  std::optional<std::string> message;
};

// Never fails: measurement failures end up in `error`.
WallGridLockDialog list_wall_grid_lock_options(const WallGridModel& model, std::int64_t wall_id);

}  // namespace dorvek
