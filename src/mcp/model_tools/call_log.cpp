/*
 * Condenses a finished tool call into a log record with a short summary, its duration, its finish
 * time and whether it succeeded. The summary is the error text or the compact JSON of the result,
 * cut to a fixed number of characters.
 */
#include "src/mcp/model_tools/call_log.hpp"

#include "src/mcp/rpc/argument_validation.hpp"
#include "src/mcp/rpc/json_text.hpp"

namespace dorvek::mcp {

namespace {

constexpr std::size_t kSummaryChars = 96;

std::size_t char_count(std::string_view text) {
  // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "é" is C3 A9, and only C3
  // counts.
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

std::string summary_of(const ToolOutcome& outcome) {
  if (!outcome) return outcome.error();
  const json::JsonValue& value = *outcome;
  // A result holding a claim token is summarised by its issue id alone, so the token's value stays
  // out of the record.
  if (value.as_object() && value.find("claim_token")) {
    const json::JsonValue* issue = value.find("issue");
    const json::JsonValue* id = issue ? issue->find("id") : nullptr;
    return "Claimed issue " + (id ? compact_json(*id) : std::string("null")) +
           " with a private token.";
  }
  std::string text = compact_json(value);
  if (char_count(text) <= kSummaryChars) return text;
  // One character is left for the ellipsis: 95 + 1 = 96.
  return truncate_chars(text, kSummaryChars - 1) + "…";
}

}  // namespace

McpCallRecord summarize_tool_outcome(std::string tool_name,
                                     std::chrono::steady_clock::time_point start,
                                     const ToolOutcome& outcome) {
  McpCallRecord record;
  record.tool_name = std::move(tool_name);
  record.summary = summary_of(outcome);
  // The steady clock is unaffected by system time changes; the finish time below needs the system
  // clock.
  const auto elapsed = std::chrono::steady_clock::now() - start;
  record.elapsed_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  record.finished_unix_secs = seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
  record.succeeded = outcome.has_value();
  return record;
}

}  // namespace dorvek::mcp
