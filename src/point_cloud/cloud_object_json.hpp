#pragma once

// The placement a survey's object.json gives its clouds: a rotation about Z,
// a translation in metres, an optional pivot and the cloud's unit.

#include <optional>
#include <string>
#include <string_view>

#include "src/point_cloud/point_cloud.hpp"

namespace dorvek {

struct CloudObjectPlacement {
  CloudTransform transform;
  std::optional<std::string> title;
};

// Reads object.json text. The placement comes from
// "reference_model"."transform_from_scan" when that block is complete, else
// from "transform", else from the older "zero" block; none when the text is
// not JSON or holds none of them. An incomplete block never half-applies.
std::optional<CloudObjectPlacement> parse_cloud_object_json(std::string_view text);

}  // namespace dorvek
