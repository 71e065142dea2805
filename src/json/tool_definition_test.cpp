/*
 * Compares a built entry with its exact compact text, which pins the key order as well as the
 * content.
 */
#include "src/json/tool_definition.hpp"

#include <string>

#include <gtest/gtest.h>

#include "src/json/writer.hpp"

namespace dorvek::json {
namespace {

std::string compact(const JsonValue& value) {
  std::string text;
  JsonWriter writer(text, JsonLayout::Compact);
  writer.value(value);
  EXPECT_TRUE(writer.finish());
  return text;
}

// The empty list passed last must still appear as "required":[] in the text, not vanish from the
// schema.
TEST(ToolDefinition, AlwaysCarriesRequired) {
  const JsonValue entry = tool_definition("dorvek_x", "Does x.", JsonValue(JsonObject()), {});
  EXPECT_EQ(
      compact(entry),
      R"({"description":"Does x.","inputSchema":{"additionalProperties":false,"properties":{},"required":[],"type":"object"},"name":"dorvek_x"})");
}

}  // namespace
}  // namespace dorvek::json
