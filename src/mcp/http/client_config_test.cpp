// The client configuration texts as a client's config file reads them:
// TOML lines, the JSON layout, the pinning environment and the paths.

#include "src/mcp/http/client_config.hpp"

#include <gtest/gtest.h>

#include "src/json/document.hpp"

namespace dorvek::mcp {
namespace {

// Port 0 and an empty instance stand in for values that must not appear: neither text may contain
// an env part. The expected JSON has "args" before "command" although they are inserted the other
// way round, and no line feed at the end.
TEST(ClientConfig, WithoutAServerTheTextsNameOnlyTheProgram) {
  const json::JsonValue config = mcp_client_config_object("/opt/dorvek/dorvek", 0, {}, false);
  EXPECT_EQ(mcp_client_config_snippet(config),
            "[mcp_servers.dorvek]\n"
            "command = \"/opt/dorvek/dorvek\"\n"
            "args = [\"--mcp\"]\n");
  EXPECT_EQ(mcp_servers_json(config),
            "{\n"
            "  \"mcpServers\": {\n"
            "    \"dorvek\": {\n"
            "      \"args\": [\n"
            "        \"--mcp\"\n"
            "      ],\n"
            "      \"command\": \"/opt/dorvek/dorvek\"\n"
            "    }\n"
            "  }\n"
            "}");
  // The running program's own path, whatever it is, as one JSON string.
  const json::JsonValue own = mcp_client_config_object(nullptr);
  // The path depends on where the test runs, so only its presence and type are checked. Asserting
  // stops the test before a missing value is used.
  ASSERT_TRUE(own.find("command") && own.find("command")->as_string());
  EXPECT_FALSE(own.find("env"));
}

TEST(ClientConfig, AServerPinsTheClientToItsPortAndInstance) {
  const json::JsonValue config =
      mcp_client_config_object("C:\\Program Files\\Дорвек\\dorvek.exe", 26780, "7-1-0-ab", true);
  EXPECT_EQ(mcp_client_config_snippet(config),
            "[mcp_servers.dorvek]\n"
            "command = \"C:\\\\Program Files\\\\Дорвек\\\\dorvek.exe\"\n"
            "args = [\"--mcp\"]\n"
            "\n"
            "[mcp_servers.dorvek.env]\n"
            "DORVEK_MCP_INSTANCE = \"7-1-0-ab\"\n"
            "DORVEK_MCP_MODE = \"live\"\n"
            "DORVEK_MCP_PORT = \"26780\"\n");
  const std::string text = mcp_servers_json(config);
  // The port must stay a quoted string in the JSON form too.
  EXPECT_NE(text.find("\"DORVEK_MCP_PORT\": \"26780\""), std::string::npos) << text;
  // Positions in the text are compared to check the order of the keys without repeating the whole
  // layout.
  EXPECT_LT(text.find("\"args\""), text.find("\"command\""));
  EXPECT_LT(text.find("\"command\""), text.find("\"env\""));
  // What a client's JSON reader makes of it.
  const auto parsed = json::parse_json_text(text);
  ASSERT_TRUE(parsed) << text;
  // Reading the text back must give an equal object, which shows that the escaping of the path
  // loses nothing.
  EXPECT_EQ(*parsed->find("mcpServers")->find("dorvek"), config);
}

// The same URL is rendered with and without an instance. An empty instance must leave out the
// whole "headers" object, not write a header with an empty value.
TEST(ClientConfig, TheUrlFormPointsAtTheEndpointWithTheWindowsKey) {
  EXPECT_EQ(mcp_client_url_config_json("http://127.0.0.1:26781/mcp", "7-1-0-ab"),
            "{\n"
            "  \"mcpServers\": {\n"
            "    \"dorvek\": {\n"
            "      \"headers\": {\n"
            "        \"X-DORVEK-Instance\": \"7-1-0-ab\"\n"
            "      },\n"
            "      \"url\": \"http://127.0.0.1:26781/mcp\"\n"
            "    }\n"
            "  }\n"
            "}");
  EXPECT_EQ(mcp_client_url_config_json("http://127.0.0.1:26781/mcp", ""),
            "{\n"
            "  \"mcpServers\": {\n"
            "    \"dorvek\": {\n"
            "      \"url\": \"http://127.0.0.1:26781/mcp\"\n"
            "    }\n"
            "  }\n"
            "}");
}

}  // namespace
}  // namespace dorvek::mcp
