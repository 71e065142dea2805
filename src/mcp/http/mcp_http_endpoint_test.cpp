// The loopback endpoint seen from a client: a real server on 127.0.0.1 with a
// system-chosen port, raw requests for every check, and a bounded load.

#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>

#include "src/json/document.hpp"
#include "src/mcp/http/desktop_server.hpp"
#include "src/mcp/routing/loopback_socket.hpp"

namespace dorvek::mcp {
namespace {

using namespace std::chrono_literals;
using json::JsonValue;

// Built once, on first use, and kept on the heap without being deleted, so the pointer that
// test_options stores stays valid for connection threads however late they end. The single tool
// has no local handler, so a call to it goes through dispatch_live_request to the window's request
// channel.
const McpCatalog& window_catalog() {
  static McpCatalog* catalog = [] {
    auto* c = new McpCatalog;
    auto schema = json::parse_json_text(R"({"type":"object"})");
    EXPECT_TRUE(c->add_tool({.name = "dorvek_get_selection",
                             .description = "selection",
                             .input_schema = *schema,
                             .availability = ToolAvailability::DesktopOnly}));
    return c;
  }();
  return *catalog;
}

// The read limits are 300 ms for one read and 2 s for a whole request. The third one, the head
// time-out, is not given in the braces and so keeps its default. The short editor waits let a tool
// call that nobody answers end quickly.
DesktopServerOptions test_options() {
  DesktopServerOptions options;
  options.catalog = &window_catalog();
  options.wait_limits = {300ms, 300ms};
  options.read_limits = {300ms, 2000ms};
  return options;
}

// Port 0 asks the system for a free port, so tests do not collide over a fixed one; callers read
// the real number from port(). The returned handle keeps the server running, so a test must hold
// it for as long as it connects.
McpServerHandle start_server(const DesktopServerOptions& options = test_options()) {
  auto server = start_desktop_mcp_server(0, nullptr, false, options);
  EXPECT_TRUE(server) << (server ? "" : server.error());
  return std::move(*server);
}

// Sends `bytes` (then closes our side) and reads the whole answer.
std::string exchange(std::uint16_t port, std::string_view bytes, bool half_close = true) {
  auto fd = connect_loopback(port, 1000ms);
  EXPECT_TRUE(fd);
  if (!fd) return {};
  static_cast<void>(set_read_timeout(fd->get(), 10s));
  // The result is dropped because the server may refuse and stop reading before all bytes are out,
  // as with a body over the limit. Its answer can still be read then.
  static_cast<void>(send_all(fd->get(), bytes));
  // Half-closing tells the server that no more bytes come, so a body shorter than announced ends
  // at once instead of at the read time-out. Callers pass false where the server has to answer
  // while the client keeps its side open.
  if (half_close) ::shutdown(fd->get(), SHUT_WR);
  std::string answer;
  char buffer[8192];
  for (;;) {
    // The deadline is taken anew for each read, so ten seconds bound one silence, not the whole
    // answer. The loop does not look at Content-Length; it relies on the server closing after its
    // response.
    auto n = receive_some(fd->get(), buffer, sizeof buffer, std::chrono::steady_clock::now() + 10s);
    if (!n || *n == 0) break;
    answer.append(buffer, *n);
  }
  return answer;
}

// Without a line end, find returns npos and substr yields the whole text, so an empty answer gives
// an empty status, which matches no expected line.
std::string status_of(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }
// The 4 skips the blank line's "\r\n\r\n". An answer cut off before it gives an empty string, just
// as an empty body does, so the status has to be checked as well.
std::string body_of(const std::string& answer) {
  const auto at = answer.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

// Adds no instance key, so on its own this request is answered 409. Extra headers must be whole
// lines ending in "\r\n", as they are pasted in before Content-Length. The path starts at offset
// 5, after "POST ", and "/mcp" has four characters; the replace(5, 4, ...) calls in the tests rely
// on that.
std::string raw_post(std::string_view body, std::string_view extra_headers = "",
                     std::string_view host = "127.0.0.1") {
  return "POST /mcp HTTP/1.1\r\nHost: " + std::string(host) +
         "\r\nContent-Type: application/json\r\n" + std::string(extra_headers) +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// POST /mcp requests that carry the window's key, as our own clients send them.
struct KeyedPost {
  std::string key;  // the X-DORVEK-Instance line
  // The stored line carries its own "\r\n", so it can be joined directly with further header
  // lines.
  explicit KeyedPost(const McpServerHandle& server)
      : key("X-DORVEK-Instance: " + server.instance() + "\r\n") {}
  // Tests that need a wrong or missing key call raw_post instead.
  std::string operator()(std::string_view body, std::string_view extra_headers = "",
                         std::string_view host = "127.0.0.1") const {
    return raw_post(body, key + std::string(extra_headers), host);
  }
};

// The last "\r\n" is the blank line that closes the head, so `headers` must consist of whole
// lines. A caller that passes its own headers replaces the default Host line and has to repeat it,
// or the request is refused with 403.
std::string get(std::string_view path, std::string_view headers = "Host: localhost\r\n") {
  return "GET " + std::string(path) + " HTTP/1.1\r\n" + std::string(headers) + "\r\n";
}

// Forty bytes long. The chunked case cuts this same text into pieces of hex 1a (26) and e (14)
// bytes, so a change here means new chunk sizes there.
constexpr std::string_view kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";

struct Case {
  const char* name;
  std::string request;
  const char* status;
  // Empty means that the body is not compared, not that it must be empty.
  std::string body;
};

// The rows follow the checks in the order the server makes them: head syntax (400), host and
// origin (403), instance (409), body (400), path and method (404, 204, 405), then content type
// (415), Accept (406), JSON and protocol version (400). A row that breaks two rules shows which
// check comes first: a foreign host without a key gets 403, not 409.
TEST(McpHttpEndpointTest, ChecksInTheirOrderWithExactAnswers) {
  McpServerHandle server = start_server();
  const KeyedPost post(server);
  const std::string forbidden = "Local host and origin required";
  const std::string conflict = "DORVEK window instance changed";
  // Replies are compared byte for byte, so the order of the keys counts too.
  const std::string pong = R"({"id":1,"jsonrpc":"2.0","result":{}})";
  // This is the whole header line with its line end, while `id` below is the bare value, from
  // which the wrong keys are cut or extended.
  const std::string& instance = post.key;
  const std::string& id = server.instance();
  const std::string public_health = R"({"ok":true,"protocol":"2026-07-28","server":"dorvek-mcp"})";
  // The unknown method shows how the protocol version picks the status: both rows carry code
  // -32601, but status_for turns it into 404 for a modern request and leaves the legacy one at
  // 200. The batch rows turn on the version header: 2025-06-18 refuses an array, while 2025-03-26
  // accepts it, and an array reply is sent as 200. "/mcp?x=1" is treated as "/mcp", so the query
  // plays no part in the path check, with or without the key.
  const Case cases[] = {
      {"ping", post(kPing), "HTTP/1.1 200 OK", pong},
      {"localhost any case with port", post(kPing, "", "LOCALHOST:26780"), "HTTP/1.1 200 OK", pong},
      {"other loopback address", post(kPing, "", "127.0.0.5:1"), "HTTP/1.1 200 OK", pong},
      {"bracketed ::1", post(kPing, "", "[::1]"), "HTTP/1.1 200 OK", pong},
      {"bracketed ::1 with port", post(kPing, "", "[::1]:26780"), "HTTP/1.1 200 OK", pong},
      {"empty port", post(kPing, "", "localhost:"), "HTTP/1.1 403 Forbidden", forbidden},
      {"port too large", post(kPing, "", "localhost:70000"), "HTTP/1.1 403 Forbidden", forbidden},
      {"loopback without port", post(kPing, "", "127.0.0.5"), "HTTP/1.1 403 Forbidden", forbidden},
      {"::1 without brackets", post(kPing, "", "::1"), "HTTP/1.1 403 Forbidden", forbidden},
      {"another host", post(kPing, "", "example.com"), "HTTP/1.1 403 Forbidden", forbidden},
      {"no host",
       "POST /mcp HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}",
       "HTTP/1.1 403 Forbidden", forbidden},
      {"matching origin", post(kPing, "Origin: http://LOCALHOST:26780\r\n", "localhost:26780"),
       "HTTP/1.1 200 OK", pong},
      {"null origin", post(kPing, "Origin: null\r\n"), "HTTP/1.1 403 Forbidden", forbidden},
      {"https origin", post(kPing, "Origin: https://127.0.0.1\r\n"), "HTTP/1.1 403 Forbidden",
       forbidden},
      {"right instance", raw_post(kPing, instance), "HTTP/1.1 200 OK", pong},
      // The instance id is the only key: a POST without it is refused like one
      // with another window's id, and health keeps the id to those who hold it.
      {"post without instance", raw_post(kPing), "HTTP/1.1 409 Conflict", conflict},
      {"post with another instance", raw_post(kPing, "X-DORVEK-Instance: 1-2-3\r\n"),
       "HTTP/1.1 409 Conflict", conflict},
      {"post with an empty instance", raw_post(kPing, "X-DORVEK-Instance:\r\n"),
       "HTTP/1.1 409 Conflict", conflict},
      {"post with the instance and one more digit",
       raw_post(kPing, "X-DORVEK-Instance: " + id + "0\r\n"), "HTTP/1.1 409 Conflict", conflict},
      {"post with a prefix of the instance",
       raw_post(kPing, "X-DORVEK-Instance: " + id.substr(0, id.size() - 1) + "\r\n"),
       "HTTP/1.1 409 Conflict", conflict},
      {"post with another random part",
       raw_post(kPing, "X-DORVEK-Instance: " + id.substr(0, id.size() - 32) + std::string(32, 'A') +
                           "\r\n"),
       "HTTP/1.1 409 Conflict", conflict},
      {"no instance still meets the host check first", raw_post(kPing, "", "example.com"),
       "HTTP/1.1 403 Forbidden", forbidden},
      // The body is read only for a request that passed the header checks.
      {"no instance is refused before a broken body length",
       "POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Length: x\r\n\r\n",
       "HTTP/1.1 409 Conflict", conflict},
      {"a broken body length with the instance",
       "POST /mcp HTTP/1.1\r\nHost: localhost\r\n" + instance + "Content-Length: x\r\n\r\n",
       "HTTP/1.1 400 Bad Request", "Malformed or incomplete HTTP request"},
      {"no instance on a notification", raw_post(R"({"jsonrpc":"2.0","method":"n"})"),
       "HTTP/1.1 409 Conflict", conflict},
      {"no instance with a query string", raw_post(kPing).replace(5, 4, "/mcp?x=1"),
       "HTTP/1.1 409 Conflict", conflict},
      {"health without instance hides it", get("/health"), "HTTP/1.1 200 OK", public_health},
      {"health with the instance names it", get("/health", "Host: localhost\r\n" + instance),
       "HTTP/1.1 200 OK",
       R"({"instance":")" + id + R"(","ok":true,"protocol":"2026-07-28","server":"dorvek-mcp"})"},
      {"post on health without instance", raw_post(kPing).replace(5, 4, "/health"),
       "HTTP/1.1 404 Not Found", "Not found"},
      {"wrong instance on health",
       get("/health", "Host: localhost\r\nX-DORVEK-Instance: 1-2-3\r\n"), "HTTP/1.1 409 Conflict",
       "DORVEK window instance changed"},
      {"wrong instance on options",
       "OPTIONS /mcp HTTP/1.1\r\nHost: localhost\r\nX-DORVEK-Instance: x\r\n\r\n",
       "HTTP/1.1 409 Conflict", "DORVEK window instance changed"},
      {"options", "OPTIONS /mcp HTTP/1.1\r\nHost: localhost\r\n\r\n", "HTTP/1.1 204 No Content",
       ""},
      {"get on mcp", get("/mcp"), "HTTP/1.1 405 Method Not Allowed", "Use POST"},
      {"post on health", post(kPing).replace(5, 4, "/health"), "HTTP/1.1 404 Not Found",
       "Not found"},
      {"query string", post(kPing).replace(5, 4, "/mcp?x=1"), "HTTP/1.1 200 OK", pong},
      {"case of the path", post(kPing).replace(5, 4, "/MCP"), "HTTP/1.1 404 Not Found",
       "Not found"},
      {"no content type",
       "POST /mcp HTTP/1.1\r\nHost: localhost\r\n" + instance + "Content-Length: 2\r\n\r\n{}",
       "HTTP/1.1 415 Unsupported Media Type", "Expected application/json"},
      {"content type with charset",
       post(kPing).replace(post(kPing).find("application/json"), 16,
                           "Application/JSON; charset=utf-8"),
       "HTTP/1.1 200 OK", pong},
      {"two content types", post(kPing, "Content-Type: application/json\r\n"),
       "HTTP/1.1 400 Bad Request", "Malformed or incomplete HTTP request"},
      {"event stream only", post(kPing, "Accept: text/event-stream\r\n"),
       "HTTP/1.1 406 Not Acceptable", "Include application/json in Accept"},
      {"json with q=0", post(kPing, "Accept: application/json;q=0\r\n"),
       "HTTP/1.1 406 Not Acceptable", "Include application/json in Accept"},
      {"two accept headers joined", post(kPing, "Accept: text/html\r\nAccept: */*\r\n"),
       "HTTP/1.1 200 OK", pong},
      {"notification", post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"),
       "HTTP/1.1 202 Accepted", ""},
      {"parse error", post("{bad"), "HTTP/1.1 400 Bad Request",
       R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"},
      {"legacy batch refused",
       post("[" + std::string(kPing) + "]", "MCP-Protocol-Version: 2025-06-18\r\n"),
       "HTTP/1.1 400 Bad Request",
       R"({"error":{"code":-32600,"message":"Unsupported MCP protocol version or message format"},"id":null,"jsonrpc":"2.0"})"},
      {"legacy batch allowed",
       post("[" + std::string(kPing) + "]", "MCP-Protocol-Version: 2025-03-26\r\n"),
       "HTTP/1.1 200 OK", "[" + pong + "]"},
      {"unknown legacy version", post(kPing, "MCP-Protocol-Version: 2024-01-01\r\n"),
       "HTTP/1.1 400 Bad Request",
       R"({"error":{"code":-32600,"message":"Unsupported MCP protocol version or message format"},"id":1,"jsonrpc":"2.0"})"},
      {"unknown method legacy", post(R"({"jsonrpc":"2.0","id":2,"method":"x/y"})"),
       "HTTP/1.1 200 OK",
       R"({"error":{"code":-32601,"message":"Method not found: x/y"},"id":2,"jsonrpc":"2.0"})"},
      {"unknown method modern",
       post(
           R"({"jsonrpc":"2.0","id":2,"method":"x/y","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{}}}})",
           "MCP-Protocol-Version: 2026-07-28\r\nMcp-Method: x/y\r\n"),
       "HTTP/1.1 404 Not Found",
       R"({"error":{"code":-32601,"message":"Method not found: x/y"},"id":2,"jsonrpc":"2.0"})"},
      {"modern without headers",
       post(
           R"({"jsonrpc":"2.0","id":2,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{}}}})"),
       "HTTP/1.1 400 Bad Request",
       R"({"error":{"code":-32020,"message":"MCP-Protocol-Version must match the version in params._meta"},"id":2,"jsonrpc":"2.0"})"},
      {"bad request is 400", post(R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})"),
       "HTTP/1.1 400 Bad Request",
       R"({"error":{"code":-32600,"message":"Invalid JSON-RPC 2.0 message or request id"},"id":null,"jsonrpc":"2.0"})"},
      {"both lengths", post(kPing, "Transfer-Encoding: chunked\r\n"), "HTTP/1.1 400 Bad Request",
       "Malformed or incomplete HTTP request"},
      {"gzip then chunked",
       "POST /mcp HTTP/1.1\r\nHost: localhost\r\n" + instance +
           "Content-Type: application/json\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
       "HTTP/1.1 400 Bad Request", "Malformed or incomplete HTTP request"},
      {"chunked body",
       "POST /mcp HTTP/1.1\r\nHost: localhost\r\n" + instance +
           "Content-Type: application/json\r\nTransfer-Encoding: Chunked\r\n\r\n"
           "1a;ext=1\r\n{\"jsonrpc\":\"2.0\",\"id\":1,\"m\r\n+e\r\nethod\":\"ping\"}\r\n0\r\nX-"
           "Trailer:"
           " 1\r\n\r\n",
       "HTTP/1.1 200 OK", pong},
      {"bare LF line", "GET /health HTTP/1.1\nHost: localhost\n\n", "HTTP/1.1 400 Bad Request",
       "Malformed or incomplete HTTP request"},
      {"HTTP/2 version", "GET /health HTTP/2\r\nHost: localhost\r\n\r\n",
       "HTTP/1.1 400 Bad Request", "Malformed or incomplete HTTP request"},
      {"space in a header name", "GET /health HTTP/1.1\r\nHo st: localhost\r\n\r\n",
       "HTTP/1.1 400 Bad Request", "Malformed or incomplete HTTP request"},
      {"control byte in a value", "GET /health HTTP/1.1\r\nHost: local\x01host\r\n\r\n",
       "HTTP/1.1 400 Bad Request", "Malformed or incomplete HTTP request"},
      {"short body",
       "POST /mcp HTTP/1.1\r\nHost: localhost\r\n" + instance +
           "Content-Type: application/json\r\nContent-Length: 10\r\n\r\n{}",
       "HTTP/1.1 400 Bad Request", "Malformed or incomplete HTTP request"},
      {"no length is an empty body",
       "POST /mcp HTTP/1.1\r\nHost: localhost\r\n" + instance +
           "Content-Type: application/json\r\n\r\n",
       "HTTP/1.1 400 Bad Request",
       R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"},
      {"huge headers",
       "GET /health HTTP/1.1\r\nHost: localhost\r\nX-Big: " + std::string(70000, 'a') + "\r\n\r\n",
       "HTTP/1.1 400 Bad Request", "Malformed or incomplete HTTP request"},
      {"request line too long",
       "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: localhost\r\n\r\n",
       "HTTP/1.1 400 Bad Request", "Malformed or incomplete HTTP request"},
      {"desktop tool whose window does not answer",
       post(
           R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"dorvek_get_selection"}})"),
       "HTTP/1.1 200 OK", ""},
  };
  for (const Case& c : cases) {
    // Each row needs its own connection, as the server closes after one response. The half-close
    // in exchange is what ends the row with the short body.
    const std::string answer = exchange(server.port(), c.request);
    EXPECT_EQ(status_of(answer), c.status) << c.name;
    // For the 202 and 204 rows and the unanswered desktop tool, the status line alone is checked.
    // That tool call still ends in 200, although no window replied.
    if (!c.body.empty()) {
      EXPECT_EQ(body_of(answer), c.body) << c.name;
    }
  }
}

