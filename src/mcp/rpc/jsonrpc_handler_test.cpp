/*
 * Runs raw JSON messages through handle_live_jsonrpc and compares the compact text of the replies
 * with what is expected. The helper answer picks a headless session or a fake desktop backend;
 * both share one catalogue of small tools and resources, built on first use. Many checks are
 * tables of rows, whose name or message is printed on failure. Later tests look at the parts
 * around the handler: the id a transport should answer with, and catalogues of their own, because
 * a catalogue takes no additions once it has been listed.
 */
#include "src/mcp/rpc/jsonrpc_handler.hpp"

#include <gtest/gtest.h>

#include "src/mcp/rpc/headless_backend.hpp"
#include "src/mcp/rpc/jsonrpc_message.hpp"
#include "src/mcp/rpc/test_json.hpp"

namespace dorvek::mcp {
namespace {

using json::JsonObject;
using json::JsonValue;
using testing::parse;

// A catalogue of test tools standing in for the tool modules.
const McpCatalog& test_catalog() {
  // Built once, on the first call, and not freed, so references to it hold until the process ends.
  // The additions happen inside this initialiser, before a test can list the catalogue and so
  // close it.
  static McpCatalog* catalog = [] {
    auto* c = new McpCatalog;
    // Returns the arguments it was given, so a reply shows what got past the schema check.
    auto echo = [](HeadlessSession&, const JsonValue& args) -> BackendResult { return args; };
    EXPECT_TRUE(c->add_tool(
        {.name = "t_echo",
         .description = "echo",
         .input_schema = parse(
             R"({"type":"object","properties":{"n":{"type":"integer"}},"additionalProperties":false})"),
         .headless = echo}));
    EXPECT_TRUE(c->add_tool({.name = "t_string",
                             .description = "string",
                             .input_schema = parse(R"({"type":"object"})"),
                             .headless = [](HeadlessSession&, const JsonValue&) -> BackendResult {
                               return JsonValue("a\"b");
                             }}));
    EXPECT_TRUE(c->add_tool({.name = "t_fail",
                             .description = "fails",
                             .input_schema = parse(R"({})"),
                             .headless = [](HeadlessSession&, const JsonValue&) -> BackendResult {
                               return std::unexpected(std::string("No model is open."));
                             }}));
    // Has no handler, which is accepted for a desktop-only tool; the catalogue test below shows an
    // entry refused for lacking both. It makes the headless and desktop lists differ by one.
    EXPECT_TRUE(c->add_tool({.name = "t_desk",
                             .description = "desktop only",
                             .input_schema = parse(R"({"type":"object"})"),
                             .availability = ToolAvailability::DesktopOnly}));
    // Its string is already JSON text. The read must pass it on as it is and not quote it again.
    EXPECT_TRUE(c->add_resource(
        {.uri = "dorvek://test/text",
         .name = "text",
         .headless = [](HeadlessSession&) -> std::expected<std::string, std::string> {
           return std::string("{\"raw\":true}");
         }}));
    EXPECT_TRUE(c->add_resource({.uri = "dorvek://test/local",
                                 .name = "local",
                                 .local = []() -> BackendResult { return parse(R"({"a":1})"); }}));
    EXPECT_TRUE(c->add_resource(
        {.uri = "dorvek://test/none",
         .name = "none",
         .headless = [](HeadlessSession&) -> std::expected<std::string, std::string> {
           return std::unexpected(std::string("No model is open."));
         }}));
    return c;
  }();
  return *catalog;
}

// The window side of a desktop endpoint, answering every call the same way.
class FakeLiveBackend final : public McpBackend {
 public:
  BackendResult call_tool(CallTool call) override { return JsonValue(call.name); }
  BackendResult read_resource(std::string uri) override { return JsonValue(uri); }
};

// Each call starts with a new session, so no test depends on what an earlier message did. An empty
// optional means that nothing is to be sent, which differs from a reply with a null id.
std::optional<std::string> answer(std::string_view message, bool live = false) {
  HeadlessSession session;
  HeadlessBackend headless(session, test_catalog());
  FakeLiveBackend desktop;
  // The cast gives the conditional a common type: the two backends are related only through their
  // base.
  McpBackend& backend = live ? static_cast<McpBackend&>(desktop) : headless;
  auto reply = handle_live_jsonrpc(parse(message), live, backend, test_catalog());
  if (!reply) return std::nullopt;
  return compact_json(*reply);
}

// Builds the expected reply by parsing and writing it again, so it passes through the same writer
// as the real one, and differences in spacing or escaping cannot matter. The id is raw JSON: 2 is
// a number, null is null, and a string would need its own quotes.
std::string error(std::string_view id, int code, std::string_view message) {
  return compact_json(parse(std::string(R"({"error":{"code":)") + std::to_string(code) +
                            R"(,"message":)" + json_string_literal(message) + R"(},"id":)" +
                            std::string(id) + R"(,"jsonrpc":"2.0"})"));
}

struct Case {
  const char* name;
  const char* message;
  std::optional<std::string> reply;
};

TEST(JsonRpcHandlerTest, EnvelopeChecksAndTheirTexts) {
  // Rows refused at this stage expect a null id even where the message carries a usable one. Once
  // envelope and method are accepted, errors carry the request's own id, as the rows with id 2 do.
  const std::string invalid = error("null", -32600, "Invalid JSON-RPC 2.0 message or request id");
  const std::string no_method = error("null", -32600, "Expected a JSON-RPC method");
  // In the last row the ping gives a reply, the notification none and the number 5 an error, so
  // three elements yield an array of two. A batch of two notifications yields no reply at all, not
  // an empty array.
  const Case cases[] = {
      {"notification is never answered", R"({"jsonrpc":"2.0","method":"tools/call"})",
       std::nullopt},
      {"fraction id", R"({"jsonrpc":"2.0","id":1.0,"method":"ping"})", invalid},
      {"integer id", R"({"jsonrpc":"2.0","id":1,"method":"ping"})",
       R"({"id":1,"jsonrpc":"2.0","result":{}})"},
      {"negative id", R"({"jsonrpc":"2.0","id":-4,"method":"ping"})",
       R"({"id":-4,"jsonrpc":"2.0","result":{}})"},
      {"string id", R"({"jsonrpc":"2.0","id":"1","method":"ping"})",
       R"({"id":"1","jsonrpc":"2.0","result":{}})"},
      {"null id", R"({"jsonrpc":"2.0","id":null,"method":"ping"})", invalid},
      {"wrong version", R"({"jsonrpc":"1.0","id":1,"method":"ping"})", invalid},
      {"not an object", "17", invalid},
      {"empty batch is one message", "[]", invalid},
      {"response with result", R"({"jsonrpc":"2.0","id":7,"result":{}})", std::nullopt},
      {"response with error", R"({"jsonrpc":"2.0","id":7,"error":{}})", std::nullopt},
      {"neither result nor error", R"({"jsonrpc":"2.0","id":7})", no_method},
      {"both result and error", R"({"jsonrpc":"2.0","id":7,"result":1,"error":2})", no_method},
      {"method not a string", R"({"jsonrpc":"2.0","id":7,"method":3})", no_method},
      {"request with result", R"({"jsonrpc":"2.0","id":2,"method":"ping","result":1})",
       error("2", -32600, "Request cannot carry result or error")},
      {"params array", R"({"jsonrpc":"2.0","id":2,"method":"ping","params":[]})",
       error("2", -32602, "params must be an object")},
      {"params null", R"({"jsonrpc":"2.0","id":2,"method":"ping","params":null})",
       error("2", -32602, "params must be an object")},
      {"cursor null", R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{"cursor":null}})",
       error("2", -32602, "Unknown cursor. Request the list without a cursor.")},
      {"unknown method", R"({"jsonrpc":"2.0","id":2,"method":"prompts/list"})",
       error("2", -32601, "Method not found: prompts/list")},
      {"templates", R"({"jsonrpc":"2.0","id":2,"method":"resources/templates/list"})",
       R"({"id":2,"jsonrpc":"2.0","result":{"resourceTemplates":[]}})"},
      {"batch of notifications",
       R"([{"jsonrpc":"2.0","method":"a"},{"jsonrpc":"2.0","method":"b"}])", std::nullopt},
      {"batch keeps order and skips notifications",
       R"([{"jsonrpc":"2.0","id":2,"method":"ping"},{"jsonrpc":"2.0","method":"b"},5])",
       "[" + std::string(R"({"id":2,"jsonrpc":"2.0","result":{}})") + "," + invalid + "]"},
  };
  for (const Case& c : cases) EXPECT_EQ(answer(c.message), c.reply) << c.name;
}

