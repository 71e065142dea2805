// A linked model's cost beside the same file opened as the project, in the
// whole window (1500 x 920, drawn offscreen by Mesa's software renderer
// under xvfb-run):
// - reading: a link attached to a small saved host and read in the
//   background until the window shows its elements, against File → Open of
//   the same file until the window shows it (limit 1.2×), on the project
//   with the most elements (`2020_revit-curtainwalls_v20.rvt` unless
//   DORVEK_BENCH_PROJECT names another);
// - drawing: 300 frames of the 3D view with the link shown on the small
//   host, against 300 frames of the same file open as the project, whose
//   own edges are the same segments (limit 1.2×).
// Without a display the cases report the missing display.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench_window.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "src/app/application/app.hpp"
#include "src/app/views/views_state.hpp"
#include "src/linked_models/live_links.hpp"
#include "src/model/model.hpp"
#include "src/ui/offscreen_frame.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1500, kHeight = 920;
constexpr int kFrames = 300;
constexpr double kLimit = 1.2;

fs::path linked_project() {
  if (const char* named = std::getenv("DORVEK_BENCH_PROJECT")) return named;
  return quelmar::corpus::corpus_file("2020_revit-curtainwalls_v20.rvt");
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Window {
  bench::BenchWindow commands;
  fs::path data = fs::temp_directory_path() / ("dorvek_link_bench_" + std::to_string(::getpid()));
  App app = App::create(AppContext{}, std::nullopt, false, data);
  fs::path linked = linked_project();
  fs::path host = data / "host.rvt";
  std::string error;

  Window() {
    fs::create_directories(data);
    ::setenv("DORVEK_LINKS_DIR", (data / "links").c_str(), 1);
    ::setenv("LOCALAPPDATA", data.c_str(), 1);
    // A small saved project as the host: its own drawing costs little.
    std::error_code ec;
    fs::copy_file(quelmar::corpus::corpus_file("2019_empty.rvt"), host,
                  fs::copy_options::overwrite_existing, ec);
    if (ec || !fs::exists(linked)) error = "the corpus projects are missing";
  }
  ~Window() { fs::remove_all(data); }

  void frame() {
    bench::offscreen_frame()->draw(
        kWidth, kHeight, [this] { app.update(commands); }, {{}}, false);
  }
  // File → Open of `path` until the window has the model; its time.
  Clock::duration open(const fs::path& path) {
    const Clock::time_point start = Clock::now();
    app.start_model_load(path);
    const auto until = Clock::now() + std::chrono::minutes(10);
    while ((!app.model || app.model->path != path) && Clock::now() < until) frame();
    if (!app.model || app.model->path != path) error = "the project did not open: " + app.status;
    return Clock::now() - start;
  }
  links::LiveLink* the_link() {
    if (!app.links.live || app.links.live->links.empty()) return nullptr;
    return &app.links.live->links.begin()->second;
  }
  // Attaches (or re-reads) the link until the window has its elements; its
  // time.
  Clock::duration read_link() {
    frame();  // binds the links to the host
    links::LiveLinks& live = *app.links.live;
    // Reopening the host reads its links again: that reading ends first.
    const auto idle_by = Clock::now() + std::chrono::minutes(10);
    while (live.any_loading() && Clock::now() < idle_by) frame();
    const std::optional<std::string> id =
        live.links.empty() ? std::nullopt : std::optional(live.links.begin()->first);
    const Clock::time_point start = Clock::now();
    auto attached = live.attach(id, linked);
    if (!attached) {
      error = attached.error();
      return {};
    }
    const auto until = Clock::now() + std::chrono::minutes(10);
    while (Clock::now() < until) {
      frame();
      const links::LiveLink* link = the_link();
      if (link && !link->loading()) break;
    }
    const links::LiveLink* link = the_link();
    if (!link || !link->elements) error = "the link was not read: " + link->error.value_or("");
    return Clock::now() - start;
  }
  Clock::duration frames(int count) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i) frame();
    return Clock::now() - start;
  }
};

Window* window() {
  static std::unique_ptr<Window> w =
      bench::offscreen_frame() ? std::make_unique<Window>() : nullptr;
  return w.get();
}

void BM_LinkReadAgainstFileOpen(benchmark::State& state) {
  Window* w = window();
  if (!w) return state.SkipWithError("no display");
  if (!w->error.empty()) return state.SkipWithError(w->error.c_str());
  Clock::duration link{}, open{};
  for (auto _ : state) {
    open += w->open(w->linked);
    (void)w->open(w->host);
    link += w->read_link();
    if (!w->error.empty()) return state.SkipWithError(w->error.c_str());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["link_read_ms"] = ms(link) / n;
  state.counters["file_open_ms"] = ms(open) / n;
  state.counters["ratio"] = ms(link) / ms(open);
  state.counters["limit"] = kLimit;
  state.SetLabel(w->linked.filename().string());
}
BENCHMARK(BM_LinkReadAgainstFileOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ShownLinkFramesAgainstHostEdges(benchmark::State& state) {
  Window* w = window();
  if (!w) return state.SkipWithError("no display");
  if (!w->error.empty()) return state.SkipWithError(w->error.c_str());
  Clock::duration with_link{}, as_host{};
  std::uint64_t segments = 0;
  for (auto _ : state) {
    (void)w->open(w->host);
    if (!w->the_link() || !w->the_link()->elements) (void)w->read_link();
    if (!w->error.empty()) return state.SkipWithError(w->error.c_str());
    w->frames(10);  // the link's edges handed to the view
    const auto& drawn = w->app.views->view3d_state.linked_edges;
    if (!drawn) return state.SkipWithError("the link is not drawn");
    segments = drawn->segment_count();
    with_link += w->frames(kFrames);
    (void)w->open(w->linked);
    w->frames(10);
    as_host += w->frames(kFrames);
    if (!w->error.empty()) return state.SkipWithError(w->error.c_str());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["with_link_ms"] = ms(with_link) / n;
  state.counters["as_host_ms"] = ms(as_host) / n;
  state.counters["ratio"] = ms(with_link) / ms(as_host);
  state.counters["limit"] = kLimit;
  state.counters["segments"] = static_cast<double>(segments);
  state.SetLabel(w->linked.filename().string() + ", 300 frames each");
}
BENCHMARK(BM_ShownLinkFramesAgainstHostEdges)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace dorvek
