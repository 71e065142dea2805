// What the plug-in and Revit Server machinery adds to the work it hands on,
// side by side with that work done plainly, in one run:
//   - add-in host runs: 100 commands run through the add-in host protocol
//     (the host found by DORVEK_PLUGIN_HOST, its output captured within the
//     limits, its last JSON line read) against 100 plain starts of the same
//     stand-in host, its output read through a pipe; the limit is 1.2 times
//     the plain starts ("x_plain" <= 1.2);
//   - folder listing: a folder of 100,000 models fetched from a stand-in
//     server on a loopback port and read into the listing, against Python's
//     http.client and json.loads doing the same with the same answer
//     (bench/peer/revit_server_listing.py); the limit is the peer's time
//     ("x_peer" >= 1).
//   - plug-in commands: 100 runs of the example plug-in dorvek-selection as
//     an installed package's command (the package read anew, the program
//     started in its folder, its one tools/call of dorvek_get_selection
//     answered by the window's MCP server and live bridge, its summary
//     read), against 100 plain starts of the same program without the
//     call; the limit is 1.2 times the plain starts ("x_plain" <= 1.2).
//     The window is an App whose interface thread answers its MCP requests
//     as soon as they wake it (what a frame does first); its drawing is
//     measured by live_bridge_bench.
// The stand-in host is a Python script (without the site packages, which
// only slow its start), as a user's test host would be.

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "peer_output.hpp"
#include "src/app/application/app.hpp"
#include "src/app/mcp_live/live_bridge.hpp"
#include "src/json/document.hpp"
#include "src/json/value.hpp"
#include "src/mcp/http/desktop_server.hpp"
#include "src/plugins/addin_host.hpp"
#include "src/plugins/plugin_runner.hpp"
#include "src/revit_server/fake_revit_server_test_support.hpp"
#include "src/revit_server/server_client.hpp"
#include "tests/support/test_paths.hpp"

extern char** environ;

