// The stdio router against real windows: servers started in this process,
// registered in a private data folder, pinned by their instance ids.

#include <map>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/json/document.hpp"
#include "src/mcp/http/desktop_server.hpp"
#include "src/mcp/routing/stdio_route.hpp"
#include "src/mcp/rpc/json_text.hpp"

namespace dorvek::mcp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

json::JsonValue parse(std::string_view text) { return json::parse_json_text(text).value(); }

// The lookup holds its own copy of the map, so it outlives the temporary passed in. A name not
// listed reads as unset, which is different from set but empty.
EnvLookup env_of(std::map<std::string, std::string> values) {
  return [values](const char* name) -> std::optional<std::string> {
    auto it = values.find(name);
    return it == values.end() ? std::nullopt : std::optional(it->second);
  };
}

// Built on first use and deliberately not freed, so the pointer the server options take stays
// valid however long a server runs.
const McpCatalog& desktop_catalog() {
  static McpCatalog* catalog = [] {
    auto* c = new McpCatalog;
    EXPECT_TRUE(c->add_tool({.name = "dorvek_get_selection",
                             .description = "selection",
                             .input_schema = parse(R"({"type":"object"})"),
                             .availability = ToolAvailability::DesktopOnly}));
    return c;
  }();
  return *catalog;
}

// Gives a readable text for a route that did not fail, where std::get would throw and hide what
// was compared.
std::string failure_of(const StdioRoute& route) {
  const auto* failed = std::get_if<FailedRoute>(&route);
  return failed ? failed->message : "(not failed)";
}

// Each test has a data folder of its own, and its windows register there. Route lookups given the
// same folder therefore find the windows of this test and not those of a running desktop.
class StdioPinningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test runs that share the temporary folder apart. The
    // folder is removed if left over but not created here, which the test of an unregistered
    // window relies on.
    dir_ = fs::temp_directory_path() /
           ("dorvek_pinning_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Starts a registered window. The returned handle keeps it running: letting the handle go out of
  // scope is how a test closes the window.
  McpServerHandle window() {
    DesktopServerOptions options;
    options.data_dir = dir_;
    options.catalog = &desktop_catalog();
    options.wait_limits = {500ms, 500ms};
    auto server = start_desktop_mcp_server(0, nullptr, true, options);
    EXPECT_TRUE(server && server->registered());
    return std::move(*server);
  }

  // Takes the route by reference because a message can change it: initialize records the protocol
  // version there. Replies are compared as text, so the expected strings must have their keys in
  // the order compact_json() writes them; "none" stands for no reply.
  static std::string answer(StdioRoute& route, std::string_view message) {
    auto reply = route_stdio_message(route, parse(message));
    return reply ? compact_json(*reply) : std::string("none");
  }

  fs::path dir_;
};

