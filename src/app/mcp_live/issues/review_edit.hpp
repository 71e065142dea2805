#pragma once

// The model edits an agent attaches to a review issue it previews or
// completes: eleven kinds, each an object tagged by "op" or an array whose
// first element is the tag and the rest the kind's fields in order. A record
// owns everything it holds, so an accepted list can move whole to the edit
// worker. Only forms are checked here; whether the element, level or grid
// exists is decided where the edit is applied.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "src/json/value.hpp"

namespace dorvek {

enum class ReviewEditOp : std::uint8_t {
  SetParameter,
  ChangeType,
  Move,
  Delete,
  CreateWall,
  CreateArcWall,
  CreateOpening,
  PlaceHostedDoor,
  LockWallToGrid,
  UnlockWallGrid,
  MoveLockedGrid,
};

// The "op" tag of a kind ("set_parameter" .. "move_locked_grid").
std::string_view review_edit_tag(ReviewEditOp op);

// The arc-wall request (three plan points in metres; 3 m high and 0.2 m
// thick when not given).
struct ArcWallRequest {
  std::array<double, 2> start_m{};
  std::array<double, 2> through_m{};
  std::array<double, 2> end_m{};
  std::optional<double> height_m;
  std::optional<double> width_m;
  std::uint64_t level_index = 0;
};

// One edit; only the members of its kind are meaningful (lengths in metres).
struct ReviewEdit {
  ReviewEditOp op = ReviewEditOp::Delete;
  std::int64_t id = 0;       // set_parameter, change_type, move, delete
  std::int64_t type_id = 0;  // change_type
  std::int64_t wall_id = 0;  // create_opening, place_hosted_door, the grid locks
  std::int64_t donor_id = 0;
  json::JsonValue param;  // set_parameter, as given
  json::JsonValue value;
  std::array<double, 3> delta_m{};  // move
  std::array<double, 2> start_m{};  // create_wall
  std::array<double, 2> end_m{};
  std::optional<double> height_m;
  std::optional<std::uint64_t> level_index;
  std::array<double, 2> center_m{};  // create_opening, place_hosted_door
  double width_m = 0.0;              // create_opening
  double opening_height_m = 0.0;
  double sill_m = 0.0;
  std::string grid;  // lock_wall_to_grid, move_locked_grid
  std::int8_t face = 0;
  double offset_m = 0.0;
  double grid_delta_m = 0.0;  // move_locked_grid, along the grid's normal
  ArcWallRequest arc;         // create_arc_wall
};

// One element of an "edits" array; the JSON reader's one-line error
// otherwise (the bad "op" first, then the keys in byte order, then the
// first missing field).
std::expected<ReviewEdit, std::string> read_review_edit(const json::JsonValue& value);

}  // namespace dorvek
