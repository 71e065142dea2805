#include "src/main/mcp_stdio_server.hpp"

#include <memory>
#include <utility>
#include <variant>

#include <signal.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include "src/app/native_sheet/floor_plan_linework.hpp"
#include "src/export/sheet_publish/sheet_set_pdf.hpp"
#include "src/i18n/app_data_dir.hpp"
#include "src/json/document.hpp"
#include "src/json/writer.hpp"

namespace dorvek {

using json::JsonValue;

std::optional<JsonValue> McpSessionRouter::route(const JsonValue& message) {
  return mcp::route_stdio_message(route_, message);
}

std::optional<std::string> McpStdioHandler::handle_message(std::string_view message) {
  // One JSON value with nothing but whitespace after it; invalid UTF-8 and
  // too deep nesting are parse errors like any other.
  auto value = json::parse_json_text(message);
  if (!value) return std::string(kParseErrorReply);
  std::optional<JsonValue> reply = router_.route(*value);
  if (!reply) return std::nullopt;
  std::string text;
  text.reserve(128);
  json::JsonWriter writer(text, json::JsonLayout::Compact);
  writer.value(*reply);
  if (!writer.finish()) {
    // A reply that cannot be written (a router bug) must still answer the
    // request rather than leave the agent waiting.
    return std::string(
        R"({"error":{"code":-32603,"message":"Internal error"},"id":null,"jsonrpc":"2.0"})");
  }
  return text;
}

std::expected<void, std::string> run_mcp_stdio_server() {
  // An agent that goes away closes our output: that must end the session
  // with an error, not kill the process with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  // Standard output carries the protocol alone: a log line there (a
  // temporary file removed at an open, a save's warning) would reach the
  // agent as a reply it cannot parse.
  auto logger = std::make_shared<spdlog::logger>(
      "dorvek", std::make_shared<spdlog::sinks::stderr_color_sink_mt>(spdlog::color_mode::never));
  logger->set_level(spdlog::default_logger()->level());
  spdlog::set_default_logger(std::move(logger));
  mcp::StdioRoute route = mcp::read_stdio_route_config(app_data_dir());
  // The floor plans placed on sheets are drawn with the plan view's own
  // linework, which lives above the MCP server.
  if (auto* headless = std::get_if<mcp::HeadlessRoute>(&route))
    headless->session.plan_linework = native_sheet::PlanLinework(floor_plan_linework);
  McpSessionRouter router(std::move(route));
  McpStdioHandler handler(router);
  auto served = run_stdio_line_loop(STDIN_FILENO, STDOUT_FILENO, handler);
  if (!served) return std::unexpected(served.error());
  return {};
}

}  // namespace dorvek
