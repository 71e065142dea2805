#include "src/main/mcp_stdio_server.hpp"

#include <gtest/gtest.h>

namespace dorvek {
namespace {

TEST(McpStdioHandlerTest, AnswersEachKindOfLine) {
  UnservedMcpRouter router;
  McpStdioHandler handler(router);
  struct Case {
    const char* line;
    std::optional<std::string> reply;
  };
  const std::string parse_error(kParseErrorReply);
  const Case cases[] = {
      {"{bad", parse_error},
      {"{} {}", parse_error},  // two values on one line
      {"[1,]", parse_error},
      {"\"\xff\"", parse_error},  // not UTF-8
      {"{\"a\":1}\f", parse_error},
      {"{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"initialize\"}\r",
       R"j({"error":{"code":-32601,"message":"Method not found: initialize (the MCP server is not part of this build yet)"},"id":7,"jsonrpc":"2.0"})j"},
      {"{\"jsonrpc\":\"2.0\",\"id\":\"a\\\"b\",\"method\":\"tools/list\"}",
       R"j({"error":{"code":-32601,"message":"Method not found: tools/list (the MCP server is not part of this build yet)"},"id":"a\"b","jsonrpc":"2.0"})j"},
      {"{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}", std::nullopt},
      {"{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":{}}", std::nullopt},
      {"[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}]",
       R"j({"error":{"code":-32600,"message":"This MCP revision does not support batches."},"id":null,"jsonrpc":"2.0"})j"},
      {"42",
       R"j({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})j"},
      {"{\"id\":5}",
       R"j({"error":{"code":-32600,"message":"Invalid Request"},"id":5,"jsonrpc":"2.0"})j"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(handler.handle_message(c.line), c.reply) << c.line;
  }
}

TEST(McpStdioHandlerTest, DeepNestingIsAParseErrorNotACrash) {
  UnservedMcpRouter router;
  McpStdioHandler handler(router);
  std::string deep(100000, '[');
  EXPECT_EQ(handler.handle_message(deep), std::string(kParseErrorReply));
}

}  // namespace
}  // namespace dorvek
