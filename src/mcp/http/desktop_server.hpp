#pragma once

// Every editor window runs its own MCP endpoint on 127.0.0.1. Starting it
// binds the listener (the default port, else one the system picks), gives the
// window its instance identity, optionally registers it in the session
// registry and runs the listener thread "dorvek-mcp", which reads each
// connection's request head itself and then serves the request on a thread
// of its own. Dropping the handle stops the server.

#include <any>
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "src/mcp/http/editor_request.hpp"
#include "src/mcp/http/gui_context.hpp"
#include "src/mcp/http/http_request.hpp"
#include "src/mcp/routing/session_registry.hpp"
#include "src/mcp/rpc/tool_catalog.hpp"

namespace dorvek::mcp {

inline constexpr std::uint16_t kDefaultMcpPort = 26780;

// The identity of one window's server.
struct McpInstance {
  std::string url;       // "http://127.0.0.1:<port>/mcp"
  std::string instance;  // see new_mcp_instance
  std::uint32_t pid = 0;
  std::uint16_t port = 0;
};

// The instance id is "<pid>-<ns since 1970>-<counter>-<32 hex digits>": the
// process, the moment, a process-wide counter from 0 (so two servers of one
// process differ) and 128 bits from the system's random source. The endpoint
// has no login, so the random part is what a client cannot guess. Fails only
// when the system has no random bytes to give.
std::expected<McpInstance, std::string> new_mcp_instance(std::uint16_t port);

// Counters the listener and its connections keep while they run; they
// outlive the handle, so a caller can watch the threads finish.
struct McpServerStats {
  std::atomic<bool> listener_running{false};
  std::atomic<std::uint32_t> active_connections{0};
  // Of those, the ones whose request does not carry the window's key.
  std::atomic<std::uint32_t> unkeyed_connections{0};
  std::atomic<std::uint64_t> accepted{0};
  std::atomic<std::uint64_t> refused_busy{0};
  // Connections whose request head the listener is still waiting for.
  std::atomic<std::uint32_t> pending_heads{0};
  // Answers the listener gives itself (503 beyond the cap or to a
  // connection that sent nothing in time, 400 for a head that did not come
  // whole in time) being written and drained now.
  std::atomic<std::uint32_t> busy_answers{0};
};

struct DesktopServerOptions {
  // The per-user data folder for the registration; app_data_dir() when none.
  std::optional<std::filesystem::path> data_dir;
  EditorWaitLimits wait_limits;
  HttpReadLimits read_limits;
  // Connections served at once, each on its own thread. This also bounds
  // the editor request queue, since a connection waits for its one request.
  // An SDK client holds up to two at once (a POST and its event stream GET),
  // so 64 clients fit.
  std::uint32_t max_connections = 128;
  // Of those, this many are kept for requests that carry the window's key:
  // requests without it (health checks, strangers, refusals) share the rest,
  // so however many of them come, the window's agents still get in.
  std::uint32_t reserved_keyed_connections = 32;
  // Connections whose head is still arriving, read by the listener itself
  // (no thread each) for at most read_limits.head_timeout; a connection takes
  // a slot only once its head is in. When all are waiting, the one that has
  // waited longest is told to retry (503), so a crowd of idle connections
  // cannot keep a new one from being read.
  std::uint32_t max_pending_heads = 256;
  // Answers the listener gives itself (503 with Retry-After beyond the cap
  // or to a connection that sent nothing in time, 400 for a head that did
  // not come whole in time), sent and drained without a thread. While this many are in flight, new
  // connections wait in the listen backlog, which the system keeps, rather than being closed
  // unanswered.
  std::uint32_t max_busy_answers = 128;
  // The editor catalogue when null; another one must outlive the listener
  // and every connection (McpServerStats tells when they are done).
  const McpCatalog* catalog = nullptr;
};

// The long-running job of the live bridge with its cancel flag.
struct McpCancellableJob {
  std::any channel_ends;
  std::shared_ptr<std::atomic<bool>> cancel;
};

class McpServerHandle {
 public:
  McpServerHandle(McpServerHandle&&) noexcept = default;
  McpServerHandle& operator=(McpServerHandle&&) = delete;
  McpServerHandle(const McpServerHandle&) = delete;
  ~McpServerHandle();

  EditorRequestReceiver& requests() { return *receiver_; }
  const std::string& url() const { return url_; }
  const std::string& instance() const { return *instance_; }
  std::uint16_t port() const { return port_; }
  bool registered() const { return registration_.has_value(); }
  const std::shared_ptr<McpServerStats>& stats() const { return stats_; }

  // Kept by the live bridge; empty when the server starts.
  std::optional<std::any> job_slot_1;
  std::optional<McpCancellableJob> job_slot_2;

 private:
  friend std::expected<McpServerHandle, std::string> start_desktop_mcp_server(
      std::uint16_t, McpGuiHandle, bool, const DesktopServerOptions&);
  McpServerHandle() = default;

  std::optional<EditorRequestReceiver> receiver_;
  std::optional<SessionRegistration> registration_;
  std::string url_;
  std::shared_ptr<const std::string> instance_;
  std::shared_ptr<std::atomic<bool>> stop_;
  McpGuiHandle gui_;
  std::shared_ptr<McpServerStats> stats_;
  std::uint16_t port_ = 0;
};

std::expected<McpServerHandle, std::string> start_desktop_mcp_server(
    std::uint16_t port, McpGuiHandle gui, bool register_session,
    const DesktopServerOptions& options = {});

}  // namespace dorvek::mcp
