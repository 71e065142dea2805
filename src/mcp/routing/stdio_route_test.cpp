/*
 * Checks how a route is chosen from the environment when no window is registered, how a failed
 * route answers, and which replies count as matching a request. No window or socket is needed: the
 * environment is a map handed in as a lookup, and the data folder is a path that does not exist.
 * Messages and replies are written as JSON text, parsed on the way in and, for the failed route,
 * compared as compact text on the way out.
 */
#include "src/mcp/routing/stdio_route.hpp"

#include <map>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/json/document.hpp"
#include "src/mcp/rpc/json_text.hpp"

namespace dorvek::mcp {
namespace {

namespace fs = std::filesystem;

// value() throws on malformed text, so a typo in a test message fails that test at once.
json::JsonValue parse(std::string_view text) { return json::parse_json_text(text).value(); }

EnvLookup env_of(std::map<std::string, std::string> values) {
  // The map is captured by value because the lookup outlives the argument. A name mapped to "" is
  // returned as present, unlike a missing one.
  return [values](const char* name) -> std::optional<std::string> {
    auto it = values.find(name);
    return it == values.end() ? std::nullopt : std::optional(it->second);
  };
}

std::string failure_of(const StdioRoute& route) {
  const auto* failed = std::get_if<FailedRoute>(&route);
  // The placeholder equals no expected message, so a route that did not fail shows up as a
  // mismatch.
  return failed ? failed->message : "(not failed)";
}

TEST(StdioRouteConfigTest, EnvironmentWithoutWindows) {
  const fs::path empty = fs::temp_directory_path() / ("dorvek_route_" + std::to_string(::getpid()));
  fs::remove_all(empty);
  EXPECT_TRUE(std::holds_alternative<HeadlessRoute>(read_stdio_route_config(empty, env_of({}))));
  EXPECT_TRUE(std::holds_alternative<HeadlessRoute>(
      read_stdio_route_config(empty, env_of({{"DORVEK_MCP_MODE", "headless"}}))));
  // The instance case sets no mode and still fails, since a named window rules out the headless
  // fallback. "Live" shows that case matters, the empty instance that presence alone causes the
  // conflict, and 65536 is one more than 16 bits can hold.
  const std::pair<std::map<std::string, std::string>, std::string> cases[] = {
      {{{"DORVEK_MCP_MODE", "live"}},
       "The requested DORVEK desktop is not running. Reconnect to an open window."},
      {{{"DORVEK_MCP_INSTANCE", "1-2-3"}},
       "The requested DORVEK desktop is not running. Reconnect to an open window."},
      {{{"DORVEK_MCP_MODE", "Live"}}, "DORVEK_MCP_MODE must be live, headless or auto."},
      {{{"DORVEK_MCP_MODE", "headless"}, {"DORVEK_MCP_PORT", "1"}},
       "A headless MCP session cannot target a desktop port or instance."},
      {{{"DORVEK_MCP_MODE", "headless"}, {"DORVEK_MCP_INSTANCE", ""}},
       "A headless MCP session cannot target a desktop port or instance."},
      {{{"DORVEK_MCP_PORT", "0"}}, "Invalid DORVEK_MCP_PORT."},
      {{{"DORVEK_MCP_PORT", "65536"}}, "Invalid DORVEK_MCP_PORT."},
      {{{"DORVEK_MCP_PORT", "word"}}, "Invalid DORVEK_MCP_PORT."},
      {{{"DORVEK_MCP_PORT", ""}}, "Invalid DORVEK_MCP_PORT."},
  };
  for (const auto& [env, text] : cases) {
    EXPECT_EQ(failure_of(read_stdio_route_config(empty, env_of(env))), text);
  }
  EXPECT_FALSE(fs::exists(empty));  // reading never creates the data folder
}

TEST(StdioRouteTest, AFailedRouteAnswersEveryRequest) {
  StdioRoute route = FailedRoute{"broken"};
  auto answer = [&](std::string_view message) {
    auto reply = route_stdio_message(route, parse(message));
    return reply ? compact_json(*reply) : std::string("none");
  };
  EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":5,"method":"ping"})"),
            R"({"error":{"code":-32000,"message":"broken"},"id":5,"jsonrpc":"2.0"})");
  EXPECT_EQ(answer(R"({"jsonrpc":"2.0","method":"n"})"), "none");
  EXPECT_EQ(
      answer(R"({"jsonrpc":"2.0","id":null,"method":"ping"})"),
      R"({"error":{"code":-32600,"message":"Invalid JSON-RPC request"},"id":null,"jsonrpc":"2.0"})");
  // Only the element with an id is answered, yet the reply remains an array, because the request
  // was one.
  EXPECT_EQ(answer(R"([{"jsonrpc":"2.0","id":1,"method":"a"},{"jsonrpc":"2.0","method":"n"}])"),
            R"([{"error":{"code":-32000,"message":"broken"},"id":1,"jsonrpc":"2.0"}])");
  EXPECT_EQ(answer(R"([{"jsonrpc":"2.0","method":"n"}])"), "none");
}

TEST(StdioRouteTest, ReplyMatching) {
  struct Case {
    const char* request;
    const char* reply;
    bool matches;
  };
  // In the fifth and sixth cases the request lacks "jsonrpc", so its id 1 is not usable and only
  // an error with a null id matches. The batch that matches has its replies in reverse order and
  // none for the notification.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"a"})", R"({"jsonrpc":"2.0","id":1,"result":{}})", true},
      {R"({"jsonrpc":"2.0","id":1,"method":"a"})", R"({"jsonrpc":"2.0","id":2,"result":{}})",
       false},
      {R"({"jsonrpc":"2.0","id":1,"method":"a"})", R"({"jsonrpc":"2.0","id":1.0,"result":{}})",
       false},
      {R"({"jsonrpc":"2.0","id":1,"method":"a"})",
       R"({"jsonrpc":"2.0","id":1,"result":{},"error":{}})", false},
      {R"({"id":1})", R"({"jsonrpc":"2.0","id":null,"error":{}})", true},
      {R"({"id":1})", R"({"jsonrpc":"2.0","id":null,"result":{}})", false},
      {R"([{"jsonrpc":"2.0","id":1,"method":"a"},{"jsonrpc":"2.0","id":"b","method":"a"},{"jsonrpc":"2.0","method":"n"}])",
       R"([{"jsonrpc":"2.0","id":"b","result":1},{"jsonrpc":"2.0","id":1,"error":{}}])", true},
      {R"([{"jsonrpc":"2.0","id":1,"method":"a"}])", "[]", false},
      {R"([{"jsonrpc":"2.0","id":1,"method":"a"}])", R"([{"jsonrpc":"2.0","id":2,"result":1}])",
       false},
  };
  for (const Case& c : cases) {
    // Prints the pair, as the line number is the same for all cases.
    EXPECT_EQ(reply_matches_request(parse(c.request), parse(c.reply)), c.matches)
        << c.request << " / " << c.reply;
  }
}

}  // namespace
}  // namespace dorvek::mcp
