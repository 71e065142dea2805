#pragma once

// The entries of the export metadata document, one JSON object per level,
// grid line and element (members in byte order of their keys):
//   level     {"elevation_mm", "id", "name"}
//   grid line {"a_mm": [x, y], "b_mm": [x, y], "label"}
//   element   {"category", "comments", "id", "ifc", "level", "mark",
//              "max_mm": [x, y, z], "min_mm": [x, y, z], "name"}
// Millimetre values are rounded to whole numbers (halves away from zero) and
// written as floating-point numbers ("3000.0"); a value that is not finite is
// null. Mark and comments are the text of the first parameter with their id,
// empty when that parameter is not text. Every text is UTF-8 in the file: a
// malformed sequence (a name taken from a Linux file name need not be UTF-8)
// becomes U+FFFD.

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "src/json/value.hpp"
#include "src/model/model.hpp"

namespace dorvek {

// Elements per category label, in byte order of the labels.
using CategoryCounts = std::map<std::string, std::uint64_t>;

// The built-in parameters the element entries read.
inline constexpr std::int64_t kMarkParameter = -1001203;
inline constexpr std::int64_t kCommentsParameter = -1010106;

// A text member's value, malformed UTF-8 replaced.
json::JsonValue text_value(std::string_view text);

json::JsonArray level_records(std::span<const Level> levels);
// Grid end points are already millimetres: rounded, not scaled.
json::JsonArray grid_records(std::span<const GridLine> grids);
// In ascending id; adds one to `counts` per element under its category label.
json::JsonArray element_records(const Model& model, CategoryCounts& counts);

}  // namespace dorvek
