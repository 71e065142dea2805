#include "src/mcp/http/desktop_server.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/rand.h>
#include <poll.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include "src/i18n/app_data_dir.hpp"
#include "src/i18n/tr.hpp"
#include "src/mcp/http/closing_connections.hpp"
#include "src/mcp/http/connection_workers.hpp"
#include "src/mcp/http/http_response.hpp"
#include "src/mcp/http/mcp_http_connection.hpp"
#include "src/mcp/http/pending_heads.hpp"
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
  // The longest backlog the system allows: a burst of clients beyond what
  // the listener takes at once waits there to be answered, where a short
  // one would drop their connections.
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd.get(), SOMAXCONN) != 0) {
    return std::unexpected(errno);
  }
  return fd;
}

// How long the listener drains a connection it answered itself before it
// closes it: the client has read its answer by then.
constexpr std::chrono::milliseconds kBusyDrainTime{500};
// A connection whose head did not come in time is closed sooner: it was
// idle or trickling, and must be gone within a second of its accept.
constexpr std::chrono::milliseconds kLateHeadDrainTime{200};

// Threads kept for the next connection once theirs ended, and how long
// each waits: enough for a burst of plug-in commands or an agent's calls,
// few enough that an idle window holds almost nothing.
constexpr std::size_t kIdleConnectionThreads = 8;
constexpr std::chrono::milliseconds kConnectionThreadIdleTime{10'000};

// Everything the listener thread owns.
struct Listener {
  FdHandle socket;
  McpConnectionContext context;
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<McpServerStats> stats;
  DesktopServerOptions limits;
};

void serve_connection(std::shared_ptr<ArrivedHead> head, McpConnectionContext context,
                      std::shared_ptr<McpServerStats> stats) {
  const bool keyed = head->keyed;
  handle_mcp_http_connection(std::move(head->socket), std::move(head->received), head->accepted_at,
                             context);
  head.reset();
  if (!keyed) stats->unkeyed_connections.fetch_sub(1);
  stats->active_connections.fetch_sub(1);
}

// The listener's own answers, made once.
struct ListenerAnswers {
  std::string busy = http_response_bytes(kStatusUnavailable, "text/plain", kTooManyConnectionsText);
  std::string late_head =
      http_response_bytes(kStatusBadRequest, "text/plain", kMalformedRequestText);
  std::string late_start = http_response_bytes(kStatusUnavailable, "text/plain", kNoRequestText);
};

// A client that finds every slot it may take in use is told so and when to
// come back, instead of seeing its connection end without an answer.
void refuse_busy(FdHandle connection, const Listener& listener, ClosingConnections& closing,
                 const ListenerAnswers& answers, std::chrono::steady_clock::time_point now) {
  listener.stats->refused_busy.fetch_add(1);
  closing.add(std::move(connection), answers.busy, now + kBusyDrainTime);
}

// A whole head gets a thread when a slot it may take is free: requests with
// the window's key may take any slot, the others all but the reserved ones.
void serve_or_refuse(ArrivedHead head, const Listener& listener, ConnectionWorkers& workers,
                     ClosingConnections& closing, const ListenerAnswers& answers,
                     std::chrono::steady_clock::time_point now) {
  McpServerStats& stats = *listener.stats;
  const std::uint32_t cap = listener.limits.max_connections;
  const std::uint32_t unkeyed_cap = cap - std::min(cap, listener.limits.reserved_keyed_connections);
  const bool room = stats.active_connections.load() < cap &&
                    (head.keyed || stats.unkeyed_connections.load() < unkeyed_cap);
  if (!room) return refuse_busy(std::move(head.socket), listener, closing, answers, now);
  stats.active_connections.fetch_add(1);
  if (!head.keyed) stats.unkeyed_connections.fetch_add(1);
  // Shared, so that the connection is still ours to answer when no thread
  // can be made for it.
  auto served = std::make_shared<ArrivedHead>(std::move(head));
  const bool started =
      workers.run([served, context = listener.context, shared_stats = listener.stats] {
        serve_connection(served, context, shared_stats);
      });
  if (!started) {
    if (!served->keyed) stats.unkeyed_connections.fetch_sub(1);
    stats.active_connections.fetch_sub(1);
    refuse_busy(std::move(served->socket), listener, closing, answers, now);
  }
}

// Takes what waits in the backlog while every connection taken can still be
// answered. Under a flood the rest stay in the backlog; the pending head that
// has waited longest makes room for a new one, so idle connections cannot
// keep a client with a whole head from being read.
void accept_waiting(const Listener& listener, PendingHeads& heads, ClosingConnections& closing,
                    const ListenerAnswers& answers, std::chrono::steady_clock::time_point now) {
  while (!closing.full() && !listener.stop->load()) {
    const int accepted = ::accept4(listener.socket.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        // Out of descriptors or the like: the backlog keeps the clients.
        std::this_thread::sleep_for(50ms);
      }
      return;
    }
    FdHandle connection(accepted);
    // Every answer is written whole and the connection closed after it:
    // nothing is gained by holding back a short last segment, and the end
    // of a long answer would wait for the client's delayed ACK.
    const int on = 1;
    ::setsockopt(connection.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    listener.stats->accepted.fetch_add(1);
    if (listener.stop->load()) return;  // the wake-up connection of a stop
    if (heads.full()) refuse_busy(heads.take_oldest(), listener, closing, answers, now);
    heads.add(std::move(connection), now);
  }
}

std::chrono::milliseconds wait_until_next(std::optional<std::chrono::steady_clock::time_point> a,
                                          std::optional<std::chrono::steady_clock::time_point> b,
                                          std::chrono::steady_clock::time_point now) {
  std::chrono::milliseconds wait = kIdleWait;
  for (const auto& deadline : {a, b}) {
    if (!deadline) continue;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now);
    wait = std::clamp(left, 0ms, wait);
  }
  return wait;
}

