/*
 * Turns the ids argument of a tool call into a set, testing each value first for being an integer
 * and then for being an element of the model. The first bad value ends the call without a partial
 * set, while an empty array gives an empty set.
 */
#include "src/mcp/model_tools/element_id_set.hpp"

#include <cstdint>

namespace dorvek::mcp {

std::expected<std::set<ElementId>, std::string> read_element_id_set(
    const json::JsonValue& arguments, const Model& model) {
  const json::JsonValue* ids = arguments.find("ids");
  if (!ids || !ids->as_array()) return std::unexpected(std::string("Expected ids array."));
  std::set<ElementId> out;
  for (const json::JsonValue& value : *ids->as_array()) {
    ElementId id = 0;
    if (const std::int64_t* negative = value.as_i64()) {
      id = *negative;
    } else if (const std::uint64_t* positive = value.as_u64();
               positive && *positive <= static_cast<std::uint64_t>(INT64_MAX)) {
      // The bound tested above keeps this cast from wrapping: 9223372036854775808 would become a
      // negative id, so it is refused instead.
      id = static_cast<ElementId>(*positive);
    } else {
      return std::unexpected(std::string("Every element ID must be an integer."));
    }
    if (!model.elements.contains(id)) {
      return std::unexpected("Unknown element #" + std::to_string(id) + ".");
    }
    out.insert(id);
  }
  return out;
}

}  // namespace dorvek::mcp
