#pragma once

// Names of Revit's built-in categories and parameters (the published
// BuiltInCategory and BuiltInParameter enumerations). Element records carry
// only the negative ids; these lookups turn them back into the member names.
// The tables are compiled in; the lookups allocate nothing and the views they
// return stay valid for the whole run.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelmar {

std::optional<std::string_view> builtin_category_name(std::int32_t id);
std::optional<std::string_view> builtin_parameter_name(std::int32_t id);

// A readable label for the interface: "WALL_BASE_OFFSET" -> "Wall Base
// Offset", "ALL_MODEL_MARK" -> "Mark". Nothing when the id is unknown.
std::optional<std::string> builtin_parameter_label(std::int32_t id);

// The rows themselves, for tests and tools that list them. The category
// table has 1,212 rows: the published list's 1,211 categories and its
// (-1, "INVALID") member, which no element is of. It is kept so that the
// table is the list row for row; whoever lists categories to a user skips it.
std::size_t builtin_category_count();
std::size_t builtin_parameter_count();

}  // namespace quelmar