// One thread serves the listening socket, the heads still arriving and the
// answers being drained, all through one poll(); only a whole request head
// gets a thread of its own.
void serve_mcp_connections(Listener listener) {
  ::pthread_setname_np(::pthread_self(), "dorvek-mcp");
  const ListenerAnswers answers;
  PendingHeads heads(listener.limits.max_pending_heads, listener.context.read_limits.head_timeout,
                     listener.context.instance);
  ClosingConnections closing(listener.limits.max_busy_answers);
  ConnectionWorkers workers(kIdleConnectionThreads, kConnectionThreadIdleTime);
  std::vector<pollfd> polled;
  while (!listener.stop->load()) {
    polled.clear();
    // Waiting on the sockets rather than sleeping keeps the 25 ms bound on
    // noticing a stop, but a client that connects or sends meanwhile is
    // taken at once.
    polled.push_back(pollfd{listener.socket.get(), short(closing.full() ? 0 : POLLIN), 0});
    heads.append_poll_fds(polled);
    const std::size_t head_count = heads.size();
    closing.append_poll_fds(polled);
    auto now = std::chrono::steady_clock::now();
    const auto wait = wait_until_next(heads.next_deadline(), closing.next_deadline(), now);
    if (::poll(polled.data(), polled.size(), static_cast<int>(wait.count())) < 0 &&
        errno != EINTR) {
      std::this_thread::sleep_for(50ms);
      continue;
    }
    if (listener.stop->load()) break;
    now = std::chrono::steady_clock::now();
    const std::span<const pollfd> results(polled);
    closing.update(results.subspan(1 + head_count), now);
    heads.update(results.subspan(1, head_count), now);
    if (results[0].revents & POLLIN) accept_waiting(listener, heads, closing, answers, now);
    for (ArrivedHead& head : heads.take_arrived()) {
      serve_or_refuse(std::move(head), listener, workers, closing, answers, now);
    }
    for (FailedHead& late : heads.take_failed()) {
      closing.add(std::move(late.socket),
                  late.nothing_sent ? answers.late_start : answers.late_head,
                  now + kLateHeadDrainTime);
    }
    listener.stats->pending_heads.store(static_cast<std::uint32_t>(heads.size()));
    listener.stats->busy_answers.store(static_cast<std::uint32_t>(closing.size()));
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
                    handle.stop_, handle.stats_, options};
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
