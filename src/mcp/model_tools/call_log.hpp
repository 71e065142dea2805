#pragma once

// One line of a window's MCP call log: tool, outcome in brief, when and how
// long. A claim token handed out by a tool never reaches the log.

#include <chrono>
#include <cstdint>
#include <string>

#include "src/mcp/model_tools/tool_outcome.hpp"

namespace dorvek::mcp {

struct McpCallRecord {
  std::string tool_name;
  std::string summary;
  std::uint64_t finished_unix_secs = 0;
  std::uint64_t elapsed_ms = 0;
  bool succeeded = false;
};

// A failure's message; for a claim, "Claimed issue <id> with a private
// token."; else the compact JSON, cut to 95 characters and "…" when it is
// longer than 96.
McpCallRecord summarize_tool_outcome(std::string tool_name,
                                     std::chrono::steady_clock::time_point start,
                                     const ToolOutcome& outcome);

}  // namespace dorvek::mcp