// The client's cancellation of a call still running is passed to the
// backend by the id it names, and never answered; one without a usable id
// is dropped like any other notification.
TEST(JsonRpcHandlerTest, ACancellationNamesItsCallToTheBackend) {
  // Keeps the ids it is told to cancel, so a test can see that the handler passed them on, which
  // no reply would show.
  class CancelRecorder final : public McpBackend {
   public:
    BackendResult call_tool(CallTool call) override { return call.request_id; }
    BackendResult read_resource(std::string uri) override { return JsonValue(uri); }
    void cancel_call(const JsonValue& request_id) override { cancelled.push_back(request_id); }
    std::vector<JsonValue> cancelled;
  };
  // Hides the outer Case, since here the expected outcome is what the backend was told rather than
  // a reply. An empty list means the notification was dropped.
  const struct Case {
    std::string_view name;
    std::string_view message;
    std::vector<JsonValue> cancelled;
  } cases[] = {
      {"string id",
       R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"a","reason":"x"}})",
       {JsonValue("a")}},
      {"integer id",
       R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":7}})",
       {JsonValue(7)}},
      {"no params", R"({"jsonrpc":"2.0","method":"notifications/cancelled"})", {}},
      {"null id",
       R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":null}})",
       {}},
      {"fraction id",
       R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1.5}})",
       {}},
      {"params not an object",
       R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":3})",
       {}},
      {"another notification",
       R"({"jsonrpc":"2.0","method":"notifications/x","params":{"requestId":7}})",
       {}},
      {"in a batch",
       R"([{"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":2}}])",
       {JsonValue(2)}},
  };
  // A new recorder for each row keeps the ids of earlier rows out of the comparison.
  for (const Case& c : cases) {
    CancelRecorder backend;
    EXPECT_FALSE(handle_live_jsonrpc(parse(c.message), true, backend, test_catalog())) << c.name;
    EXPECT_EQ(backend.cancelled, c.cancelled) << c.name;
  }
  // A call hands its own id to the backend, which a cancellation then names.
  CancelRecorder backend;
  // The catalogue supplies only the name and schema here; the recorder answers the call with the
  // request id in place of a tool's output.
  const auto reply = handle_live_jsonrpc(
      parse(R"({"jsonrpc":"2.0","id":"q-1","method":"tools/call","params":{"name":"t_string"}})"),
      true, backend, test_catalog());
  ASSERT_TRUE(reply);
  // The quotes are searched for in escaped form. The reply's own id appears as plain "q-1", while
  // the backend's value is JSON text inside a JSON string and shows as \"q-1\", so a match proves
  // that the backend received the id.
  EXPECT_NE(compact_json(*reply).find(R"(\"q-1\")"), std::string::npos) << compact_json(*reply);
}