TEST_F(StdioPinningTest, OneWindowIsPinnedAndServesTheSession) {
  McpServerHandle server = window();
  // With neither a port nor an instance set, the single registered window is chosen.
  StdioRoute route = read_stdio_route_config(dir_, env_of({}));
  ASSERT_TRUE(std::holds_alternative<PinnedRoute>(route));
  EXPECT_EQ(std::get<PinnedRoute>(route).port, server.port());
  EXPECT_EQ(std::get<PinnedRoute>(route).instance, server.instance());

  EXPECT_EQ(answer(route, R"({"jsonrpc":"2.0","id":1,"method":"ping"})"),
            R"({"id":1,"jsonrpc":"2.0","result":{}})");
  // A message without an id is a notification, which JSON-RPC leaves unanswered.
  EXPECT_EQ(answer(route, R"({"jsonrpc":"2.0","method":"notifications/initialized"})"), "none");
  EXPECT_EQ(answer(route, R"({"jsonrpc":"2.0","id":2,"method":"x"})"),
            R"({"error":{"code":-32601,"message":"Method not found: x"},"id":2,"jsonrpc":"2.0"})");
  // A modern request carries its headers and gets the modern status.
  EXPECT_EQ(
      answer(
          route,
          R"({"jsonrpc":"2.0","id":3,"method":"x","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{}}}})"),
      R"({"error":{"code":-32601,"message":"Method not found: x"},"id":3,"jsonrpc":"2.0"})");
  // The version named inside a single request is not remembered; the route takes one only from
  // initialize, as checked further down.
  EXPECT_EQ(std::get<PinnedRoute>(route).protocol_version, std::nullopt);

  // The window's interface thread answers a forwarded tool call.
  std::thread interface_thread([&] {
    for (;;) {
      auto request = server.requests().receive_for(5s);
      ASSERT_TRUE(request);
      if (auto* call = std::get_if<CallToolRequest>(&*request)) {
        call->reply.send(parse(R"([7])"));
        return;
      }
    }
  });
  // The value [7] sent by the thread comes back twice: as the text "[7]" and as structuredContent.
  EXPECT_EQ(
      answer(
          route,
          R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"dorvek_get_selection"}})"),
      R"({"id":4,"jsonrpc":"2.0","result":{"content":[{"text":"[7]","type":"text"}],"isError":false,"structuredContent":[7]}})");
  // The thread uses the server by reference and must end before the server does; destroying a
  // thread that is still joinable would also terminate the process.
  interface_thread.join();

  // After initialize with a revision without batches, batches are refused here.
  EXPECT_NE(
      answer(
          route,
          R"({"jsonrpc":"2.0","id":5,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"),
      "none");
  EXPECT_EQ(std::get<PinnedRoute>(route).protocol_version, "2025-06-18");
  // The refusal covers the batch as a whole, so its id is null and not the 6 of the ping inside.
  EXPECT_EQ(
      answer(route, R"([{"jsonrpc":"2.0","id":6,"method":"ping"}])"),
      R"({"error":{"code":-32600,"message":"This MCP revision does not support batches."},"id":null,"jsonrpc":"2.0"})");
}

TEST_F(StdioPinningTest, TwoWindowsNeedAChoice) {
  McpServerHandle a = window();
  McpServerHandle b = window();
  // The message lists the ports in ascending order, while the two windows may have got theirs in
  // either order.
  const auto low = std::min(a.port(), b.port());
  const auto high = std::max(a.port(), b.port());
  StdioRoute route = read_stdio_route_config(dir_, env_of({}));
  ASSERT_TRUE(std::holds_alternative<FailedRoute>(route));
  EXPECT_EQ(std::get<FailedRoute>(route).message,
            "Multiple DORVEK desktop windows are active on ports " + std::to_string(low) + ", " +
                std::to_string(high) +
                ". Copy the desired window's MCP config or set DORVEK_MCP_PORT.");
  // The instance alone is enough to pick one of several windows.
  StdioRoute chosen =
      read_stdio_route_config(dir_, env_of({{"DORVEK_MCP_INSTANCE", b.instance()}}));
  ASSERT_TRUE(std::holds_alternative<PinnedRoute>(chosen));
  EXPECT_EQ(std::get<PinnedRoute>(chosen).port, b.port());
  // A port alone works as well for a registered window, also when written with a leading plus
  // sign, and the route still gets that window's instance.
  StdioRoute by_port =
      read_stdio_route_config(dir_, env_of({{"DORVEK_MCP_PORT", "+" + std::to_string(a.port())}}));
  ASSERT_TRUE(std::holds_alternative<PinnedRoute>(by_port));
  EXPECT_EQ(std::get<PinnedRoute>(by_port).instance, a.instance());
  // Both settings name a live window, but not the same one. The lookup must fail here and not let
  // either setting win.
  StdioRoute wrong =
      read_stdio_route_config(dir_, env_of({{"DORVEK_MCP_PORT", std::to_string(a.port())},
                                            {"DORVEK_MCP_INSTANCE", b.instance()}}));
  EXPECT_EQ(std::get<FailedRoute>(wrong).message,
            "The requested DORVEK instance has changed. Reconnect to the intended desktop.");
}

