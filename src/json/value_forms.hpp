#pragma once

// Points read out of a generic value parsed before (MCP tool arguments, the
// camera of a review issue's view). Unlike the text reader, a value knows how
// many elements it has, hence "expected fewer elements in array". Errors carry
// no position.

#include <array>

#include "src/json/error.hpp"
#include "src/json/messages.hpp"
#include "src/json/value.hpp"

namespace dorvek::json {

// How the data-error messages describe a value ("integer `5`", "map").
Found found_of_value(const JsonValue& value);

JsonResult<std::array<double, 2>> point2_from_value(const JsonValue& value);
JsonResult<std::array<double, 3>> point3_from_value(const JsonValue& value);

}  // namespace dorvek::json
