// An agent's tools/call to an editor window, against the window's own frame
// time. The window is the whole application drawn offscreen at 1500 x 920
// (Mesa's software renderer under xvfb-run; the 3D views are off, which
// makes its frames shorter and so the limits harder to meet) with a corpus
// project open and its MCP server on a loopback port. Its loop sleeps until
// woken, as the real window's does: a connection thread's wake-up starts a
// frame, a woken frame is followed by one more, and requests that came in
// during a frame are answered after its layout and after its picture.
//   - round trip: one `dorvek_get_selection` from a client on another thread
//     to an idle window, connection and HTTP included; the limit is two
//     frame times;
//   - burst: 100 calls, from one client back to back and from 16 clients at
//     once; the limit is 100 frames.
// The frame time is measured here as well: a frame of the same window with
// nothing to answer, drawn back to back (the real window's frames are paced
// by the display, so they are no shorter). Another project may be named by
// DORVEK_BENCH_PROJECT.
// Without a display every case reports the missing display.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench_window.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "richest_projects.hpp"
#include "src/app/application/app.hpp"
#include "src/app/mcp_live/live_bridge.hpp"
#include "src/mcp/http/desktop_server.hpp"
#include "src/mcp/routing/http_exchange.hpp"
#include "src/mcp/routing/loopback_socket.hpp"
#include "src/model/load_job.hpp"
#include "src/ui/offscreen_frame.hpp"
#include "src/ui/window_commands.hpp"

namespace dorvek {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1500, kHeight = 920;
constexpr int kBurst = 100;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::filesystem::path project() { return quelmar::bench::named_or_richest_project(); }

// The event wait of the window: a wake-up posted while a frame draws is kept
// for the next wait, as the window system keeps the posted event.
class FrameWaker {
 public:
  void wake() {
    {
      std::lock_guard lock(mutex_);
      woken_ = true;
    }
    cv_.notify_one();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    waiting_ = true;
    cv_.wait(lock, [&] { return woken_; });
    waiting_ = false;
    woken_ = false;
  }
  bool waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool woken_ = false;
  bool waiting_ = false;
};

class BenchWindow final : public WindowCommands {
 public:
  bool is_maximized() const override { return true; }
  void close() override {}
  void set_minimized() override {}
  void set_maximized(bool) override {}
  void begin_move() override {}
  void request_redraw() override { redraw_ = true; }
  void set_system_decorations(bool) override {}
  bool take_redraw_request() { return std::exchange(redraw_, false); }

 private:
  bool redraw_ = false;
};

class McpWake final : public mcp::McpGuiContext {
 public:
  explicit McpWake(FrameWaker& waker) : waker_(waker) {}
  void request_repaint() override { waker_.wake(); }

 private:
  FrameWaker& waker_;
};

OffscreenFrame* offscreen() { return bench::offscreen_frame(); }

// The window with its model open and its server listening; made once for
// every case, on the thread that draws.
struct Window {
  FrameWaker waker;
  BenchWindow commands;
  std::filesystem::path data =
      std::filesystem::temp_directory_path() / ("dorvek_live_bench_" + std::to_string(::getpid()));
  App app = App::create({.request_frame = [this] { waker.wake(); },
                         .process_mcp_requests = process_mcp_requests,
                         .answer_late_mcp_requests = answer_late_mcp_requests,
                         .switch_mcp_server = {},
                         .live_tool_names = live_tool_names},
                        std::nullopt, false, data);
  std::atomic<std::uint64_t> frames{0};  // begun; read by the burst's clients
  std::string error;

  Window() {
    auto server = mcp::start_desktop_mcp_server(0, std::make_shared<McpWake>(waker), false);
    if (!server) {
      error = server.error();
      return;
    }
    app.mcp.server.reset(new mcp::McpServerHandle(std::move(*server)));
    app.start_model_load(project());
    for (int i = 0; i < 100000 && !app.model && app.document.model_load.active(); ++i) {
      frame();
      if (!app.model) waker.wait();
    }
    if (!app.model) error = "the project did not open: " + app.status;
    // Settle what the first frames with the model start (fit, layout).
    for (int i = 0; i < 10; ++i) frame();
  }
  ~Window() { std::filesystem::remove_all(data); }

