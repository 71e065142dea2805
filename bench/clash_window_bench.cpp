// What 5,000 clashes cost the editor's frame: 300 frames of the whole
// window (1500 x 920, drawn offscreen by Mesa's software renderer under
// xvfb-run, a corpus project open) with the clash window open on 5,000
// clashes, against 300 frames of the same window with the clash window open
// on a run that found none (`ratio`, limit 1.3×), and beside both 300 frames
// with the clash window closed (`ratio_to_closed`, for reference: most of
// that difference is the software renderer filling the window's 860 x 660
// pixels, which a graphics card does for nothing). The three are
// interleaved in blocks of 30 frames within each iteration, so a change of
// the machine's load falls on all. The list shows 50 rows a page, grouped by
// category pair (the dearest grouping: each row looks up both elements),
// and a clash is selected, so the detail pane is drawn too. Another project
// may be named by DORVEK_BENCH_PROJECT. Without a display the case reports
// the missing display.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench_window.hpp"
#include "richest_projects.hpp"
#include "src/app/application/app.hpp"
#include "src/app/clash_window/clash_panel.hpp"
#include "src/app/clashes/clash_state.hpp"
#include "src/app/views/views_state.hpp"
#include "src/clash_review/clash_key.hpp"
#include "src/gpu/canvas3d.hpp"
#include "src/gpu/renderer3d.hpp"
#include "src/model/model.hpp"
#include "src/ui/offscreen_frame.hpp"
#include "src/ui/window_commands.hpp"

namespace dorvek {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1500, kHeight = 920;
constexpr int kFrames = 300;
constexpr int kBlock = 30;
constexpr std::size_t kClashes = 5000;
constexpr double kLimit = 1.3;

std::filesystem::path project() { return quelmar::bench::named_or_richest_project(); }

using bench::BenchWindow;

OffscreenFrame* offscreen() { return bench::offscreen_frame(); }

// 5,000 clashes between distinct pairs of the project's elements, spread
// over its extent, as a run of the detector would leave them.
quelmar::ClashRun generated_run(const Model& model) {
  std::vector<ElementId> ids;
  for (const auto& [id, element] : model.elements) ids.push_back(id);
  quelmar::ClashRun run;
  if (ids.size() < 2) return run;
  for (std::size_t i = 0; run.hits.size() < kClashes; ++i) {
    const std::size_t a = i % ids.size();
    const std::size_t b = (a + 1 + i / ids.size()) % ids.size();
    if (a == b) continue;
    quelmar::ClashHit hit;
    hit.a = ids[a];
    hit.b = ids[b];
    const Element& element = model.elements.at(hit.a);
    for (int k = 0; k < 3; ++k) {
      hit.fields.point[k] = (element.lo[k] + element.hi[k]) / 2;
      hit.fields.zone_min[k] = hit.fields.point[k] - 0.1;
      hit.fields.zone_max[k] = hit.fields.point[k] + 0.1;
    }
    hit.fields.kind = i % 5 ? quelmar::ClashKind::Hard : quelmar::ClashKind::Clearance;
    hit.fields.depth = 0.05;
    run.hits.push_back(hit);
  }
  run.pairs_checked = run.hits.size();
  return run;
}

struct Window {
  BenchWindow commands;
  std::filesystem::path data = std::filesystem::temp_directory_path() /
                               ("dorvek_clash_window_bench_" + std::to_string(::getpid()));
  App app = App::create(AppContext{}, std::nullopt, false, data);
  std::string label;
  std::string error;

  Window() {
    // The review file of the generated run goes to the bench's own folder.
    ::setenv("LOCALAPPDATA", data.c_str(), 1);
    const std::filesystem::path path = project();
    label = path.filename().string();
    app.start_model_load(path);
    const auto until = Clock::now() + std::chrono::minutes(10);
    while (!app.model && app.document.model_load.active() && Clock::now() < until) frame();
    if (!app.model) {
      error = "the project did not open: " + app.status;
      return;
    }
    app.open_clash_window();
    ClashReviewState& state = *app.clashes;
    state.last_run = ClashRunResult{generated_run(*app.model), state.settings, app.model->revision};
    if (state.last_run->run.hits.size() < kClashes) {
      error = "the project has too few elements for the clashes";
      return;
    }
    state.group_mode = ClashGroupMode::ByCategoryPair;
    state.selected = clash_key_of(state.last_run->run.hits.front());
    // The same window on a run that found nothing, swapped in by turns; the
    // panel keeps the lists of both, so neither is made again at a swap.
    no_clashes = state;
    no_clashes.last_run->run.hits.clear();
    no_clashes.selected.reset();
    // Settle what the first frames with the model and both windows start.
    for (int i = 0; i < 10; ++i) frame();
    std::swap(*app.clashes, no_clashes);
    for (int i = 0; i < 10; ++i) frame();
    std::swap(*app.clashes, no_clashes);
  }
  ClashReviewState no_clashes;
  bool showing_clashes = true;
  ~Window() { std::filesystem::remove_all(data); }

  void frame() {
    offscreen()->draw(
        kWidth, kHeight, [this] { app.update(commands); }, {{}}, false);
  }
  // `count` frames with the clash window closed, open on no clashes or open
  // on the 5,000; their time.
  enum class Shown { Closed, NoClashes, Clashes };
  Clock::duration frames(int count, Shown shown) {
    if ((shown == Shown::Clashes) != showing_clashes) {
      std::swap(*app.clashes, no_clashes);
      showing_clashes = !showing_clashes;
    }
    app.clashes->open = shown != Shown::Closed;
    const std::uint64_t drawn_before = pictures_drawn();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i) frame();
    const Clock::duration took = Clock::now() - start;
    redraws[static_cast<int>(shown)] += pictures_drawn() - drawn_before;
    return took;
  }
  // How often the 3D picture was drawn anew rather than shown as it was:
  // the window must not make the view draw again by being open.
  std::uint64_t pictures_drawn() const {
    const Renderer3d* renderer = app.views->canvas3d ? app.views->canvas3d->renderer() : nullptr;
    return renderer ? renderer->stats().frames_drawn : 0;
  }
  std::uint64_t redraws[3] = {};
};

Window* window() {
  static std::unique_ptr<Window> w = offscreen() ? std::make_unique<Window>() : nullptr;
  return w.get();
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_ClashWindowFrames(benchmark::State& state) {
  Window* w = window();
  if (!w) return state.SkipWithError("no display");
  if (!w->error.empty()) return state.SkipWithError(w->error.c_str());
  Clock::duration with{}, without{}, closed{};
  for (auto _ : state) {
    for (int done = 0; done < kFrames; done += kBlock) {
      closed += w->frames(kBlock, Window::Shown::Closed);
      without += w->frames(kBlock, Window::Shown::NoClashes);
      with += w->frames(kBlock, Window::Shown::Clashes);
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["with_ms"] = ms(with) / n;
  state.counters["without_ms"] = ms(without) / n;
  state.counters["closed_ms"] = ms(closed) / n;
  state.counters["ratio"] = ms(with) / ms(without);
  state.counters["ratio_to_closed"] = ms(with) / ms(closed);
  state.counters["limit"] = kLimit;
  state.counters["3d_redraws_closed"] = static_cast<double>(w->redraws[0]) / n;
  state.counters["3d_redraws_no_clashes"] = static_cast<double>(w->redraws[1]) / n;
  state.counters["3d_redraws_clashes"] = static_cast<double>(w->redraws[2]) / n;
  state.SetLabel(w->label + ", " + std::to_string(kClashes) + " clashes, 300 frames each");
}
BENCHMARK(BM_ClashWindowFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace dorvek
