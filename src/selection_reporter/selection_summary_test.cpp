/*
 * Checks the steps that lead from an editor window's endpoint to the text shown for its selection:
 * validating the URL and instance, building the request, taking structuredContent out of the reply
 * and summarising its ids. A step gives either a value or an error text, and the tables hold the
 * expected text for both outcomes. The last test feeds the result of tool_call_content to
 * summarize_selection_ids, which ties the two to one JSON shape.
 */
#include "src/selection_reporter/selection_summary.hpp"

#include <gtest/gtest.h>

#include "src/json/document.hpp"

namespace dorvek::selection_reporter {
namespace {

// A text that does not parse is reported as a failure, yet the test goes on with a default
// JsonValue instead of reading an empty result.
json::JsonValue parsed(std::string_view text) {
  auto value = json::parse_json_text(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : json::JsonValue();
}

// The count member stays 0 however many ids follow, so the expected 20 and 21 show that the number
// in the text comes from the array.
std::string ids_text(int from, int to) {
  std::string text = R"({"count":0,"ids":[)";
  for (int i = from; i <= to; ++i) text += (i > from ? "," : "") + std::to_string(i);
  return text + "]}";
}

TEST(SelectionSummary, TwentyIdsAreShownAndMoreGetTheTail) {
  struct Case {
    std::string content;
    std::string text;  // or the error
    bool ok;
  };
  std::string twenty = "Выбрано элементов: 20. ID: 1";
  for (int i = 2; i <= 20; ++i) twenty += ", " + std::to_string(i);
  // The case of 21 ids reuses `twenty` from its first ", 2" on, so the expected text lists ids 1
  // to 20 and then the ellipsis; 21 appears as the count alone.
  const std::vector<Case> cases = {
      {ids_text(1, 20), twenty, true},
      {ids_text(1, 21), "Выбрано элементов: 21. ID: 1" + twenty.substr(twenty.find(", 2")) +
                            ", \u2026",
       true},
      {R"({"ids":[-7]})", "Выбрано элементов: 1. ID: -7", true},
      {R"({"ids":["a"]})", "Выбрано элементов: 1. ID: \"a\"", true},
      {R"({"ids":[]})", "Выделите элементы в модели и запустите команду ещё раз.", true},
      {R"({"ids":null})", "Missing selection IDs", false},
      {R"({"ids":3})", "Missing selection IDs", false},
      {R"({"ids":{}})", "Missing selection IDs", false},
      {R"([1,2])", "Missing selection IDs", false},
  };
  for (const Case& c : cases) {
    const auto summary = summarize_selection_ids(parsed(c.content));
    ASSERT_EQ(summary.has_value(), c.ok) << c.content;
    EXPECT_EQ(c.ok ? *summary : summary.error(), c.text) << c.content;
  }
}

TEST(SelectionSummary, OnlyTheStartingWindowsLoopbackEndpointIsUsed) {
  const std::string endpoint = "Expected the DORVEK editor's HTTP /mcp endpoint";
  const std::string loopback = "Expected a loopback address for the running DORVEK window";
  const std::string syntax = "invalid socket address syntax";
  // An empty error marks an accepted URL. Any host must be a literal address, so localhost is a
  // syntax error, and port 0 gets the loopback error.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://127.0.0.1:26780/mcp", ""},  {"http://127.5.6.7:1/mcp", ""},
      {"http://[::1]:9/mcp", ""},          {"https://127.0.0.1:26780/mcp", endpoint},
      {"http://127.0.0.1:26780/mcp/", endpoint}, {"http://127.0.0.1:26780/mcp?a", endpoint},
      {"http://localhost:26780/mcp", syntax},    {"http://127.0.0.1:0/mcp", loopback},
      {"http://10.0.0.5:26780/mcp", loopback},   {"http://[::2]:26780/mcp", loopback},
  };
  for (const auto& [url, error] : cases) {
    const auto parsed_endpoint = parse_endpoint(url, "1-abc");
    EXPECT_EQ(parsed_endpoint ? std::string() : parsed_endpoint.error(), error) << url;
  }
  for (const std::string_view instance : {"", "a_b", "a b", "\u0444"})
    EXPECT_EQ(parse_endpoint("http://127.0.0.1:1/mcp", instance).error(),
              "Invalid DORVEK window instance");
}

TEST(SelectionSummary, TheReplyGivesItsStructuredContentOrWhyNot) {
  EXPECT_EQ(tool_call_body("dorvek_get_selection"),
            R"({"id":1,"jsonrpc":"2.0","method":"tools/call","params":{"arguments":{},"name":"dorvek_get_selection"}})");
  EXPECT_EQ(tool_call_body("dorvek_get_selection").size(), 102u);
  const std::vector<std::pair<std::string, std::string>> failures = {
      {R"({"error":{"message":"Unknown tool"}})", "Unknown tool"},
      {R"({"error":{"code":1}})", "JSON-RPC error"},
      {R"({"result":{"isError":true,"content":[{"text":"No model"}]}})", "No model"},
      {R"({"result":{"isError":true,"content":[]}})", "MCP tool failed"},
      {R"({"result":{"content":[]}})", "Missing structuredContent"},
  };
  for (const auto& [body, error] : failures) EXPECT_EQ(tool_call_content(body).error(), error);
  // Text after the JSON value makes a reply invalid; the trailing space in the next reply does
  // not.
  EXPECT_FALSE(tool_call_content(R"({"result":{}} x)").has_value());
  const auto content = tool_call_content(R"({"result":{"structuredContent":{"ids":[4]}}} )");
  ASSERT_TRUE(content.has_value()) << content.error();
  EXPECT_EQ(summarize_selection_ids(*content).value(), "Выбрано элементов: 1. ID: 4");
}

}  // namespace
}  // namespace dorvek::selection_reporter