  // Counted when it starts: the frame that answers a call has begun.
  void frame() {
    ++frames;
    offscreen()->draw(
        kWidth, kHeight, [this] { app.update(commands); }, {{}}, false);
    app.answer_late_requests();
  }
  // The real window's loop until `done`: sleep unless the last frame asked
  // for another, a woken frame followed by one more.
  void run_until(const std::atomic<bool>& done) {
    bool redraw = false;
    while (!done.load()) {
      const bool waited = !redraw;
      if (waited) waker.wait();
      if (done.load()) break;
      frame();
      redraw = commands.take_redraw_request() || waited;
    }
  }
  // Ends the loop of `run_until` from the client side.
  void stop(std::atomic<bool>& done) {
    done.store(true);
    waker.wake();
  }
};

Window* window() {
  static std::unique_ptr<Window> w = offscreen() ? std::make_unique<Window>() : nullptr;
  return w.get();
}

// One MCP POST to the window, answered or not.
bool tools_call(const Window& w, int id) {
  const std::string body =
      R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
      R"(,"method":"tools/call","params":{"name":"dorvek_get_selection","arguments":{}}})";
  const std::string request =
      "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(w.app.mcp.server->port()) +
      "\r\nX-DORVEK-Instance: " + w.app.mcp.server->instance() +
      "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream"
      "\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  auto fd = mcp::connect_loopback(w.app.mcp.server->port(), 1000ms);
  if (!fd || !mcp::send_all(fd->get(), request)) return false;
  auto response = mcp::read_http_response(fd->get(), Clock::now() + 10s);
  return response && response->status == 200 &&
         response->body.find(R"("result")") != std::string::npos &&
         response->body.find(R"("isError":true)") == std::string::npos;
}

bool ready(benchmark::State& state) {
  if (!offscreen()) {
    state.SkipWithError("no display");
    return false;
  }
  if (!window()->error.empty()) {
    state.SkipWithError(window()->error.c_str());
    return false;
  }
  return true;
}

// The peer: one frame of the window with the project open and nothing to do.
double g_frame_ms = 0;

void BM_IdleWindowFrame(benchmark::State& state) {
  if (!ready(state)) return;
  Window& w = *window();
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = Clock::now();
    w.frame();
    samples.push_back(ms(Clock::now() - start));
  }
  std::sort(samples.begin(), samples.end());
  g_frame_ms = samples[samples.size() / 2];
  state.counters["frame_ms"] = g_frame_ms;
  state.SetLabel(project().filename().string());
}
BENCHMARK(BM_IdleWindowFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);

// A client that waits until the window sleeps, then calls; the window runs
// its loop meanwhile on this thread.
void BM_ToolCallToIdleWindow(benchmark::State& state) {
  if (!ready(state)) return;
  Window& w = *window();
  std::vector<double> samples;
  bool failed = false;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    Clock::duration took{};
    std::thread client([&] {
      while (!w.waker.waiting()) std::this_thread::sleep_for(100us);
      std::this_thread::sleep_for(2ms);  // well inside the sleep
      const auto start = Clock::now();
      failed |= !tools_call(w, 1);
      took = Clock::now() - start;
      w.stop(done);
    });
    w.run_until(done);
    client.join();
    if (failed) return state.SkipWithError("the window did not answer the call");
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    samples.push_back(ms(took));
  }
  std::sort(samples.begin(), samples.end());
  const double median = samples[samples.size() / 2];
  state.counters["round_trip_ms"] = median;
  state.counters["round_trip_p90_ms"] = samples[samples.size() * 9 / 10];
  state.counters["frame_ms"] = g_frame_ms;
  if (g_frame_ms > 0) state.counters["round_trip_frames"] = median / g_frame_ms;
  state.counters["limit_frames"] = 2;
}
BENCHMARK(BM_ToolCallToIdleWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

// 100 calls from `clients` clients at once (each calling back to back), the
// window's frames counted from the first call to the last answer.
void run_burst(benchmark::State& state, int clients) {
  if (!ready(state)) return;
  Window& w = *window();
  double frames = 0, took_ms = 0;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::atomic<int> next{0}, answered{0};
    std::atomic<bool> failed{false};
    std::uint64_t first_frame = 0;
    std::atomic<std::uint64_t> last_frame{0};
    Clock::time_point start;
    std::thread burst([&] {
      while (!w.waker.waiting()) std::this_thread::sleep_for(100us);
      std::this_thread::sleep_for(2ms);
      first_frame = w.frames.load();
      start = Clock::now();
      std::vector<std::thread> callers;
      for (int c = 0; c < clients; ++c) {
        callers.emplace_back([&] {
          for (int id; (id = next.fetch_add(1)) < kBurst;) {
            if (!tools_call(w, id + 1)) failed.store(true);
            if (answered.fetch_add(1) + 1 == kBurst) last_frame.store(w.frames.load());
          }
        });
      }
      for (std::thread& caller : callers) caller.join();
      took_ms = ms(Clock::now() - start);
      w.stop(done);
    });
    w.run_until(done);
    burst.join();
    if (failed.load() || answered.load() != kBurst)
      return state.SkipWithError("a call of the burst was not answered");
    frames = static_cast<double>(last_frame.load() - first_frame);
    state.SetIterationTime(took_ms / 1000);
  }
  state.counters["frames"] = frames;
  state.counters["limit_frames"] = kBurst;
  state.counters["burst_ms"] = took_ms;
  state.counters["frame_ms"] = g_frame_ms;
}

void BM_BurstOneClient(benchmark::State& state) { run_burst(state, 1); }
BENCHMARK(BM_BurstOneClient)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_BurstSixteenClients(benchmark::State& state) { run_burst(state, 16); }
BENCHMARK(BM_BurstSixteenClients)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
}  // namespace dorvek