namespace dorvek {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 100;
constexpr int kModels = 100'000;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

fs::path scratch() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("dorvek_plugin_bench_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// A host that says a little on the way, as the real one logs its loading,
// and answers with one JSON line.
const fs::path& stand_in_host() {
  static const fs::path host = [] {
    const fs::path path = scratch() / "fake-host.py";
    std::ofstream(path) << "#!/usr/bin/python3 -S\n"
                           "import sys\n"
                           "print('loading the Revit API stand-in')\n"
                           "print('{\"ok\":true,\"result\":\"Succeeded\",\"affected\":1,"
                           "\"message\":\"' + sys.argv[4] + '\"}')\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }();
  return host;
}

// One plain start of `program` with `args`: its output and its errors read
// to the end through one pipe, then waited for. Whether it printed something.
bool start_plainly(const fs::path& program, const std::vector<std::string>& args) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  ::close(pipe_fds[0]);
  if (spawned != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return !out.empty();
}

void BM_AddinHostRuns(benchmark::State& state) {
  ::setenv("DORVEK_PLUGIN_HOST", stand_in_host().c_str(), 1);
  const fs::path assembly = scratch() / "Tool.dll";
  const std::vector<std::string> args{"run-cmd", "--assembly", assembly.string(), "--class",
                                      "Acme.Tool"};
  double host_ms = 0, plain_ms = 0;
  for (auto _ : state) {
    // The two alternate, so that a busy moment of the machine falls on both.
    const auto start = Clock::now();
    for (int i = 0; i < kRuns; ++i) {
      const auto run = run_addin_command(assembly, "Acme.Tool", std::nullopt, false);
      if (!run || !run->ok)
        return state.SkipWithError(run ? run->message.c_str() : run.error().c_str());
    }
    const auto middle = Clock::now();
    for (int i = 0; i < kRuns; ++i)
      if (!start_plainly(stand_in_host(), args))
        return state.SkipWithError("the plain start failed");
    const auto end = Clock::now();
    host_ms += ms(middle - start);
    plain_ms += ms(end - middle);
    state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["host_ms"] = host_ms / n;
  state.counters["plain_ms"] = plain_ms / n;
  state.counters["x_plain"] = host_ms / plain_ms;
  state.counters["x_plain_limit"] = 1.2;
}
BENCHMARK(BM_AddinHostRuns)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// Wakes the interface thread as the window system's posted event does.
class InterfaceWake final : public mcp::McpGuiContext {
 public:
  void request_repaint() override {
    {
      std::lock_guard lock(mutex_);
      woken_ = true;
    }
    cv_.notify_one();
  }
  // False once stopped.
  bool wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return woken_ || stopped_; });
    woken_ = false;
    return !stopped_;
  }
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    cv_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool woken_ = false;
  bool stopped_ = false;
};

// The example plug-in installed as a package: its program under the .exe
// name the manifest gives.
fs::path install_example_plugin() {
  const fs::path plugins = scratch() / "plugins";
  const fs::path package = plugins / "dorvek.selection";
  fs::create_directories(package);
  fs::copy_file(DORVEK_SELECTION_PROGRAM, package / "dorvek-selection.exe",
                fs::copy_options::overwrite_existing);
  std::ofstream(package / "dorvek.plugin.json")
      << R"({"api_version": 1, "id": "dorvek.selection", "name": "DORVEK Selection",)"
         R"( "version": "1.0.0", "commands": [{"id": "summarize", "title": "Selection",)"
         R"( "executable": "dorvek-selection.exe"}]})";
  return plugins;
}

void BM_PluginCommands(benchmark::State& state) {
  const fs::path plugins = install_example_plugin();
  const fs::path data = scratch() / "window";
  auto wake = std::make_shared<InterfaceWake>();
  App app = App::create({.request_frame = [wake] { wake->request_repaint(); },
                         .process_mcp_requests = process_mcp_requests,
                         .answer_late_mcp_requests = answer_late_mcp_requests,
                         .switch_mcp_server = {},
                         .live_tool_names = live_tool_names},
                        std::nullopt, false, data);
  auto server = mcp::start_desktop_mcp_server(0, wake, false);
  if (!server) return state.SkipWithError(server.error().c_str());
  app.mcp.server.reset(new mcp::McpServerHandle(std::move(*server)));
  const std::string url = app.mcp.server->url();
  const std::string instance = app.mcp.server->instance();
  std::thread interface([&] {
    while (wake->wait()) process_mcp_requests(app);
  });
  const fs::path program = plugins / "dorvek.selection" / "dorvek-selection.exe";
  double command_ms = 0, plain_ms = 0;
  std::string failure;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kRuns && failure.empty(); ++i) {
      const auto run = run_plugin_command(plugins, "dorvek.selection", "summarize", url, instance);
      if (!run) failure = run.error();
    }
    const auto middle = Clock::now();
    // Without DORVEK_MCP_URL the program says so and ends: its start alone.
    for (int i = 0; i < kRuns && failure.empty(); ++i)
      if (!start_plainly(program, {})) failure = "the plain start printed nothing";
    const auto end = Clock::now();
    command_ms += ms(middle - start);
    plain_ms += ms(end - middle);
    state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
  }
  wake->stop();
  interface.join();
  if (!failure.empty()) return state.SkipWithError(failure.c_str());
  const double n = static_cast<double>(state.iterations());
  state.counters["commands_ms"] = command_ms / n;
  state.counters["plain_ms"] = plain_ms / n;
  state.counters["x_plain"] = command_ms / plain_ms;
  state.counters["x_plain_limit"] = 1.2;
}
BENCHMARK(BM_PluginCommands)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The listing as a server sends it: every model with its size and lock.
const std::string& big_listing() {
  static const std::string listing = [] {
    std::string text = R"({"Path":"Big","DriveFreeSpace":1073741824,"DriveSpace":4294967296,)"
                       R"("Folders":[],"Models":[)";
    for (int i = 0; i < kModels; ++i)
      text += fmt::format(
          R"({}{{"Name":"Model {:06}.rvt","ModelSize":{},"SupportSize":{},"LockState":{},)"
          R"("ProductVersion":2024}})",
          i ? "," : "", i, 1'000'000 + i * 7, 4096 + i, i % 3);
    return text + "]}";
  }();
  return listing;
}

void BM_FolderListing(benchmark::State& state) {
  test::FakeRevitServer server([](const test::SeenRequest& seen) -> test::FakeRevitServer::Reply {
    if (seen.path.ends_with("/%7CBig/contents")) return {200, big_listing()};
    return {404, ""};
  });
  const RevitServerProfile profile = server.profile();
  const std::string path = "/RevitServerAdminRESTService2024/AdminRESTService.svc/%7CBig/contents";
  const fs::path script = test_paths::source_dir() / "bench/peer/revit_server_listing.py";
  const auto peer = bench::peer_output(fmt::format("/usr/bin/python3 '{}' 127.0.0.1 {} '{}' 5",
                                                   script.string(), server.port(), path));
  std::optional<double> peer_ms;
  if (peer) {
    if (auto line = json::parse<json::JsonValue>(*peer))
      if (const json::JsonValue* best = line->find("best_ms"); best && best->as_f64())
        peer_ms = *best->as_f64();
  }
  double best_ms = 1e300;
  for (auto _ : state) {
    const auto start = Clock::now();
    const auto listing = RevitServerClient::folder_contents(profile, 2024, "Big");
    const double took = ms(Clock::now() - start);
    if (!listing) return state.SkipWithError(listing.error().c_str());
    if (listing->models.size() != static_cast<std::size_t>(kModels))
      return state.SkipWithError("the listing lost models");
    best_ms = std::min(best_ms, took);
  }
  state.counters["best_ms"] = best_ms;
  if (!peer_ms) return state.SkipWithError("the Python peer failed");
  state.counters["peer_ms"] = *peer_ms;
  state.counters["x_peer"] = *peer_ms / best_ms;
  state.counters["x_peer_limit"] = 1;
}
BENCHMARK(BM_FolderListing)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace dorvek
