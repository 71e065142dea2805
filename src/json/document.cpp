/*
 * Reads text or bytes into a generic value by forwarding to the parse templates.
 */
#include "src/json/document.hpp"

namespace dorvek::json {

JsonResult<JsonValue> parse_json_text(std::string_view text) { return parse<JsonValue>(text); }

JsonResult<JsonValue> parse_json_bytes(std::span<const std::uint8_t> bytes) {
  return parse<JsonValue>(bytes);
}

}  // namespace dorvek::json
