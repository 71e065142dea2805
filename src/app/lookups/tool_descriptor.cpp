/*
 * Builds the descriptor from the inside out: the required names become an array, which joins the
 * given properties in a closed object schema, and that schema goes into the result.
 */
#include "src/app/lookups/tool_descriptor.hpp"

namespace dorvek {

json::JsonValue tool_descriptor_json(std::string_view name, std::string_view description,
                                     json::JsonObject properties,
                                     std::span<const std::string_view> required) {
  json::JsonArray required_names;
  required_names.reserve(required.size());
  for (const std::string_view r : required) required_names.emplace_back(r);
  json::JsonObject schema;
  schema.insert("type", "object");
  // Received by value and moved on, so this step copies no properties.
  schema.insert("properties", std::move(properties));
  schema.insert("required", std::move(required_names));
  schema.insert("additionalProperties", false);
  json::JsonObject out;
  out.insert("name", name);
  out.insert("description", description);
  out.insert("inputSchema", std::move(schema));
  return out;
}

}  // namespace dorvek