TEST(McpHttpEndpointTest, HeadLinesAndHealth) {
  McpServerHandle server = start_server();
  const KeyedPost post(server);
  // A GET needs no key to get this far, because a missing key is refused only for POST /mcp. The
  // length 8 counts "Use POST", and of the answers in this test this one alone has an Allow line.
  EXPECT_EQ(exchange(server.port(), get("/mcp")),
            "HTTP/1.1 405 Method Not Allowed\r\nContent-Type: text/plain\r\nContent-Length: 8\r\n"
            "Cache-Control: no-store\r\nAllow: POST, OPTIONS\r\nConnection: close\r\n\r\nUse POST");
  // The instance differs from server to server, so the expected text and its length are put
  // together at run time.
  const std::string health = R"({"instance":")" + server.instance() +
                             R"(","ok":true,"protocol":"2026-07-28","server":"dorvek-mcp"})";
  EXPECT_EQ(exchange(server.port(), get("/health", "Host: localhost\r\n" + post.key)),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                std::to_string(health.size()) +
                "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + health);
  const std::string public_health = R"({"ok":true,"protocol":"2026-07-28","server":"dorvek-mcp"})";
  EXPECT_EQ(exchange(server.port(), get("/health")),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                std::to_string(public_health.size()) +
                "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + public_health);
  // A notification gets no JSON-RPC reply, so handle_live_jsonrpc returns nothing and the 202 goes
  // out empty, still with an explicit Content-Length of 0.
  EXPECT_EQ(exchange(server.port(), post(R"({"jsonrpc":"2.0","method":"n"})")),
            "HTTP/1.1 202 Accepted\r\nContent-Type: application/json\r\nContent-Length: 0\r\n"
            "Cache-Control: no-store\r\nConnection: close\r\n\r\n");
}

TEST(McpHttpEndpointTest, BodyLimitIsExactBySizeAndByChunks) {
  McpServerHandle server = start_server();
  const KeyedPost post(server);
  // 16,777,216 bytes. The two quotes of the JSON string count towards it, hence the kLimit - 2
  // letters below.
  constexpr std::size_t kLimit = std::size_t{16} << 20;
  // A JSON string of exactly the limit passes the size check (and is then
  // refused as a message that is not an object).
  std::string body = "\"" + std::string(kLimit - 2, 'a') + "\"";
  // This 400 comes from status_for after the body was read and parsed. A size check that was one
  // byte too strict would give 413 instead.
  EXPECT_EQ(status_of(exchange(server.port(), post(body))), "HTTP/1.1 400 Bad Request");
  // One more letter inside the quotes makes 16,777,217 bytes, the smallest size that must be
  // refused.
  body.insert(1, "a");
  const std::string too_large = exchange(server.port(), post(body), false);
  EXPECT_EQ(status_of(too_large), "HTTP/1.1 413 Content Too Large");
  EXPECT_EQ(body_of(too_large), "MCP request exceeds 16 MiB");
  const std::string head =
      "POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n" + post.key +
      "Transfer-Encoding: chunked\r\n\r\n";
  // Two chunks of 8 MiB reach the limit exactly and the one-byte chunk after them goes past it. No
  // single chunk is too large, so the reader has to add up the sizes to refuse this.
  const std::string half(kLimit / 2, 'a');
  // Chunk sizes are written as bare hexadecimal numbers: 8,388,608 becomes "800000".
  auto hex = [](std::size_t n) {
    char text[32];
    std::snprintf(text, sizeof text, "%zx", n);
    return std::string(text);
  };
  const std::string chunks = head + hex(half.size()) + "\r\n" + half + "\r\n" + hex(half.size()) +
                             "\r\n" + half + "\r\n1\r\na\r\n0\r\n\r\n";
  EXPECT_EQ(status_of(exchange(server.port(), chunks, false)), "HTTP/1.1 413 Content Too Large");
}

// Who may send is decided by the headers: a request refused by them is
// answered before its body arrives, so an announced body of any size costs
// nothing (403 and 409 come before 413).
TEST(McpHttpEndpointTest, HeadersAreCheckedBeforeTheBodyIsRead) {
  McpServerHandle server = start_server();
  const KeyedPost post(server);
  // 104,857,600 bytes, well over the limit, so a request that got as far as its body would be
  // answered 413. The 403 and 409 rows therefore show that the header checks ran first.
  const std::string huge = "Content-Length: " + std::to_string(std::size_t{100} << 20) + "\r\n";
  // The final "\r\n" closes the head, so the server sees a complete head that announces a body.
  auto head = [&](std::string_view host, std::string_view extra) {
    return "POST /mcp HTTP/1.1\r\nHost: " + std::string(host) +
           "\r\nContent-Type: application/json\r\n" + std::string(extra) + huge + "\r\n";
  };
  struct HeadCase {
    const char* name;
    std::string request;  // the head alone: no body byte is ever sent
    const char* status;
  };
  const HeadCase cases[] = {
      {"no instance", head("127.0.0.1", ""), "HTTP/1.1 409 Conflict"},
      {"another window", head("127.0.0.1", "X-DORVEK-Instance: 1-2-3\r\n"),
       "HTTP/1.1 409 Conflict"},
      {"foreign host", head("example.com", post.key), "HTTP/1.1 403 Forbidden"},
      {"keyed but too large", head("127.0.0.1", post.key), "HTTP/1.1 413 Content Too Large"},
  };
  for (const HeadCase& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    // Our side stays open: the answer must not wait for a body.
    EXPECT_EQ(status_of(exchange(server.port(), c.request, false)), c.status) << c.name;
    // exchange returns once the server has ended its sending side, which refuse does before it
    // drains the input. The drain time is therefore no part of what is measured here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms) << c.name;
  }
}

TEST(McpHttpEndpointTest, SlowClientsAreCutOff) {
  McpServerHandle server = start_server();
  auto fd = connect_loopback(server.port(), 1000ms);
  ASSERT_TRUE(fd);
  // The key gets the request past the 409 check and keeps the shorter deadline for unkeyed bodies
  // out of play. One of 50 announced bytes is sent and the client's side stays open, so the server
  // sees no end of input and its read limits have to end the wait.
  ASSERT_TRUE(send_all(fd->get(), "POST /mcp HTTP/1.1\r\nHost: localhost\r\nX-DORVEK-Instance: " +
                                      server.instance() + "\r\nContent-Length: 50\r\n\r\n{"));
  const auto start = std::chrono::steady_clock::now();
  std::string answer;
  char buffer[4096];
  for (;;) {
    // Ten seconds only keep the test from hanging on a silent server; the requirement itself is
    // the three-second check below.
    auto n = receive_some(fd->get(), buffer, sizeof buffer, start + 10s);
    if (!n || *n == 0) break;
    answer.append(buffer, *n);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_EQ(status_of(answer), "HTTP/1.1 400 Bad Request");
}

TEST(McpHttpEndpointTest, WindowWorkCrossesTheRequestChannel) {
  McpServerHandle server = start_server();
  const KeyedPost post(server);
  // Stands in for the window: it takes requests from the channel and answers them while the
  // exchanges below block the main thread. It has to run before the first exchange, since the
  // server waits only for the short time set in test_options.
  std::thread interface_thread([&] {
    // A drain may well return nothing, so the loop counts answers, not rounds, and ends after the
    // second one.
    for (int answered = 0; answered < 2;) {
      for (EditorRequest& request : server.requests().drain()) {
        if (auto* call = std::get_if<CallToolRequest>(&request)) {
          call->reply.send(json::parse_json_text(R"({"ids":[1,2]})").value());
        } else if (auto* read = std::get_if<ReadResourceRequest>(&request)) {
          // An unexpected value reports a failure; its text comes back to the client as the
          // message of a JSON-RPC error.
          read->reply.send(std::unexpected(std::string("No model is open.")));
        }
        ++answered;
      }
      std::this_thread::sleep_for(5ms);
    }
  });
  // The tool has no local handler and the resource read below was never added to window_catalog,
  // so both have to cross the channel.
  const std::string call = exchange(
      server.port(),
      post(
          R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"dorvek_get_selection"}})"));
  const std::string read = exchange(
      server.port(),
      post(
          R"({"jsonrpc":"2.0","id":4,"method":"resources/read","params":{"uri":"dorvek://model/x"}})"));
  interface_thread.join();
  // The tool's value appears twice in the result: as escaped JSON text in the content item and as
  // an object under structuredContent.
  EXPECT_EQ(
      body_of(call),
      R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"{\"ids\":[1,2]}","type":"text"}],"isError":false,"structuredContent":{"ids":[1,2]}}})");
  EXPECT_EQ(body_of(read),
            R"({"error":{"code":-32002,"message":"No model is open."},"id":4,"jsonrpc":"2.0"})");
}

