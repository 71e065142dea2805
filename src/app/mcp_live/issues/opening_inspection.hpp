#pragma once

// What an agent preparing an opening or a hosted door learns of the host
// wall before it writes the edit: the straight axis, height and thickness in
// metres, how a rectangular cut would be made, and whether a donor door can
// be placed on it. Reads the model only.

#include <cstdint>
#include <expected>
#include <string>

#include "src/json/value.hpp"
#include "src/model/model.hpp"

namespace dorvek {

// The result object of "dorvek_inspect_opening" (members "wall_id",
// "donor_id"), or its refusal. A refused donor is reported inside the
// result, not as a refusal.
std::expected<json::JsonValue, std::string> inspect_opening_host(const Model& model,
                                                                 const json::JsonValue& arguments);

// Where the donor door would stand on the host (metres), or why it cannot.
struct DoorPlacement {
  double center_x_m = 0, center_y_m = 0;
  double width_m = 0;
  std::uint64_t level_index = 0;
};
std::expected<DoorPlacement, std::string> check_donor_door(const Model& model, ElementId host,
                                                           ElementId donor);

}  // namespace dorvek
