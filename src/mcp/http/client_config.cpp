/*
 * Builds one configuration object for an agent's client and renders it as TOML lines or as JSON.
 * The overloads that take a server handle only gather the path, port and instance and pass them to
 * the overloads with plain values, so the texts can be produced without a running server. The URL
 * form builds its own object and shares only the outer JSON wrapper.
 */
#include "src/mcp/http/client_config.hpp"

#include <filesystem>
#include <system_error>

#include "src/mcp/http/desktop_server.hpp"
#include "src/mcp/rpc/json_text.hpp"

namespace dorvek::mcp {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {

// The program file this process runs, as the system shows its path; the
// program's name when the system does not say.
std::string program_path_text() {
  std::error_code ec;
  // The link leads to the program's file. The error code keeps a failed read from throwing, and
  // the plain name then leaves it to the client to find the program.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return "dorvek";
  return self.string();
}

}  // namespace

JsonValue mcp_client_config_object(std::string_view command, std::uint16_t port,
                                   std::string_view instance, bool with_server) {
  JsonObject out;
  out.insert("command", JsonValue(command));
  out.insert("args", JsonValue(JsonArray{JsonValue("--mcp")}));
  // Without a server the port and instance are ignored and no "env" is written, so the client is
  // not tied to a window.
  if (with_server) {
    JsonObject env;
    env.insert("DORVEK_MCP_MODE", JsonValue("live"));
    // Written as text, because the values of environment variables are strings: 26780 becomes
    // "26780".
    env.insert("DORVEK_MCP_PORT", JsonValue(std::to_string(port)));
    env.insert("DORVEK_MCP_INSTANCE", JsonValue(instance));
    out.insert("env", JsonValue(std::move(env)));
  }
  return JsonValue(std::move(out));
}

JsonValue mcp_client_config_object(const McpServerHandle* server) {
  const std::string command = program_path_text();
  if (!server) return mcp_client_config_object(command, 0, {}, false);
  return mcp_client_config_object(command, server->port(), server->instance(), true);
}

// Values are written as compact JSON, whose quoted strings and arrays of strings TOML reads as
// well. This also escapes the backslashes of a Windows path.
std::string mcp_client_config_snippet(const JsonValue& config) {
  std::string text = "[mcp_servers.dorvek]\n";
  const JsonValue* command = config.find("command");
  const JsonValue* args = config.find("args");
  text += "command = " + compact_json(command ? *command : JsonValue(nullptr)) + "\n";
  text += "args = " + compact_json(args ? *args : JsonValue(nullptr)) + "\n";
  // The table header is written only when there is an object to list. It has to follow command and
  // args, since TOML assigns every later key to the last table opened.
  if (const JsonValue* env = config.find("env"); env && env->as_object()) {
    text += "\n[mcp_servers.dorvek.env]\n";
    for (const json::JsonMember& member : *env->as_object())
      text += member.key + " = " + compact_json(member.value) + "\n";
  }
  return text;
}

std::string mcp_client_config_snippet(const McpServerHandle* server) {
  return mcp_client_config_snippet(mcp_client_config_object(server));
}

// Takes the configuration by value, so a caller can move it in; the key "dorvek" is the name under
// which the client lists this server.
std::string mcp_servers_json(JsonValue config) {
  JsonObject servers;
  servers.insert("dorvek", std::move(config));
  JsonObject out;
  out.insert("mcpServers", JsonValue(std::move(servers)));
  return indented_json_text(JsonValue(std::move(out)));
}

std::string mcp_client_config_json(const McpServerHandle* server) {
  return mcp_servers_json(mcp_client_config_object(server));
}

std::string mcp_client_url_config_json(std::string_view url, std::string_view instance) {
  JsonObject config;
  config.insert("url", JsonValue(url));
  // The window answers a POST only with its instance id in this header (a
  // missing one is refused like a wrong one): a URL alone would be a
  // configuration that cannot connect.
  if (!instance.empty()) {
    JsonObject headers;
    headers.insert("X-DORVEK-Instance", JsonValue(instance));
    config.insert("headers", JsonValue(std::move(headers)));
  }
  return mcp_servers_json(JsonValue(std::move(config)));
}

std::string mcp_client_url_config_json(const McpServerHandle& server) {
  return mcp_client_url_config_json(server.url(), server.instance());
}

}  // namespace dorvek::mcp