TEST_F(StdioPinningTest, AnUnregisteredWindowIsPinnedOnlyWithItsInstance) {
  // Health names the id only to a caller that sends it, so a port alone
  // cannot pin a window that is not in this user's registry.
  DesktopServerOptions options;
  options.catalog = &desktop_catalog();
  // The third argument is false here and true in window(): this server runs without an entry in
  // the registry.
  auto server = start_desktop_mcp_server(0, nullptr, false, options);
  ASSERT_TRUE(server);
  const std::string port = std::to_string(server->port());
  EXPECT_EQ(
      std::get<FailedRoute>(read_stdio_route_config(dir_, env_of({{"DORVEK_MCP_PORT", port}})))
          .message,
      "The DORVEK desktop on port " + port +
          " keeps its instance id private. Set DORVEK_MCP_INSTANCE to the window's "
          "instance id.");
  EXPECT_FALSE(fs::exists(dir_));  // looking up the registry does not create it
  // With the id supplied by the caller, the same port can be pinned although the registry knows
  // nothing of it.
  StdioRoute route = read_stdio_route_config(
      dir_, env_of({{"DORVEK_MCP_PORT", port}, {"DORVEK_MCP_INSTANCE", server->instance()}}));
  ASSERT_TRUE(std::holds_alternative<PinnedRoute>(route));
  EXPECT_EQ(answer(route, R"({"jsonrpc":"2.0","id":1,"method":"ping"})"),
            R"({"id":1,"jsonrpc":"2.0","result":{}})");
  // An instance that could smuggle header lines is never sent.
  EXPECT_EQ(failure_of(read_stdio_route_config(
                dir_, env_of({{"DORVEK_MCP_PORT", port},
                              {"DORVEK_MCP_INSTANCE", server->instance() + "\r\nX-A: b"}}))),
            "The requested DORVEK instance has changed. Reconnect to the intended desktop.");
  // A route whose key is wrong is refused by the window itself.
  StdioRoute forged = PinnedRoute{"1-2-3", std::nullopt, server->port()};
  EXPECT_EQ(
      answer(forged, R"({"jsonrpc":"2.0","id":2,"method":"ping"})"),
      R"({"error":{"code":-32000,"message":"The pinned desktop rejected the MCP request (HTTP 409). Reconnect to the intended window."},"id":2,"jsonrpc":"2.0"})");
}

// A route must not move to another window or to headless mode when its window goes away: requests
// then get an error, and only a fresh lookup decides anew.
TEST_F(StdioPinningTest, APinnedWindowThatClosesStaysPinned) {
  StdioRoute route;
  {
    // The inner scope ends the server while the route, declared outside, lives on.
    McpServerHandle server = window();
    route = read_stdio_route_config(dir_, env_of({}));
    ASSERT_TRUE(std::holds_alternative<PinnedRoute>(route));
    std::this_thread::sleep_for(10ms);
  }
  std::this_thread::sleep_for(100ms);  // the listener notices the stop
  const std::string reply = answer(route, R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
  // Only the start of the message is compared, since the reason after the colon may differ between
  // systems.
  EXPECT_NE(reply.find(R"("code":-32000,"message":"The pinned DORVEK instance is unavailable: )"),
            std::string::npos)
      << reply;
  // Even with the window gone, a notification gets no error back, because it has no id to answer
  // to.
  EXPECT_EQ(answer(route, R"({"jsonrpc":"2.0","method":"n"})"), "none");
  // The registry forgot the window: a new session runs headless.
  EXPECT_TRUE(std::holds_alternative<HeadlessRoute>(read_stdio_route_config(dir_, env_of({}))));
}

}  // namespace
}  // namespace dorvek::mcp
