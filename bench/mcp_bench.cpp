// `ping` through the MCP transports: requests/s and p99 latency over loopback
// HTTP (a window endpoint in this process, this thread as the client, one
// connection per request since the endpoint closes each one), over the stdio
// line loop (headless, through a pipe pair), and over stdio routed to a
// window, which is what `dorvek --mcp` does with an editor open. The stdio
// handler on its own is the limit the transports are measured against.
// Then the headless tools on the richest corpus project: the status call
// beside the open it must stay under 1% of, and element queries over stdio
// beside the 1,000 per second they must reach.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "richest_projects.hpp"
#include "src/json/document.hpp"
#include "src/main/mcp_stdio_server.hpp"
#include "src/mcp/http/desktop_server.hpp"
#include "src/mcp/routing/http_exchange.hpp"
#include "src/mcp/routing/loopback_socket.hpp"
#include "src/mcp/routing/stdio_route.hpp"
#include "src/mcp/rpc/json_text.hpp"
#include "src/model/load_job.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using dorvek::mcp::FdHandle;

constexpr std::string_view kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
constexpr std::string_view kPong = R"({"id":1,"jsonrpc":"2.0","result":{}})";

// Per-iteration latencies of one benchmark run, reported as p50/p99 in µs.
class Latencies {
 public:
  explicit Latencies(benchmark::State& state) : state_(state) {
    samples_.reserve(static_cast<std::size_t>(state.max_iterations));
  }
  void add(Clock::duration d) { samples_.push_back(d); }
  ~Latencies() {
    state_.SetItemsProcessed(state_.iterations());
    if (samples_.empty()) return;
    std::sort(samples_.begin(), samples_.end());
    auto at = [&](double q) {
      const auto i = static_cast<std::size_t>(q * static_cast<double>(samples_.size() - 1));
      return std::chrono::duration<double, std::micro>(samples_[i]).count();
    };
    state_.counters["p50_us"] = at(0.50);
    state_.counters["p99_us"] = at(0.99);
  }

 private:
  benchmark::State& state_;
  std::vector<Clock::duration> samples_;
};

dorvek::mcp::McpServerHandle start_window() {
  auto server = dorvek::mcp::start_desktop_mcp_server(0, nullptr, false);
  if (!server) std::abort();
  return std::move(*server);
}

void BM_PingLoopbackHttp(benchmark::State& state) {
  auto server = start_window();
  const std::string request =
      "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
      "\r\nX-DORVEK-Instance: " + server.instance() +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(kPing.size()) +
      "\r\nConnection: close\r\n\r\n" + std::string(kPing);
  Latencies latencies(state);
  for (auto _ : state) {
    const auto start = Clock::now();
    auto fd = dorvek::mcp::connect_loopback(server.port(), 1000ms);
    if (!fd || !dorvek::mcp::send_all(fd->get(), request)) {
      state.SkipWithError("no connection");
      break;
    }
    auto response = dorvek::mcp::read_http_response(fd->get(), Clock::now() + 5s);
    if (!response || response->status != 200 || response->body != kPong) {
      state.SkipWithError("unexpected answer");
      break;
    }
    latencies.add(Clock::now() - start);
  }
}
BENCHMARK(BM_PingLoopbackHttp)->MinTime(1.0)->UseRealTime();

// The stdio line loop of `dorvek --mcp` on its own thread, fed through pipes.
class StdioSession {
 public:
  explicit StdioSession(dorvek::mcp::StdioRoute route) : router_(std::move(route)) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
    to_server_ = FdHandle(in[1]);
    from_server_ = FdHandle(out[0]);
    loop_ = std::thread([this, read_end = in[0], write_end = out[1]] {
      dorvek::McpStdioHandler handler(router_);
      static_cast<void>(dorvek::run_stdio_line_loop(read_end, write_end, handler));
      ::close(read_end);
      ::close(write_end);
    });
  }
  ~StdioSession() {
    to_server_ = FdHandle();  // the end of input ends the loop
    loop_.join();
  }
  // One request line and its one reply line.
  bool ask(std::string_view line, std::string& reply) {
    std::string out(line);
    out += '\n';
    for (std::string_view rest = out; !rest.empty();) {
      const ssize_t n = ::write(to_server_.get(), rest.data(), rest.size());
      if (n <= 0) return false;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    reply.clear();
    for (;;) {
      if (const auto nl = pending_.find('\n'); nl != std::string::npos) {
        reply.assign(pending_, 0, nl);
        pending_.erase(0, nl + 1);
        return true;
      }
      char buffer[4096];
      const ssize_t n = ::read(from_server_.get(), buffer, sizeof buffer);
      if (n <= 0) return false;
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  dorvek::McpSessionRouter router_;
  FdHandle to_server_;
  FdHandle from_server_;
  std::string pending_;
  std::thread loop_;
};

void run_stdio_pings(benchmark::State& state, dorvek::mcp::StdioRoute route) {
  StdioSession session(std::move(route));
  std::string reply;
  Latencies latencies(state);
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!session.ask(kPing, reply) || reply != kPong) {
      state.SkipWithError(("unexpected answer: " + reply).c_str());
      break;
    }
    latencies.add(Clock::now() - start);
  }
}

void BM_PingStdioHeadless(benchmark::State& state) {
  run_stdio_pings(state, dorvek::mcp::HeadlessRoute{});
}
BENCHMARK(BM_PingStdioHeadless)->MinTime(1.0)->UseRealTime();

