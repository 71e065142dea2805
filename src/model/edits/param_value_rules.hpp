#pragma once

// What a parameter edit's value must be for the element it is written into,
// judged against the open document before the edit is taken (by the
// palette, the MCP tools and the dry runs alike, through `apply_edit`):
//
// - a built-in parameter the element does not carry is taken only when
//   other elements of its class carry it, or when every element may carry it
//   (comments, mark): a project's name written into a wall would be saved
//   where Revit never reads one;
// - a value for a parameter that names another record (a phase, a level, a
//   material) must name a record of the document of the same class as the
//   one it names now: an id of nothing, or of a wall where a phase belongs,
//   would be saved as a dangling or wrong reference;
// - a number for an enumerated built-in (enum_param_values.hpp) must be one
//   of its values, on an element or a type alike.

#include <optional>
#include <string>

#include "src/model/model.hpp"

namespace dorvek {

// The refusal (translated) or none. Beyond the enumerated values, judges
// only elements the model places with a value of their own; types and the
// project information have rules of their own.
std::optional<std::string> param_value_refusal(const Model& model, const edit::SetParam& c);

}  // namespace dorvek