TEST(JsonRpcHandlerTest, InitializeNegotiatesAndChecksParams) {
  // The version is pasted in as raw JSON, so callers give the quotes themselves and can also send
  // a number.
  auto initialize = [](std::string_view version) {
    return std::string(
               R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":)") +
           std::string(version) + R"(,"capabilities":{},"clientInfo":{"name":"c","version":"1"}}})";
  };
  // A version the server knows is returned unchanged. An older one such as 2024-11-05 is no error
  // but is answered with 2025-11-25.
  for (auto [requested, negotiated] :
       {std::pair{R"("2025-03-26")", "2025-03-26"}, std::pair{R"("2025-06-18")", "2025-06-18"},
        std::pair{R"("2024-11-05")", "2025-11-25"}, std::pair{R"("")", "2025-11-25"}}) {
    auto reply = answer(initialize(requested));
    ASSERT_TRUE(reply);
    auto value = parse(*reply);
    EXPECT_EQ(*value.find("result")->find("protocolVersion")->as_string(), negotiated) << requested;
    EXPECT_EQ(compact_json(*value.find("result")->find("serverInfo")),
              R"({"name":"dorvek","version":"2026.4.0"})");
    EXPECT_EQ(compact_json(*value.find("result")->find("capabilities")),
              R"({"resources":{},"tools":{}})");
  }
  // The number 5 is valid JSON but not a string, so the first check fails although the other
  // members are in order.
  EXPECT_EQ(answer(initialize("5")),
            error("1", -32602, "initialize requires protocolVersion, capabilities and clientInfo"));
  // Here x passes the first check, which asks only for a string. The missing client version then
  // gives the second message.
  EXPECT_EQ(
      answer(
          R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"x","capabilities":{},"clientInfo":{"name":"c"}}})"),
      error("1", -32602,
            "initialize requires capabilities and a clientInfo with name and version"));
  auto live = parse(*answer(initialize(R"("2025-11-25")"), true));
  EXPECT_EQ(*live.find("result")->find("instructions")->as_string(), instructions_text(true));
  EXPECT_NE(instructions_text(true), instructions_text(false));
  EXPECT_TRUE(
      instructions_text(false).ends_with(" Use dorvek_list_plugins to see installed commands."));
}

