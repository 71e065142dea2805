#pragma once

// Test helpers: JSON values from text and back.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "src/json/document.hpp"
#include "src/mcp/rpc/json_text.hpp"

namespace dorvek::mcp::testing {

inline json::JsonValue parse(std::string_view text) {
  auto value = json::parse_json_text(text);
  EXPECT_TRUE(value) << text;
  return value ? std::move(*value) : json::JsonValue();
}

}  // namespace dorvek::mcp::testing
