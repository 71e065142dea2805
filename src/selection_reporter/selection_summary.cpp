#include "src/selection_reporter/selection_summary.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

#include "src/json/document.hpp"
#include "src/json/writer.hpp"

namespace dorvek::selection_reporter {
namespace {

using json::JsonValue;

constexpr std::size_t kPreviewIds = 20;

std::string compact(const JsonValue& value) {
  std::string text;
  json::JsonWriter w(text, json::JsonLayout::Compact, json::NonFinite::WriteNull);
  w.value(value);
  (void)w.finish();
  return text;
}

bool is_loopback(std::string_view host) {
  in_addr v4{};
  if (::inet_pton(AF_INET, std::string(host).c_str(), &v4) == 1)
    return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return ::inet_pton(AF_INET6, std::string(host).c_str(), &v6) == 1 &&
         IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace

std::expected<EditorEndpoint, std::string> parse_endpoint(std::string_view url,
                                                          std::string_view instance) {
  constexpr std::string_view kScheme = "http://";
  constexpr std::string_view kPath = "/mcp";
  if (!url.starts_with(kScheme) || !url.substr(kScheme.size()).ends_with(kPath))
    return std::unexpected("Expected the DORVEK editor's HTTP /mcp endpoint");
  const std::string_view authority =
      url.substr(kScheme.size(), url.size() - kScheme.size() - kPath.size());
  // A numeric address and a port; names are not resolved.
  std::string_view host;
  std::string_view port_text;
  const std::size_t colon = authority.rfind(':');
  const std::string syntax = "invalid socket address syntax";
  if (colon == std::string_view::npos) return std::unexpected(syntax);
  host = authority.substr(0, colon);
  port_text = authority.substr(colon + 1);
  bool v6 = false;
  if (host.starts_with('[')) {
    if (!host.ends_with(']')) return std::unexpected(syntax);
    host = host.substr(1, host.size() - 2);
    v6 = true;
  }
  in_addr v4_address{};
  in6_addr v6_address{};
  const std::string host_text(host);
  const bool numeric = v6 ? ::inet_pton(AF_INET6, host_text.c_str(), &v6_address) == 1
                          : ::inet_pton(AF_INET, host_text.c_str(), &v4_address) == 1;
  std::uint16_t port = 0;
  const auto [end, error] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (!numeric || port_text.empty() || error != std::errc() ||
      end != port_text.data() + port_text.size())
    return std::unexpected(syntax);
  if (!is_loopback(host) || port == 0)
    return std::unexpected("Expected a loopback address for the running DORVEK window");
  const bool instance_ok = !instance.empty() && std::ranges::all_of(instance, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-';
  });
  if (!instance_ok) return std::unexpected("Invalid DORVEK window instance");
  return EditorEndpoint{host_text, port, std::string(instance)};
}

std::expected<std::string, std::string> summarize_selection_ids(const JsonValue& content) {
  const JsonValue* ids = content.find("ids");
  if (!ids || !ids->as_array()) return std::unexpected("Missing selection IDs");
  const json::JsonArray& list = *ids->as_array();
  if (list.empty()) return "Выделите элементы в модели и запустите команду ещё раз.";
  std::string text = "Выбрано элементов: " + std::to_string(list.size()) + ". ID: ";
  const std::size_t shown = std::min(list.size(), kPreviewIds);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) text += ", ";
    text += compact(list[i]);
  }
  if (list.size() > shown) text += ", \u2026";
  return text;
}

std::expected<JsonValue, std::string> tool_call_content(std::string_view reply_body) {
  auto reply = json::parse_json_text(reply_body);
  if (!reply) return std::unexpected(reply.error().display());
  if (const JsonValue* error = reply->find("error")) {
    const JsonValue* message = error->find("message");
    return std::unexpected(message && message->as_string() ? *message->as_string()
                                                           : std::string("JSON-RPC error"));
  }
  const JsonValue* result = reply->find("result");
  if (!result) return std::unexpected("Missing structuredContent");
  if (const JsonValue* failed = result->find("isError"); failed && failed->as_bool() &&
                                                         *failed->as_bool()) {
    const JsonValue* content = result->find("content");
    const JsonValue* first =
        content && content->as_array() && !content->as_array()->empty()
            ? &content->as_array()->front()
            : nullptr;
    const JsonValue* text = first ? first->find("text") : nullptr;
    return std::unexpected(text && text->as_string() ? *text->as_string()
                                                     : std::string("MCP tool failed"));
  }
  const JsonValue* structured = result->find("structuredContent");
  if (!structured) return std::unexpected("Missing structuredContent");
  return *structured;
}

std::string tool_call_body(std::string_view tool) {
  json::JsonObject params;
  params.insert("arguments", JsonValue(json::JsonObject()));
  params.insert("name", JsonValue(tool));
  json::JsonObject request;
  request.insert("id", JsonValue(1));
  request.insert("jsonrpc", JsonValue("2.0"));
  request.insert("method", JsonValue("tools/call"));
  request.insert("params", JsonValue(std::move(params)));
  return compact(JsonValue(std::move(request)));
}

}  // namespace dorvek::selection_reporter
