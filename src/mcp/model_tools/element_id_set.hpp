#pragma once

// The `ids` argument of the window's element tools (show, select) as a set of
// ids the open model holds.

#include <expected>
#include <set>
#include <string>

#include "src/json/value.hpp"
#include "src/model/model.hpp"

namespace dorvek::mcp {

// Ascending, each once; "Expected ids array.", "Every element ID must be an
// integer." or "Unknown element #<id>." for the first value that fails.
std::expected<std::set<ElementId>, std::string> read_element_id_set(
    const json::JsonValue& arguments, const Model& model);

}  // namespace dorvek::mcp
