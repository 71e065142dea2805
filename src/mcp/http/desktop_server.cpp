#include "src/mcp/http/desktop_server.hpp"

#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <poll.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include "src/i18n/app_data_dir.hpp"
#include "src/i18n/tr.hpp"
#include "src/mcp/http/mcp_http_connection.hpp"
#include "src/mcp/routing/loopback_socket.hpp"

namespace dorvek::mcp {

using namespace std::chrono_literals;

namespace {

std::atomic<std::uint64_t> instance_counter{0};

// The longest the listener waits before it looks at the stop flag again.
constexpr std::chrono::milliseconds kIdleWait{25};

bool random_bytes(unsigned char* out, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::getrandom(out + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got == size || RAND_bytes(out, static_cast<int>(size)) == 1;
}

std::expected<FdHandle, int> bind_loopback(std::uint16_t port) {
  FdHandle fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return std::unexpected(errno);
  const int on = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd.get(), 128) != 0) {
    return std::unexpected(errno);
  }
  return fd;
}

// Everything the listener thread owns.
struct Listener {
  FdHandle socket;
  McpConnectionContext context;
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<McpServerStats> stats;
  std::uint32_t max_connections = 0;
  std::uint32_t max_busy_answers = 0;
};

void serve_connection(FdHandle socket, McpConnectionContext context,
                      std::shared_ptr<McpServerStats> stats) {
  handle_mcp_http_connection(std::move(socket), context);
  stats->active_connections.fetch_sub(1);
}

void answer_busy(FdHandle socket, std::shared_ptr<McpServerStats> stats) {
  answer_busy_connection(std::move(socket));
  stats->busy_answers.fetch_sub(1);
}

// A client that finds every slot taken is told so and when to come back,
// instead of seeing its connection end without an answer; the answers are
// bounded too, so a flood costs at most that many short-lived threads.
void refuse_busy(FdHandle connection, const Listener& listener) {
  listener.stats->refused_busy.fetch_add(1);
  if (listener.stats->busy_answers.load() >= listener.max_busy_answers) return;
  listener.stats->busy_answers.fetch_add(1);
  try {
    std::thread(answer_busy, std::move(connection), listener.stats).detach();
  } catch (const std::system_error&) {
    listener.stats->busy_answers.fetch_sub(1);
  }
}

void serve_mcp_connections(Listener listener) {
  ::pthread_setname_np(::pthread_self(), "dorvek-mcp");
  while (!listener.stop->load()) {
    const int accepted = ::accept4(listener.socket.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // Waiting on the socket rather than sleeping keeps the same 25 ms
        // bound on noticing a stop, but a client that connects meanwhile is
        // taken at once instead of after the rest of a fixed sleep (which
        // held every connection back by up to 25 ms).
        pollfd ready{listener.socket.get(), POLLIN, 0};
        ::poll(&ready, 1, static_cast<int>(kIdleWait.count()));
      } else {
        std::this_thread::sleep_for(50ms);
      }
      continue;
    }
    FdHandle connection(accepted);
    listener.stats->accepted.fetch_add(1);
    if (listener.stop->load()) break;  // the wake-up connection of a stop
    if (listener.stats->active_connections.load() >= listener.max_connections) {
      refuse_busy(std::move(connection), listener);
      continue;
    }
    listener.stats->active_connections.fetch_add(1);
    try {
      std::thread(serve_connection, std::move(connection), listener.context, listener.stats)
          .detach();
    } catch (const std::system_error&) {
      // No thread for it: the connection closes and the listener goes on.
      listener.stats->active_connections.fetch_sub(1);
    }
  }
  // Closed before the flag says so: a caller that sees the listener gone
  // must find the port closed too.
  listener.socket = FdHandle();
  listener.stats->listener_running.store(false);
}

}  // namespace

std::expected<McpInstance, std::string> new_mcp_instance(std::uint16_t port) {
  unsigned char secret[16];
  if (!random_bytes(secret, sizeof secret)) {
    return std::unexpected(std::string("no random bytes for the MCP instance id"));
  }
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanoseconds =
      since_epoch.count() < 0
          ? 0
          : std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
  std::string id = std::to_string(pid) + "-" + std::to_string(nanoseconds) + "-" +
                   std::to_string(instance_counter.fetch_add(1)) + "-";
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned char byte : secret) {
    id += kHex[byte >> 4];
    id += kHex[byte & 15];
  }
  return McpInstance{"http://127.0.0.1:" + std::to_string(port) + "/mcp", std::move(id), pid, port};
}

std::expected<McpServerHandle, std::string> start_desktop_mcp_server(
    std::uint16_t port, McpGuiHandle gui, bool register_session,
    const DesktopServerOptions& options) {
  auto bound = bind_loopback(port);
  if (!bound) bound = bind_loopback(0);
  if (!bound) {
    return std::unexpected(tr_format("Не удалось запустить локальный MCP-сервер: {0}",
                                     system_error_text(bound.error())));
  }
  FdHandle socket = std::move(*bound);
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    return std::unexpected(system_error_text(errno));
  }
  const std::uint16_t actual_port = ntohs(local.sin_port);
  const int flags = ::fcntl(socket.get(), F_GETFL);
  if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return std::unexpected("MCP socket setup failed: " + system_error_text(errno));
  }
  auto [sender, receiver] = make_editor_request_channel();
  auto instance = new_mcp_instance(actual_port);
  if (!instance) return std::unexpected(instance.error());

  McpServerHandle handle;
  handle.receiver_.emplace(std::move(receiver));
  handle.url_ = instance->url;
  handle.instance_ = std::make_shared<const std::string>(instance->instance);
  handle.stop_ = std::make_shared<std::atomic<bool>>(false);
  handle.gui_ = gui;
  handle.stats_ = std::make_shared<McpServerStats>();
  handle.port_ = actual_port;
  if (register_session) {
    const std::filesystem::path data_dir = options.data_dir ? *options.data_dir : app_data_dir();
    const SessionInfo info{instance->url, actual_port, instance->pid, instance->instance};
    auto registration = register_mcp_session(data_dir, info);
    if (registration) {
      handle.registration_.emplace(std::move(*registration));
    } else {
      std::fprintf(stderr,
                   "MCP discovery unavailable; the window URL and pinned config still work: %s\n",
                   registration.error().c_str());
    }
  }
  Listener listener{std::move(socket),
                    McpConnectionContext{sender, gui, handle.instance_, options.wait_limits,
                                         options.read_limits, options.catalog},
                    handle.stop_,
                    handle.stats_,
                    options.max_connections,
                    options.max_busy_answers};
  handle.stats_->listener_running.store(true);
  try {
    std::thread(serve_mcp_connections, std::move(listener)).detach();
  } catch (const std::system_error& e) {
    handle.stats_->listener_running.store(false);
    handle.stop_->store(true);
    return std::unexpected(tr_format("Не удалось создать поток MCP: {0}", e.what()));
  }
  return handle;
}

McpServerHandle::~McpServerHandle() {
  if (!stop_) return;  // moved from
  stop_->store(true);
  // Wakes a listener that is about to accept, so it sees the flag at once.
  static_cast<void>(connect_loopback(port_, 50ms));
  registration_.reset();
  receiver_.reset();
  job_slot_1.reset();
  if (job_slot_2) {
    if (job_slot_2->cancel) job_slot_2->cancel->store(true);
    job_slot_2.reset();
  }
}

}  // namespace dorvek::mcp