// Separates calls refused with a JSON-RPC error from calls that come back as a result. Arguments
// of [] give an error, while n of 1.5 gives a result with isError true, because the arguments are
// an object and only the schema rejects them.
TEST(JsonRpcHandlerTest, ToolCallsAreToolResults) {
  // One expected text holds a closing parenthesis followed by a quote, which would end a plain raw
  // string, so that row uses the delimiter j. In the t_string row, a"b has one level of escaping
  // in structuredContent and two in the text block.
  const Case cases[] = {
      {"no arguments validates an empty object",
       R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"t_echo"}})",
       R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"{}","type":"text"}],"isError":false,"structuredContent":{}}})"},
      {"schema failure is an isError result",
       R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"t_echo","arguments":{"n":1.5}}})",
       R"j({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"arguments.n: expected \"integer\" (use an integer token without a decimal point)","type":"text"}],"isError":true}})j"},
      {"string value is written as JSON",
       R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"t_string"}})",
       R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"\"a\\\"b\"","type":"text"}],"isError":false,"structuredContent":"a\"b"}})"},
      {"tool failure",
       R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"t_fail"}})",
       R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"No model is open.","type":"text"}],"isError":true}})"},
      {"missing name", R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":""}})",
       error("1", -32602, "Missing tool name")},
      {"arguments not an object",
       R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"t_echo","arguments":[]}})",
       error("1", -32602, "Tool arguments must be an object")},
      {"desktop-only tool on the headless server",
       R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"t_desk"}})",
       error("1", -32602,
             "t_desk is available in a running DORVEK desktop window. Connect to that window.")},
      {"unknown tool", R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"nope"}})",
       error("1", -32602, "Unknown tool: nope. Use tools/list.")},
  };
  for (const Case& c : cases) EXPECT_EQ(answer(c.message), c.reply) << c.name;
  // The desktop endpoint finds the desktop-only tool and lists it.
  EXPECT_EQ(
      answer(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"t_desk"}})", true),
      R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"\"t_desk\"","type":"text"}],"isError":false,"structuredContent":"t_desk"}})");
  // The parsed reply is a temporary, so the chain reads the size within the same expression and
  // keeps no pointer into it.
  auto listed = [](bool live) {
    return parse(*answer(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", live))
        .find("result")
        ->find("tools")
        ->as_array()
        ->size();
  };
  // Headless lists t_echo, t_string and t_fail; the desktop adds t_desk.
  EXPECT_EQ(listed(false), 3u);
  EXPECT_EQ(listed(true), 4u);
}

// Covers a resource that gives text, one that gives a JSON value, and the refusals. The code
// -32002 marks a read the backend refused, -32602 a missing uri that the handler stops before
// asking the backend.
TEST(JsonRpcHandlerTest, ResourceReads) {
  const Case cases[] = {
      {"a text member is sent unchanged",
       R"({"jsonrpc":"2.0","id":1,"method":"resources/read","params":{"uri":"dorvek://test/text"}})",
       R"({"id":1,"jsonrpc":"2.0","result":{"contents":[{"mimeType":"application/json","text":"{\"raw\":true}","uri":"dorvek://test/text"}]}})"},
      {"other values as compact JSON",
       R"({"jsonrpc":"2.0","id":1,"method":"resources/read","params":{"uri":"dorvek://test/local"}})",
       R"({"id":1,"jsonrpc":"2.0","result":{"contents":[{"mimeType":"application/json","text":"{\"a\":1}","uri":"dorvek://test/local"}]}})"},
      {"refusal of a legacy request",
       R"({"jsonrpc":"2.0","id":1,"method":"resources/read","params":{"uri":"dorvek://test/none"}})",
       error("1", -32002, "No model is open.")},
      {"unknown resource",
       R"({"jsonrpc":"2.0","id":1,"method":"resources/read","params":{"uri":"dorvek://x"}})",
       error("1", -32002, "Unknown resource: dorvek://x. Use resources/list.")},
      {"missing uri", R"({"jsonrpc":"2.0","id":1,"method":"resources/read","params":{}})",
       error("1", -32602, "Missing resource URI")},
  };
  for (const Case& c : cases) EXPECT_EQ(answer(c.message), c.reply) << c.name;
  auto listed = parse(*answer(R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})"));
  // The first resource added comes first. Its MIME type is listed although the entry set none, and
  // the absent description is left out.
  EXPECT_EQ(compact_json(listed.find("result")->find("resources")->as_array()->front()),
            R"({"mimeType":"application/json","name":"text","uri":"dorvek://test/text"})");
}

