#pragma once

// The check of a stored wall-openings record: every opening must lie strictly
// inside its wall.

#include <span>

namespace dorvek {

// True when some opening breaks 0 < from < to < wall length or
// 0 <= bottom < top < wall height (a NaN breaks every comparison). An opening
// may sit on the floor line but not start at the wall's start. `Opening` has
// the members from, to, bottom and top.
template <class Opening>
bool has_opening_outside_wall(std::span<const Opening> openings, double wall_length,
                              double wall_height) {
  for (const Opening& o : openings) {
    bool inside = 0.0 < o.from && o.from < o.to && o.to < wall_length && 0.0 <= o.bottom &&
                  o.bottom < o.top && o.top < wall_height;
    if (!inside) return true;
  }
  return false;
}

}  // namespace dorvek
