#pragma once

// Wall-to-grid locks: one finish face of a straight wall held at a signed
// distance from a straight grid, so that moving the grid moves the wall.
//
// The lock section "/DORVEK.WallGridLocks" is the compact text of
// `WallGridLockDocument` ("Metadata" in messages):
//   {"version":1,"walls":{"4711":{"grid_id":311,"grid":"A","face":1,"offset_mm":-100.0}}}
// wall ids as quoted decimal keys in ascending numeric order (a repeated key
// keeps the later lock). The whole wall-to-grid state `WallGridState`
// ("State") travels in the snapshot extras as `wall_grid`.
//
// One frame for every signed quantity: `face`, `offset_mm` and `shifts_mm`
// are all measured along the grid's positive normal (grid_positive_normal),
// never along the wall's own normal. A wall drawn in the other direction, or
// flipped, then keeps the same lock; and the save, which moves grids by
// `shifts_mm`, needs nothing but the grid. For the same reason `shifts_mm` is
// keyed by grid id: a shift belongs to the grid that moves (the walls follow
// through their locks). The stored forms do not depend on either choice, so
// sections written under the other reading still read.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dorvek {

struct WallGridLock {
  std::int64_t grid_id = 0;
  std::string grid;  // the grid's exact name
  // 1: the face on the positive side of the grid's positive normal (the axis
  // offset by half the thickness along it); -1: the face on the negative side.
  std::int8_t face = 1;
  double offset_mm = 0.0;  // that face's signed distance from the grid line

  friend bool operator==(const WallGridLock&, const WallGridLock&) = default;
};

using WallGridLocks = std::map<std::int64_t, WallGridLock>;  // wall id -> lock

struct WallGridLockDocument {
  std::uint32_t version = 1;
  WallGridLocks walls;
  friend bool operator==(const WallGridLockDocument&, const WallGridLockDocument&) = default;
};

// What a lock must be to be taken from a document or written into one: wall
// id and grid id at least 1, a grid name, face -1 or 1, a finite offset.
bool is_valid_lock(std::int64_t wall_id, const WallGridLock& lock);

// One straight grid as the lock state knows it; plan feet.
struct GridRecord {
  std::string name;
  std::array<double, 2> a{};
  std::array<double, 2> b{};
  double z_min = 0.0;
  double z_max = 0.0;
  friend bool operator==(const GridRecord&, const GridRecord&) = default;
};

// The unit normal (-dy, dx)/L of the line a->b, turned so that its component
// of larger magnitude is positive (x decides a tie); none for a line shorter
// than 1e-6 ft or of no finite length.
std::optional<std::array<double, 2>> grid_positive_normal(const GridRecord& grid);

// Grid-head settings of plans read from the document's grid records.
struct GridPlanBubbles {
  // grid name -> (grid element id, grid type id)
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> grids;
  // grid type id -> (bubble at end 1, bubble at end 2)
  std::map<std::int64_t, std::pair<bool, bool>> styles;
  // view id -> grid id -> end-bubble override value
  std::map<std::int64_t, std::map<std::int64_t, std::int64_t>> views;
  // grid type id -> head symbol id
  std::map<std::int64_t, std::int64_t> symbols;
  friend bool operator==(const GridPlanBubbles&, const GridPlanBubbles&) = default;
};

struct WallGridState {
  // Copied, moved and destroyed out of line: made inline, they were
  // compiled again in each unit that holds the model.
  WallGridState() = default;
  WallGridState(const WallGridState& other);
  WallGridState(WallGridState&& other) noexcept;
  WallGridState& operator=(const WallGridState& other);
  WallGridState& operator=(WallGridState&& other) noexcept;
  ~WallGridState();

  std::vector<std::pair<std::int64_t, GridRecord>> grids;  // in document order
  WallGridLocks locks;                                     // as they are now in the editor
  WallGridLocks source_locks;                // as the document's lock section held them
  std::map<std::int64_t, double> shifts_mm;  // grid id -> pending shift along its positive normal
  std::optional<std::string> read_error;     // why the document's lock section was refused
  GridPlanBubbles plan_bubbles;
  friend bool operator==(const WallGridState&, const WallGridState&) = default;
};

}  // namespace dorvek