void BM_PingStdioRoutedToWindow(benchmark::State& state) {
  auto server = start_window();
  run_stdio_pings(state, dorvek::mcp::PinnedRoute{server.instance(), std::nullopt, server.port()});
}
BENCHMARK(BM_PingStdioRoutedToWindow)->MinTime(1.0)->UseRealTime();

// The limit: the stdio handler's parse, route and write without any transport.
void BM_PingHandlerOnly(benchmark::State& state) {
  dorvek::McpSessionRouter router(dorvek::mcp::HeadlessRoute{});
  dorvek::McpStdioHandler handler(router);
  Latencies latencies(state);
  for (auto _ : state) {
    const auto start = Clock::now();
    auto reply = handler.handle_message(kPing);
    if (!reply || *reply != kPong) {
      state.SkipWithError("unexpected answer");
      break;
    }
    latencies.add(Clock::now() - start);
  }
}
BENCHMARK(BM_PingHandlerOnly)->MinTime(0.5)->UseRealTime();

// ---- The headless tools on the richest corpus project.
//
// Opening the model is the peer of the summary call: an agent's status call
// must cost at most 1% of the open. Element queries are measured over the
// stdio line loop against the limit of 1,000 queries per second.

using quelmar::bench::richest_project;

// Seconds one open of the richest project takes, measured once per process.
double open_seconds() {
  static const double seconds = [] {
    dorvek::LoadProgress progress;
    const std::filesystem::path path = richest_project();
    const auto start = Clock::now();
    auto loaded = dorvek::load_model_file(progress, path, dorvek::load_display_name(path));
    if (!loaded) std::abort();
    return std::chrono::duration<double>(Clock::now() - start).count();
  }();
  return seconds;
}

void BM_OpenLargestProject(benchmark::State& state) {
  const std::filesystem::path path = richest_project();
  for (auto _ : state) {
    dorvek::LoadProgress progress;
    auto loaded = dorvek::load_model_file(progress, path, dorvek::load_display_name(path));
    if (!loaded) {
      state.SkipWithError(loaded.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(loaded->model.elements.size());
  }
  state.SetLabel(path.filename().string());
}
BENCHMARK(BM_OpenLargestProject)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A stdio session with the project open through the tool itself, one per
// project for the process.
StdioSession& open_session(const std::filesystem::path& project) {
  static std::map<std::filesystem::path, std::unique_ptr<StdioSession>> sessions;
  std::unique_ptr<StdioSession>& session = sessions[project];
  if (session) return *session;
  session = std::make_unique<StdioSession>(dorvek::mcp::HeadlessRoute{});
  std::string reply;
  const std::string open =
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"dorvek_open_model","arguments":{"path":)" +
      dorvek::mcp::json_string_literal(project.native()) + "}}}";
  if (!session->ask(open, reply) || reply.find("\"isError\":false") == std::string::npos)
    std::abort();
  return *session;
}

void run_tool_calls(benchmark::State& state, std::string_view request,
                    const std::filesystem::path& project = richest_project()) {
  StdioSession& session = open_session(project);
  std::string reply;
  Latencies latencies(state);
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!session.ask(request, reply) || reply.find("\"isError\":false") == std::string::npos) {
      state.SkipWithError(("unexpected answer: " + reply.substr(0, 200)).c_str());
      break;
    }
    latencies.add(Clock::now() - start);
  }
  state.SetLabel(project.filename().string());
}

void BM_StatusCallLargestProject(benchmark::State& state) {
  const double open = open_seconds();
  const auto start = Clock::now();
  run_tool_calls(
      state, R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"dorvek_status"}})");
  const double per_call =
      std::chrono::duration<double>(Clock::now() - start).count() /
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["open_ms"] = open * 1000;
  state.counters["percent_of_open"] = 100 * per_call / open;
  state.counters["limit_percent"] = 1.0;
}
BENCHMARK(BM_StatusCallLargestProject)->MinTime(1.0)->UseRealTime();

void BM_QueryElementsStdioLargestProject(benchmark::State& state) {
  run_tool_calls(
      state,
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"dorvek_query_elements","arguments":{"limit":50}}})");
  state.counters["limit_per_s"] = 1000;
}
BENCHMARK(BM_QueryElementsStdioLargestProject)->MinTime(1.0)->UseRealTime();

void BM_QueryWallsStdioLargestProject(benchmark::State& state) {
  run_tool_calls(
      state,
      R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"dorvek_query_elements","arguments":{"category":"walls","search":"a","limit":50}}})");
  state.counters["limit_per_s"] = 1000;
}
BENCHMARK(BM_QueryWallsStdioLargestProject)->MinTime(1.0)->UseRealTime();

// The largest project holds few placed elements; every query walks them all,
// so the same queries again on the corpus project with the most elements.
void BM_QueryElementsStdioMostElements(benchmark::State& state) {
  const auto project = quelmar::corpus::corpus_file("2020_revit-curtainwalls_v20.rvt");
  run_tool_calls(
      state,
      R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"dorvek_query_elements","arguments":{"limit":50}}})",
      project);
  state.counters["limit_per_s"] = 1000;
}
BENCHMARK(BM_QueryElementsStdioMostElements)->MinTime(1.0)->UseRealTime();

void BM_QuerySearchStdioMostElements(benchmark::State& state) {
  const auto project = quelmar::corpus::corpus_file("2020_revit-curtainwalls_v20.rvt");
  run_tool_calls(
      state,
      R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"dorvek_query_elements","arguments":{"category":"walls","search":"a","limit":50}}})",
      project);
  state.counters["limit_per_s"] = 1000;
}
BENCHMARK(BM_QuerySearchStdioMostElements)->MinTime(1.0)->UseRealTime();

}  // namespace
