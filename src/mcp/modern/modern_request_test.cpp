/*
 * Tests request checking against HTTP headers, strict header decoding, and the headers built for
 * forwarding. Requests are assembled as JSON text around one shared valid _meta, so each case
 * varies only the part under test. Expected encoded headers come from the same encoder the builder
 * uses, while the decoding table has its own fixed base64 texts.
 */
#include "src/mcp/modern/modern_request.hpp"

#include <gtest/gtest.h>

#include "src/json/document.hpp"
#include "src/json/writer.hpp"
#include "src/mcp/modern/header_value.hpp"

namespace dorvek::mcp {
namespace {

// On bad JSON this records a failure and returns a default value, so the test goes on to its next
// check.
json::JsonValue parse(std::string_view text) {
  auto value = json::parse_json_text(text);
  EXPECT_TRUE(value) << text;
  return value ? std::move(*value) : json::JsonValue();
}

std::string text_of(const json::JsonValue& value) {
  std::string out;
  json::JsonWriter w(out, json::JsonLayout::Compact);
  w.value(value);
  EXPECT_TRUE(w.finish());
  return out;
}

constexpr std::string_view kMeta =
    R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{}})";

// `params` is put directly before _meta, so a non-empty one must end with a comma, as in
// "name":"x", with its trailing comma. The id is fixed at 4, which the refusal checks rely on.
std::string request(std::string_view method, std::string_view params = "") {
  return std::string(R"({"jsonrpc":"2.0","id":4,"method":")") + std::string(method) +
         R"(","params":{)" + std::string(params) + std::string(kMeta) + "}}";
}

TEST(ModernRequestTest, HeadersMustAgreeWithTheBody) {
  struct Case {
    const char* name;
    std::string message;
    HttpHeaderTable headers;
    int code;  // 0: accepted
  };
  const std::string tool = request("tools/call", R"("name":"dorvek_status",)");
  const std::string cyrillic = request("tools/call", R"("name":"стена",)");
  // Header names are written in lower case because the table holds them that way and the checker
  // searches for lower-case keys.
  const Case cases[] = {
      {"all three agree",
       tool,
       {{"mcp-protocol-version", "2026-07-28"},
        {"mcp-method", "tools/call"},
        {"mcp-name", "dorvek_status"}},
       0},
      {"encoded name",
       tool,
       {{"mcp-protocol-version", "2026-07-28"},
        {"mcp-method", "tools/call"},
        {"mcp-name", encode_header_value("dorvek_status")}},
       0},
      {"non-ASCII name only encoded",
       cyrillic,
       {{"mcp-protocol-version", "2026-07-28"},
        {"mcp-method", "tools/call"},
        {"mcp-name", encode_header_value("стена")}},
       0},
      {"version header missing", tool, {{"mcp-method", "tools/call"}}, -32020},
      {"method differs",
       tool,
       {{"mcp-protocol-version", "2026-07-28"}, {"mcp-method", "tools/list"}},
       -32020},
      {"name missing while the body has one",
       tool,
       {{"mcp-protocol-version", "2026-07-28"}, {"mcp-method", "tools/call"}},
       -32020},
      {"ping with a name header",
       request("ping"),
       {{"mcp-protocol-version", "2026-07-28"}, {"mcp-method", "ping"}, {"mcp-name", "x"}},
       -32020},
      {"ping without",
       request("ping"),
       {{"mcp-protocol-version", "2026-07-28"}, {"mcp-method", "ping"}},
       0},
  };
  for (const Case& c : cases) {
    auto refused = check_modern_request(parse(c.message), &c.headers);
    if (c.code == 0) {
      // The streamed part is evaluated only when the expectation fails, so `refused` isn't
      // dereferenced while empty.
      EXPECT_FALSE(refused) << c.name << ": " << text_of(*refused);
    } else {
      // ASSERT stops the test here, because the next lines dereference the reply.
      ASSERT_TRUE(refused) << c.name;
      EXPECT_EQ(*refused->find("error")->find("code")->as_i64(), c.code) << c.name;
      EXPECT_EQ(*refused->find("id")->as_u64(), 4u);
    }
  }
  // A mismatch is reported before an unsupported version.
  std::string old = request("ping");
  // Both dates are 10 characters long, and a ping request contains the date just once, in _meta.
  old.replace(old.find("2026-07-28"), 10, "2025-11-25");
  const HttpHeaderTable none;
  // The empty table lacks the version header, giving -32020, while the null pointer below skips
  // the header checks and so reaches the version check, giving -32022.
  EXPECT_EQ(*check_modern_request(parse(old), &none)->find("error")->find("code")->as_i64(),
            -32020);
  EXPECT_EQ(*check_modern_request(parse(old), nullptr)->find("error")->find("code")->as_i64(),
            -32022);
}

TEST(ModernRequestTest, HeaderValuesDecodeStrictly) {
  struct Case {
    const char* value;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {" lead", std::nullopt},
      {"tail\t", std::nullopt},
      {"caf\xc3\xa9", std::nullopt},
      {"=?base64?Y2Fmw6k=?=", "caf\xc3\xa9"},
      {"=?base64?"
       "?=",
       ""},
      {"=?base64?Y2Fmw6k?=", std::nullopt},   // padding missing
      {"=?base64?Y2Fmw6l=?=", std::nullopt},  // not canonical
      {"=?base64?Y2 mw6k=?=", std::nullopt},  // not the alphabet
      {"=?base64?/w==?=", std::nullopt},      // not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(decode_header_value(c.value), c.text) << c.value;
}

TEST(ModernRequestTest, ForwardedHeadersRepeatTheBody) {
  using Headers = std::vector<std::pair<std::string, std::string>>;
  // A space inside the value is allowed in a plain header; only one at either end would force
  // encoding.
  EXPECT_EQ(modern_request_headers(parse(request("resources/read", R"("uri":"dorvek://a b",)"))),
            (Headers{{"MCP-Protocol-Version", "2026-07-28"},
                     {"Mcp-Method", "resources/read"},
                     {"Mcp-Name", "dorvek://a b"}}));
  // Index 2 is the name header, which relies on the fixed order version, method, name and on the
  // first two being present.
  EXPECT_EQ(modern_request_headers(parse(request("resources/read", R"("uri":"dorvek://é",)")))[2],
            (std::pair<std::string, std::string>{"Mcp-Name", encode_header_value("dorvek://é")}));
  // This name is printable ASCII, yet it must be encoded: read as base64, "abcd" gives the bytes
  // 69 B7 1D, which aren't valid UTF-8, so the receiver would refuse the raw form.
  EXPECT_EQ(modern_request_headers(parse(request("tools/call", R"("name":"=?base64?abcd?=",)")))[2]
                .second,
            encode_header_value("=?base64?abcd?="));
  // Without _meta the ping is a legacy message, so not even its method is repeated.
  EXPECT_TRUE(modern_request_headers(parse(R"({"jsonrpc":"2.0","id":1,"method":"ping"})")).empty());
}

}  // namespace
}  // namespace dorvek::mcp
