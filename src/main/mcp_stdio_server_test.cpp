/*
 * Passes single lines to McpStdioHandler over a real session router on the headless route and
 * compares the replies as text, so parsing, routing and compact writing are checked together
 * without descriptors or the line loop. The router keeps state from one message to the next, so
 * each test makes its own.
 */
#include "src/main/mcp_stdio_server.hpp"

#include <gtest/gtest.h>

namespace dorvek {
namespace {

McpSessionRouter headless_router() { return McpSessionRouter(mcp::HeadlessRoute{}); }

TEST(McpStdioHandlerTest, AnswersEachKindOfLine) {
  McpSessionRouter router = headless_router();
  McpStdioHandler handler(router);
  struct Case {
    const char* line;
    std::optional<std::string> reply;
  };
  const std::string parse_error(kParseErrorReply);
  // The comparison is on text, so the keys must stand in the order the writer gives them. A
  // trailing carriage return is JSON whitespace and passes, while a form feed is not and fails the
  // parse. The batch is answered with an array because no initialize has gone through this router.
  const Case cases[] = {
      {"{bad", parse_error},
      {"{} {}", parse_error},  // two values on one line
      {"[1,]", parse_error},
      {"\"\xff\"", parse_error},  // not UTF-8
      {"{\"a\":1}\f", parse_error},
      {"{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"ping\"}\r",
       R"j({"id":7,"jsonrpc":"2.0","result":{}})j"},
      {"{\"jsonrpc\":\"2.0\",\"id\":\"a\\\"b\",\"method\":\"resources/templates/list\"}",
       R"j({"id":"a\"b","jsonrpc":"2.0","result":{"resourceTemplates":[]}})j"},
      {"{\"jsonrpc\":\"2.0\",\"id\":8,\"method\":\"no/such\"}",
       R"j({"error":{"code":-32601,"message":"Method not found: no/such"},"id":8,"jsonrpc":"2.0"})j"},
      {"{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}", std::nullopt},
      {"{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":{}}", std::nullopt},
      {"[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}]",
       R"j([{"id":1,"jsonrpc":"2.0","result":{}}])j"},
      {"42",
       R"j({"error":{"code":-32600,"message":"Invalid JSON-RPC 2.0 message or request id"},"id":null,"jsonrpc":"2.0"})j"},
      {"{\"id\":5}",
       R"j({"error":{"code":-32600,"message":"Invalid JSON-RPC 2.0 message or request id"},"id":null,"jsonrpc":"2.0"})j"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(handler.handle_message(c.line), c.reply) << c.line;
  }
}

TEST(McpStdioHandlerTest, BatchesEndAfterANegotiatedRevisionWithoutThem) {
  McpSessionRouter router = headless_router();
  McpStdioHandler handler(router);
  const char* initialize =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";
  ASSERT_TRUE(handler.handle_message(initialize));
  // The revision agreed above stays with the router, so a batch now gets a single error object
  // with a null id instead of an array.
  EXPECT_EQ(
      handler.handle_message(R"([{"jsonrpc":"2.0","id":2,"method":"ping"}])"),
      R"j({"error":{"code":-32600,"message":"This MCP revision does not support batches."},"id":null,"jsonrpc":"2.0"})j");
}

TEST(McpStdioHandlerTest, DeepNestingIsAParseErrorNotACrash) {
  McpSessionRouter router = headless_router();
  McpStdioHandler handler(router);
  // Far below the 16 MiB line limit, so the line loop would hand such a line on and the parser has
  // to turn it away.
  std::string deep(100000, '[');
  EXPECT_EQ(handler.handle_message(deep), std::string(kParseErrorReply));
}

}  // namespace
}  // namespace dorvek