TEST(JsonRpcHandlerTest, ModernRequests) {
  const std::string meta =
      R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{}})";
  // The extra members go in front of _meta, so a caller that passes some must end them with a
  // comma.
  auto modern = [&](std::string_view method, std::string_view extra = "") {
    return std::string(R"({"jsonrpc":"2.0","id":9,"method":")") + std::string(method) +
           R"(","params":{)" + std::string(extra) + meta + "}}";
  };
  // The method name alone makes server/discover a modern request: without _meta it gets the error
  // for modern requests, not a legacy answer.
  EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":9,"method":"server/discover"})"),
            error("9", -32602,
                  "A modern MCP request requires a string io.modelcontextprotocol/protocolVersion "
                  "in params._meta"));
  auto discover = parse(*answer(modern("server/discover")));
  const JsonValue& result = *discover.find("result");
  EXPECT_EQ(compact_json(*result.find("supportedVersions")),
            R"(["2026-07-28","2025-11-25","2025-06-18","2025-03-26"])");
  EXPECT_EQ(*result.find("resultType")->as_string(), "complete");
  EXPECT_EQ(*result.find("cacheScope")->as_string(), "private");
  EXPECT_EQ(*result.find("ttlMs")->as_u64(), 0u);
  EXPECT_EQ(compact_json(*result.find("_meta")),
            R"({"io.modelcontextprotocol/serverInfo":{"name":"dorvek","version":"2026.4.0"}})");
  EXPECT_EQ(*result.find("instructions")->as_string(), instructions_text(false));

  auto ping = parse(*answer(modern("ping")));
  // The handler's own result for ping is an empty object, so resultType must have been added
  // afterwards. Cache members depend on the method: server/discover has them, ping does not.
  EXPECT_TRUE(ping.find("result")->find("resultType"));
  EXPECT_FALSE(ping.find("result")->find("cacheScope"));
  // The _meta is valid, so the request passes the modern checks and is turned down by the method
  // lookup.
  EXPECT_EQ(answer(modern("initialize")), error("9", -32601, "Method not found: initialize"));
  // The same failing resource answers a legacy request with -32002; the code differs, the text
  // does not.
  EXPECT_EQ(answer(modern("resources/read", R"("uri":"dorvek://test/none",)")),
            error("9", -32602, "No model is open."));

  // 2025-11-25 is in the supported list, yet a request naming it in _meta is refused, because the
  // modern form needs the modern version. The data member tells the client what it asked for and
  // what the server knows.
  auto old_version = parse(*answer(
      R"({"jsonrpc":"2.0","id":9,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2025-11-25","io.modelcontextprotocol/clientCapabilities":{}}}})"));
  EXPECT_EQ(
      compact_json(old_version),
      R"({"error":{"code":-32022,"data":{"requested":"2025-11-25","supported":["2026-07-28","2025-11-25","2025-06-18","2025-03-26"]},"message":"Unsupported protocol version"},"id":9,"jsonrpc":"2.0"})");
  EXPECT_EQ(
      answer(
          R"({"jsonrpc":"2.0","id":9,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})"),
      error("9", -32602,
            "A modern MCP request requires an io.modelcontextprotocol/clientCapabilities "
            "object in params._meta"));
  // Client information may be left out, as in meta above, but once given it must be complete: a
  // name without a version is refused.
  EXPECT_EQ(
      answer(
          R"({"jsonrpc":"2.0","id":9,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{},"io.modelcontextprotocol/clientInfo":{"name":"n"}}}})"),
      error("9", -32602, "Client information requires a string name and version"));
}