TEST(McpHttpEndpointTest, BoundedLoadFromAnotherClient) {
  McpServerHandle server = start_server();
  constexpr int kClients = 16;
  // 1000 / 16 is 62 in integer division; the added one makes 63 requests per client and 1,008 in
  // all, so rounding does not take the total below 1,000.
  constexpr int kPerClient = 1000 / kClients + 1;
  std::atomic<int> ok{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&] {
      // Each thread has its own client. As each answer says Connection: close, the posts do not
      // share one connection, and the load falls on accepting connections as well as on answering.
      httplib::Client client("127.0.0.1", server.port());
      client.set_read_timeout(10, 0);
      const httplib::Headers key = {{"X-DORVEK-Instance", server.instance()}};
      for (int i = 0; i < kPerClient; ++i) {
        auto response = client.Post("/mcp", key, std::string(kPing), "application/json");
        // The response is tested first, because a failed post has none to look into.
        if (response && response->status == 200 &&
            response->body == R"({"id":1,"jsonrpc":"2.0","result":{}})") {
          ++ok;
        }
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(ok.load(), kClients * kPerClient);
  // Every connection thread has finished.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (server.stats()->active_connections.load() != 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(server.stats()->active_connections.load(), 0u);
  EXPECT_EQ(server.stats()->refused_busy.load(), 0u);
}

// Limits long enough that a connection made to hold a slot keeps it until
// the test lets it go.
DesktopServerOptions holding_options() {
  DesktopServerOptions options = test_options();
  // The values are for one read, the whole request and the head. The last also bounds the body of
  // a request without the key, so a test that holds unkeyed slots has to be done with them within
  // five seconds of the connect.
  options.read_limits = {5s, 20s, 5s};
  return options;
}

// Polls, because the server's threads change the counters in their own time. It waits for
// equality, not for "at least", so a value that the counter merely passes through can be missed.
void wait_for(const std::atomic<std::uint32_t>& counter, std::uint32_t value) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (counter.load() != value && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  // The assertion returns from this helper alone: the calling test is marked as failed but runs
  // on.
  ASSERT_EQ(counter.load(), value);
}

// A request whose head is whole but whose body never comes: it holds a
// connection slot (a thread) until the test closes it.
FdHandle hold_slot(const McpServerHandle& server, bool keyed) {
  auto fd = connect_loopback(server.port(), 1000ms);
  EXPECT_TRUE(fd);
  if (!fd) return FdHandle();
  const std::string key = keyed ? "X-DORVEK-Instance: " + server.instance() + "\r\n" : "";
  // A POST /mcp without the key would be refused at once and hold nothing. GET /health passes the
  // header checks without it and then waits for the body it announced.
  const std::string target = keyed ? "POST /mcp" : "GET /health";
  // One of 50 announced bytes is sent, so the server waits for the other 49. The slot is freed
  // when the returned handle closes or a read limit runs out, so callers keep the handle in a
  // variable.
  static_cast<void>(send_all(fd->get(), target + " HTTP/1.1\r\nHost: localhost\r\n" + key +
                                            "Content-Length: 50\r\n\r\n{"));
  return std::move(*fd);
}

// What a client reads until the server closes, and whether the server reset
// the connection instead of closing it.
struct Received {
  std::string bytes;
  bool reset = false;
};

Received receive_all(int fd, std::chrono::steady_clock::time_point deadline) {
  Received received;
  char buffer[4096];
  for (;;) {
    auto n = receive_some(fd, buffer, sizeof buffer, deadline);
    if (!n) {
      // The exact text "timed out" means that the deadline passed; any other error is taken as a
      // reset. Bytes that came in before are kept in both cases.
      received.reset = n.error() != "timed out";
      return received;
    }
    if (*n == 0) return received;
    received.bytes.append(buffer, *n);
  }
}

// The length 40 counts the text on the last line, and Retry-After carries kBusyRetrySeconds, so a
// change to either constant has to be made here too.
const std::string kBusyAnswer =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 40\r\n"
    "Cache-Control: no-store\r\nRetry-After: 1\r\nConnection: close\r\n\r\n"
    "Too many MCP connections. Retry shortly.";

TEST(McpHttpEndpointTest, TooManyConnectionsAreToldToRetry) {
  DesktopServerOptions options = holding_options();
  options.max_connections = 2;
  options.reserved_keyed_connections = 1;
  McpServerHandle server = start_server(options);
  const KeyedPost post(server);
  // Both holders carry the key, so they can fill the reserved slot as well as the open one. With
  // the cap of two reached, requests with and without the key are refused alike.
  FdHandle a = hold_slot(server, true);
  FdHandle b = hold_slot(server, true);
  // hold_slot returns once its bytes are sent, perhaps before the server has given the connection
  // a slot. Without this wait the next request could still find one free.
  wait_for(server.stats()->active_connections, 2);
  EXPECT_EQ(exchange(server.port(), get("/health")), kBusyAnswer);
  EXPECT_EQ(exchange(server.port(), post(kPing)), kBusyAnswer);
  EXPECT_GE(server.stats()->refused_busy.load(), 2u);
  // A freed slot serves again.
  a.reset();
  b.reset();
  // Closing the two sockets makes their body reads fail, which ends the threads. The next request
  // has to wait for that, or it could still meet a full server.
  wait_for(server.stats()->active_connections, 0);
  EXPECT_EQ(status_of(exchange(server.port(), get("/health"))), "HTTP/1.1 200 OK");
}

// Requests without the key share the slots that are not kept for the
// window's agents: when they hold all of theirs, a stranger is told to retry
// and a keyed request is still served.
TEST(McpHttpEndpointTest, KeyedRequestsKeepTheirReservedSlots) {
  DesktopServerOptions options = holding_options();
  options.max_connections = 4;
  // Four slots less the two reserved ones leave two for requests without the key, and a and b take
  // both.
  options.reserved_keyed_connections = 2;
  McpServerHandle server = start_server(options);
  const KeyedPost post(server);
  FdHandle a = hold_slot(server, false);
  FdHandle b = hold_slot(server, false);
  wait_for(server.stats()->unkeyed_connections, 2);
  EXPECT_EQ(exchange(server.port(), get("/health")), kBusyAnswer);
  // Two connections already fill the unkeyed share, but the total is two of four, so the key still
  // finds a slot.
  EXPECT_EQ(status_of(exchange(server.port(), post(kPing))), "HTTP/1.1 200 OK");
  // Its thread gives the slot back just after the answer.
  wait_for(server.stats()->active_connections, 2);
  // Keyed requests may take the unkeyed share too, up to the cap.
  FdHandle c = hold_slot(server, true);
  FdHandle d = hold_slot(server, true);
  // Two unkeyed and two keyed holders make four, the cap, and from here on the key no longer
  // helps.
  wait_for(server.stats()->active_connections, 4);
  EXPECT_EQ(exchange(server.port(), post(kPing)), kBusyAnswer);
}

// Beyond the cap every client reads a whole 503, never a reset: the
// listener answers a few at a time and the rest wait in the backlog.
TEST(McpHttpEndpointTest, ClientsBeyondTheCapAreAnsweredNotReset) {
  DesktopServerOptions options = holding_options();
  options.max_connections = 2;
  // With 60 clients and three busy answers at a time, up to 57 clients have to wait for their
  // turn.
  options.max_busy_answers = 3;
  McpServerHandle server = start_server(options);
  const KeyedPost post(server);
  FdHandle a = hold_slot(server, true);
  FdHandle b = hold_slot(server, true);
  wait_for(server.stats()->active_connections, 2);
  constexpr int kClients = 60;
  // Sized in advance, so each thread writes its own element and no lock is needed. The vector must
  // not be resized while the threads run.
  std::vector<Received> answers(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      auto fd = connect_loopback(server.port(), 5000ms);
      // The element stays empty, so a failed connect shows up as a mismatch in the comparison
      // below.
      if (!fd) return;
      // Half of them keep their side open, as a client waiting for its
      // answer does; the others have said all they will say.
      static_cast<void>(send_all(fd->get(), i % 3 == 0 ? get("/health") : post(kPing)));
      // The two remainders vary independently, so six clients in a row cover each pairing: client
      // 0 asks for health and half-closes, 3 asks for health and stays open, 1 is keyed and stays
      // open, 2 is keyed and half-closes.
      if (i % 2 == 0) ::shutdown(fd->get(), SHUT_WR);
      answers[i] = receive_all(fd->get(), std::chrono::steady_clock::now() + 20s);
    });
  }
  for (std::thread& t : clients) t.join();
  for (int i = 0; i < kClients; ++i) {
    // Checked apart from the bytes, since a reset could also follow an answer that had arrived
    // whole.
    EXPECT_FALSE(answers[i].reset) << i;
    EXPECT_EQ(answers[i].bytes, kBusyAnswer) << i;
  }
}

