// A window's MCP endpoint without a window, for clients under test: starts the
// desktop server on a system-chosen 127.0.0.1 port (not registered, so no
// registry is touched), prints "<port> <instance>" on one line and serves
// until standard input closes or the time limit passes. Work that needs the
// window is answered the way a window without an open model answers it.
//
// Usage: dorvek-mcp-test-server [seconds]   (default 60, at most 600)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <variant>

#include <poll.h>
#include <unistd.h>

#include "src/mcp/http/desktop_server.hpp"

namespace {

using namespace std::chrono_literals;
using dorvek::mcp::CallToolRequest;
using dorvek::mcp::EditorRequest;
using dorvek::mcp::ReadResourceRequest;

constexpr int kDefaultSeconds = 60;
constexpr int kMaxSeconds = 600;
constexpr std::string_view kNoModel = "No model is open.";

int parse_seconds(int argc, char** argv) {
  if (argc < 2) return kDefaultSeconds;
  char* end = nullptr;
  const long value = std::strtol(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0' || value <= 0) return -1;
  return static_cast<int>(value > kMaxSeconds ? kMaxSeconds : value);
}

void answer(EditorRequest& request) {
  if (auto* call = std::get_if<CallToolRequest>(&request)) {
    call->reply.send(std::unexpected(std::string(kNoModel)));
  } else if (auto* read = std::get_if<ReadResourceRequest>(&request)) {
    read->reply.send(std::unexpected(std::string(kNoModel)));
  }
}

// True once standard input has ended (or failed).
bool input_closed(std::chrono::milliseconds wait) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  const int ready = ::poll(&input, 1, static_cast<int>(wait.count()));
  if (ready <= 0) return false;
  char scratch[256];
  return ::read(STDIN_FILENO, scratch, sizeof scratch) <= 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = parse_seconds(argc, argv);
  if (seconds < 0) {
    std::fprintf(stderr, "usage: dorvek-mcp-test-server [seconds]\n");
    return 2;
  }
  auto server = dorvek::mcp::start_desktop_mcp_server(0, nullptr, false);
  if (!server) {
    std::fprintf(stderr, "%s\n", server.error().c_str());
    return 1;
  }
  std::printf("%u %s\n", static_cast<unsigned>(server->port()), server->instance().c_str());
  std::fflush(stdout);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline && !input_closed(10ms)) {
    for (EditorRequest& request : server->requests().drain()) answer(request);
  }
  return 0;
}