// Checks that the message alone shows whether an answer is due and under which id. The rows agree
// with the handler: a message it would refuse with a null id gives null here too.
TEST(JsonRpcMessageIdTest, TellsTransportsHowToAnswer) {
  struct IdCase {
    const char* message;
    // Empty when no answer is due; the text null is different and means an answer with a null id.
    std::optional<std::string> id;
  };
  const IdCase cases[] = {
      {R"({"jsonrpc":"2.0","method":"x"})", std::nullopt},
      {R"({"jsonrpc":"2.0","id":3,"result":1})", std::nullopt},
      {R"({"jsonrpc":"2.0","id":3,"method":"x"})", "3"},
      {R"({"jsonrpc":"2.0","id":"a","method":"x"})", R"("a")"},
      {R"({"jsonrpc":"2.0","id":3,"method":5})", "null"},
      {R"({"jsonrpc":"2.0","id":3})", "null"},
      {R"({"jsonrpc":"2.0","id":3,"result":1,"error":1})", "null"},
      {R"({"id":3,"method":"x"})", "null"},
      {R"({"jsonrpc":"2.0","id":true,"method":"x"})", "null"},
      {"[]", "null"},
  };
  for (const IdCase& c : cases) {
    auto id = jsonrpc_message_id(parse(c.message));
    EXPECT_EQ(id ? std::optional(compact_json(*id)) : std::nullopt, c.id) << c.message;
  }
}

