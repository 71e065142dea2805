#include "src/app/grid_lock_options/wall_grid_lock_options.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace dorvek {
namespace {

// How near a grid is: its nearer face. A distance that is not a number sorts
// last instead of breaking the ordering the sort relies on.
double nearness(const GridLockOption& o) {
  const double d = std::min(std::abs(o.minus_face_offset_mm), std::abs(o.plus_face_offset_mm));
  return std::isnan(d) ? std::numeric_limits<double>::infinity() : d;
}

bool nearer(const GridLockOption& a, const GridLockOption& b) {
  const double da = nearness(a), db = nearness(b);
  if (da != db) return da < db;
  return a.grid < b.grid;  // byte order, a prefix first
}

}  // namespace

WallGridLockDialog list_wall_grid_lock_options(const WallGridModel& model, std::int64_t wall_id) {
  WallGridLockDialog dialog;
  dialog.wall_id = wall_id;
  std::vector<std::string> labels = model.grid_labels();
  std::sort(labels.begin(), labels.end());
  labels.erase(std::unique(labels.begin(), labels.end()), labels.end());

  std::set<std::string> errors;
  for (const std::string& label : labels) {
    auto minus = model.inspect_wall_grid(wall_id, label, -1);
    if (!minus) {
      errors.insert(std::move(minus.error()));
      continue;  // the plus face is not measured after a refused minus face
    }
    auto plus = model.inspect_wall_grid(wall_id, label, 1);
    if (!plus) {
      errors.insert(std::move(plus.error()));
      continue;
    }
    dialog.options.push_back({label, *minus, *plus});
  }
  if (errors.size() == 1) dialog.error = *errors.begin();
  std::stable_sort(dialog.options.begin(), dialog.options.end(), nearer);

  const std::optional<WallGridLock> lock = model.lock_of_wall(wall_id);
  const auto locked =
      lock ? std::find_if(dialog.options.begin(), dialog.options.end(),
                          [&](const GridLockOption& o) { return o.grid == lock->grid; })
           : dialog.options.end();
  if (locked != dialog.options.end()) {
    dialog.selected = static_cast<std::size_t>(locked - dialog.options.begin());
    dialog.face = lock->face;
    dialog.offset_mm = lock->offset_mm;
  } else if (!dialog.options.empty()) {
    const GridLockOption& nearest = dialog.options.front();
    if (std::abs(nearest.plus_face_offset_mm) < std::abs(nearest.minus_face_offset_mm)) {
      dialog.face = 1;
      dialog.offset_mm = nearest.plus_face_offset_mm;
    } else {  // a tie chooses the minus face
      dialog.face = -1;
      dialog.offset_mm = nearest.minus_face_offset_mm;
    }
  }
  dialog.revision = model.revision();
  return dialog;
}

}  // namespace dorvek