// A connection takes a slot only once its head is in, and the head must be
// whole within the head time-out from the accept (0.8 s), however it
// trickles: idle and trickling strangers are closed within about a second
// while a keyed client is served at once.
TEST(McpHttpEndpointTest, IdleAndTricklingHeadsAreClosedWithinASecond) {
  DesktopServerOptions options = test_options();
  options.read_limits = {};  // the window's own limits
  McpServerHandle server = start_server(options);
  const KeyedPost post(server);
  constexpr int kStrangers = 150;
  struct Stranger {
    FdHandle fd;
    std::chrono::steady_clock::time_point opened;
    // Empty while the connection is open, afterwards the time from the finished connect to its
    // end.
    std::optional<std::chrono::steady_clock::duration> closed_after;
    std::string answer;
  };
  std::vector<Stranger> strangers;
  for (int i = 0; i < kStrangers; ++i) {
    auto fd = connect_loopback(server.port(), 5000ms);
    ASSERT_TRUE(fd);
    strangers.push_back({std::move(*fd), std::chrono::steady_clock::now(), std::nullopt, {}});
  }
  // Every other one trickles a head that never ends, a byte each 50 ms.
  const std::string endless =
      "GET /health HTTP/1.1\r\nHost: localhost\r\nX-Pad: " + std::string(200, 'a');
  std::atomic<bool> trickling{true};
  // The text has 246 characters, so at one per 50 ms it would take over 12 s, far beyond the head
  // time-out. The thread indexes `strangers`, so the vector is filled before it starts and must
  // not change size until it is joined.
  std::thread trickler([&] {
    for (std::size_t at = 0; at < endless.size() && trickling.load(); ++at) {
      for (int i = 1; i < kStrangers; i += 2) {
        // Sends to a connection that the server has closed fail. MSG_NOSIGNAL turns the SIGPIPE
        // that would end the process into an error, which is ignored here.
        static_cast<void>(::send(strangers[i].fd.get(), &endless[at], 1, MSG_NOSIGNAL));
      }
      std::this_thread::sleep_for(50ms);
    }
  });
  // The keyed client works meanwhile.
  for (int call = 0; call < 5; ++call) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(status_of(exchange(server.port(), post(kPing))), "HTTP/1.1 200 OK") << call;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << call;
  }
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  int open = kStrangers;
  while (open > 0 && std::chrono::steady_clock::now() < give_up) {
    std::vector<pollfd> polled;
    // Closed connections stay in the list so that polled[i] and strangers[i] belong together; the
    // test of closed_after below passes over them.
    for (Stranger& s : strangers) polled.push_back({s.fd.get(), POLLIN, 0});
    ::poll(polled.data(), polled.size(), 50);
    const auto now = std::chrono::steady_clock::now();
    for (int i = 0; i < kStrangers; ++i) {
      if (strangers[i].closed_after || !(polled[i].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      char buffer[512];
      // One read per round without blocking, so no connection holds up the others. What does not
      // fit into the buffer is picked up in the next round.
      const ssize_t n = ::recv(strangers[i].fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        strangers[i].answer.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        // Reached at the end of the stream or on an error other than EAGAIN and EINTR, which only
        // mean trying again in the next round. A reset therefore counts as closed too.
        strangers[i].closed_after = now - strangers[i].opened;
        --open;
      }
    }
  }
  // Cleared before the join, which would otherwise wait until the whole text has been sent.
  trickling.store(false);
  trickler.join();
  for (int i = 0; i < kStrangers; ++i) {
    // Guards the dereference on the next line: a connection that is still open when the ten
    // seconds are over has no time stored.
    ASSERT_TRUE(strangers[i].closed_after) << i;
    EXPECT_LT(*strangers[i].closed_after, 1500ms) << i;
    // One that said nothing may only have started late: it is told to come
    // back. One whose head never ended is told its request was incomplete.
    if (i % 2 == 0) {
      // Even indexes are the silent ones, as the trickler starts at 1 and goes up by 2.
      EXPECT_EQ(body_of(strangers[i].answer), "No MCP request arrived in time. Retry shortly.");
      EXPECT_NE(strangers[i].answer.find("\r\nRetry-After: 1\r\n"), std::string::npos) << i;
    } else {
      EXPECT_EQ(body_of(strangers[i].answer), "Malformed or incomplete HTTP request") << i;
    }
    EXPECT_EQ(status_of(strangers[i].answer),
              i % 2 == 0 ? "HTTP/1.1 503 Service Unavailable" : "HTTP/1.1 400 Bad Request")
        << i;
  }
  EXPECT_EQ(server.stats()->unkeyed_connections.load(), 0u);
}

// A request without the key gets no more time for its body than for its
// head: it cannot hold a slot by trickling a body either.
TEST(McpHttpEndpointTest, AStrangersBodyHasNoMoreTimeThanItsHead) {
  DesktopServerOptions options = test_options();
  options.read_limits = {};  // 5 s for each read, 30 s for a keyed request
  McpServerHandle server = start_server(options);
  auto fd = connect_loopback(server.port(), 1000ms);
  ASSERT_TRUE(fd);
  const auto start = std::chrono::steady_clock::now();
  // The head is complete at once, so the request gets past the wait for heads, and the server then
  // waits for nine more body bytes.
  ASSERT_TRUE(send_all(fd->get(),
                       "GET /health HTTP/1.1\r\nHost: localhost\r\nContent-Length: "
                       "10\r\n\r\n{"));
  const Received answer = receive_all(fd->get(), start + 10s);
  // The bound lies well below the 5 s allowed for one read. Passing it shows that the deadline set
  // through end_by, the head time-out counted from the accept, ended the request.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  EXPECT_EQ(status_of(answer.bytes), "HTTP/1.1 400 Bad Request");
}

// When every place for a head still arriving is taken, the connection that
// has waited longest makes room: a crowd of idle connections cannot keep a
// client that sends its whole head from being read.
TEST(McpHttpEndpointTest, ANewHeadPushesOutTheLongestWaiting) {
  DesktopServerOptions options = holding_options();
  options.max_pending_heads = 3;
  McpServerHandle server = start_server(options);
  const KeyedPost post(server);
  std::vector<FdHandle> idle;
  for (int i = 0; i < 3; ++i) {
    auto fd = connect_loopback(server.port(), 1000ms);
    ASSERT_TRUE(fd);
    idle.push_back(std::move(*fd));
    // Waiting after each connect makes the server take them in one by one, so idle[0] is the one
    // that has waited longest.
    wait_for(server.stats()->pending_heads, static_cast<std::uint32_t>(i + 1));
  }
  // The fourth connection finds all three places taken and gets one only if an idle connection is
  // closed for it.
  EXPECT_EQ(status_of(exchange(server.port(), post(kPing))), "HTTP/1.1 200 OK");
  // The first of the idle ones was told to retry; the others still wait.
  EXPECT_EQ(receive_all(idle[0].get(), std::chrono::steady_clock::now() + 5s).bytes, kBusyAnswer);
  // Of the three idle heads one was pushed out, and the request that took its place is finished,
  // so two remain.
  wait_for(server.stats()->pending_heads, 2);
}

TEST(McpServerTest, StopsWhenTheHandleGoes) {
  // Shares ownership of the counters, so they can still be read after the server handle is gone.
  std::shared_ptr<McpServerStats> stats;
  std::uint16_t port = 0;
  {
    McpServerHandle server = start_server();
    stats = server.stats();
    port = server.port();
    EXPECT_TRUE(stats->listener_running.load());
  }
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  // The listener may need a moment to stop once the handle is gone, so the flag is polled for up
  // to two seconds.
  while (stats->listener_running.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_FALSE(stats->listener_running.load());
  // The port must be released too, not just the flag cleared: a new connection has to fail.
  EXPECT_FALSE(connect_loopback(port, 200ms));
}

TEST(McpServerTest, ATakenPortFallsBackAndInstancesDiffer) {
  McpServerHandle first = start_server();
  // `first` still holds the requested port, so the start has to succeed on another port instead of
  // failing.
  auto second = start_desktop_mcp_server(first.port(), nullptr, false, test_options());
  ASSERT_TRUE(second);
  EXPECT_NE(second->port(), first.port());
  EXPECT_EQ(second->url(), "http://127.0.0.1:" + std::to_string(second->port()) + "/mcp");
  EXPECT_NE(second->instance(), first.instance());
  // Two ids made in a row with the same argument, so the parts can be compared one by one.
  auto a = new_mcp_instance(1);
  auto b = new_mcp_instance(1);
  ASSERT_TRUE(a && b);
  auto parts = [](const std::string& id) {
    // Starts with one empty part and opens another at each dash, so "1-2-3" gives three parts and
    // an id with three dashes gives four.
    std::vector<std::string> out(1);
    for (char c : id) {
      if (c == '-') {
        out.emplace_back();
      } else {
        out.back().push_back(c);
      }
    }
    return out;
  };
  const auto pa = parts(a->instance);
  const auto pb = parts(b->instance);
  // Asserted before the indexing below, which needs parts 0 to 3.
  ASSERT_EQ(pa.size(), 4u);
  EXPECT_EQ(pa[0], std::to_string(::getpid()));
  // The third part is a running number. The difference of exactly one holds as long as nothing
  // else in the process makes an id between the two calls.
  EXPECT_EQ(std::stoull(pb[2]), std::stoull(pa[2]) + 1);
  // 32 characters of four bits each. The table of the first test cuts off this same length to swap
  // the random part for another.
  EXPECT_EQ(pa[3].size(), 32u);  // 128 random bits
  EXPECT_NE(pa[3], pb[3]);
}

}  // namespace
}  // namespace dorvek::mcp