// Uses its own catalogue because it tries bad entries and ends by closing it to additions.
TEST(McpCatalogTest, RefusesBadEntriesAndLateAdditions) {
  McpCatalog catalog;
  EXPECT_FALSE(catalog.add_tool(
      {.name = "", .input_schema = parse("{}"), .local = [](const JsonValue&) -> BackendResult {
         return JsonValue();
       }}));
  EXPECT_FALSE(catalog.add_tool(
      {.name = "a", .input_schema = parse("3"), .local = [](const JsonValue&) -> BackendResult {
         return JsonValue();
       }}));
  EXPECT_FALSE(catalog.add_tool({.name = "a", .input_schema = parse("{}")}));  // no handler
  // The name from the refused attempts above is accepted now, so a refusal leaves nothing behind.
  EXPECT_TRUE(catalog.add_tool(
      {.name = "a", .input_schema = parse("{}"), .local = [](const JsonValue&) -> BackendResult {
         return JsonValue();
       }}));
  // Identical to the accepted entry, so the repeated name is the cause of the refusal.
  EXPECT_FALSE(catalog.add_tool(
      {.name = "a", .input_schema = parse("{}"), .local = [](const JsonValue&) -> BackendResult {
         return JsonValue();
       }}));
  // Does two jobs: it shows that one entry got in, and listing the catalogue ends the time for
  // additions.
  EXPECT_EQ(catalog.tool_list(false).size(), 1u);
  // Well formed like t_desk above, so the refusal comes from the listing just done.
  EXPECT_FALSE(catalog.add_tool(
      {.name = "b", .input_schema = parse("{}"), .availability = ToolAvailability::DesktopOnly}));
}

// A tool whose window form takes a scope the session cannot give: the
// session lists its own arguments and checks a call against them, the
// window its own.
TEST(McpCatalog, ASessionFormOfAToolIsListedAndCheckedByTheSession) {
  McpCatalog catalog;
  // The window form requires scope, the session form does not know it, and both forbid additional
  // members.
  ASSERT_TRUE(catalog.add_tool(
      {.name = "t_scoped",
       .description = "window",
       .input_schema = parse(
           R"({"type":"object","properties":{"scope":{"type":"string"},"n":{"type":"integer"}},"required":["scope","n"],"additionalProperties":false})"),
       .headless_description = "session",
       .headless_input_schema = parse(
           R"({"type":"object","properties":{"n":{"type":"integer"}},"required":["n"],"additionalProperties":false})"),
       .headless = [](HeadlessSession&, const JsonValue& args) -> BackendResult { return args; }}));
  // The session's schema must be an object as well. This has to run before the lists below are
  // read, or the entry would be refused for being late and prove nothing about its schema.
  EXPECT_FALSE(
      catalog.add_tool({.name = "t_bad",
                        .input_schema = parse("{}"),
                        .headless_input_schema = parse("3"),
                        .headless = [](HeadlessSession&, const JsonValue&) -> BackendResult {
                          return JsonValue();
                        }}));
  EXPECT_EQ(*catalog.tool_list(false).front().find("description"), JsonValue("session"));
  EXPECT_EQ(*catalog.tool_list(true).front().find("description"), JsonValue("window"));
  HeadlessSession session;
  HeadlessBackend headless(session, catalog);
  // Handler and backend get the same catalogue, since the handler takes the schema from it and the
  // backend the tool.
  const auto call = [&](std::string_view arguments) {
    const auto reply = handle_live_jsonrpc(
        parse(
            std::string(
                R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"t_scoped","arguments":)") +
            std::string(arguments) + "}}"),
        false, headless, catalog);
    return *reply->find("result")->find("isError");
  };
  // The window schema requires scope, so success without it shows that the session's schema was
  // used.
  EXPECT_EQ(call(R"({"n":1})"), JsonValue(false));
  // The window form requires scope, but the session form has no such member and allows no others,
  // so the call fails its check.
  EXPECT_EQ(call(R"({"scope":"x","n":1})"), JsonValue(true));
}

}  // namespace
}  // namespace dorvek::mcp
