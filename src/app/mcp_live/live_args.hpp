#pragma once

// Argument readers and the status filter that the window's review, comment
// and undo tools share. Messages are fixed English texts.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "src/json/value.hpp"

namespace dorvek::mcp {

// The member as an unsigned integer, else "Expected an unsigned integer for <key>.".
std::expected<std::uint64_t, std::string> require_u64_arg(const json::JsonValue& arguments,
                                                          std::string_view key);
// The member untrimmed when it holds more than white space, else
// "Expected a nonempty string for <key>.".
std::expected<std::string, std::string> require_text_arg(const json::JsonValue& arguments,
                                                         std::string_view key);
// Keeps, in order, the items whose "status" is that exact string.
void retain_by_status(std::vector<json::JsonValue>& items, std::string_view status);

}  // namespace dorvek::mcp
