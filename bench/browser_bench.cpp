// What the project browser's families tree and the touch layout cost the
// window's frames, each beside its limit in the same run, with the same
// window (the offscreen picture of the machine's OpenGL, llvmpipe under
// xvfb-run) and the same application:
//
// - BM_FamiliesExpandedAgainstClosed: 300 whole frames of the window with
//   "Семейства" and every category and family under it open, against 300
//   with the node closed; the limit is 1.5 × the closed frames (`ratio`,
//   `limit`), on the project whose records hold the most elements, and on
//   that project with ten thousand generated types added.
// - BM_TabletAgainstDesktop: 300 frames of the tablet layout (900 × 700)
//   against 300 of the desktop one (1500 × 920); the limit is 1.3 ×.
//
// The two sides of each pair take turns in batches, so that a machine that
// slows down or speeds up during the run weighs on both alike. Another
// project may be measured by naming it in DORVEK_BENCH_PROJECT. Without a
// display every case reports the missing display.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench_window.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/app/application/app.hpp"
#include "src/app/views/views_state.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model.hpp"
#include "src/ui/offscreen_frame.hpp"
#include "src/ui/window_commands.hpp"

namespace dorvek {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrames = 300;
// Frames drawn on one side before the other side's turn.
constexpr int kBatch = 30;

using bench::BenchWindow;

OffscreenFrame* frame() { return bench::offscreen_frame(); }

// The project whose records hold the most elements (also the corpus
// project whose model places the most), or the one DORVEK_BENCH_PROJECT
// names.
std::filesystem::path measured_project() {
  if (const char* named = std::getenv("DORVEK_BENCH_PROJECT")) return named;
  return quelmar::corpus::corpus_file("2020_revit-curtainwalls_v20.rvt");
}

// The application, made once for the process, with `path` adopted (again
// only when another project is asked for).
std::filesystem::path& adopted_project() {
  static std::filesystem::path adopted;
  return adopted;
}

// The next `application` call adopts its project again.
void application_drop() { adopted_project().clear(); }

App* application(const std::filesystem::path& path, std::string& error) {
  static std::optional<App> app;
  std::filesystem::path& adopted = adopted_project();
  error.clear();
  if (app && adopted == path) return &*app;
  LoadProgress progress;
  LoadResult loaded = load_model_file(progress, path, path.filename().string());
  if (!loaded) {
    error = "the project did not open: " + loaded.error();
    return nullptr;
  }
  if (!app) {
    const std::filesystem::path data = std::filesystem::temp_directory_path() /
                                       ("dorvek_browser_bench_" + std::to_string(::getpid()));
    app.emplace(App::create({}, std::nullopt, false, data));
  }
  app->adopt_loaded_model(LoadedModelPtr(new LoadedModel(std::move(*loaded))));
  app->home.visible = false;
  adopted = path;
  return &*app;
}

// The families node and every category and family row under it opened, as
// a user opens them one by one.
void expand_families(App& app) {
  std::set<std::string>& open = app.views->browser_expanded;
  open.insert("families");
  for (const auto& [category, families] : app.model->family_type_tree()) {
    const std::string category_id = "cat" + category;
    open.insert(category_id);
    for (const auto& family : families) open.insert(category_id + "/" + family.first);
  }
}

void collapse_families(App& app) {
  std::erase_if(app.views->browser_expanded,
                [](const std::string& key) { return key == "families" || key.starts_with("cat"); });
}

struct Side {
  int width = 1500, height = 920;
  void (*prepare)(App&) = nullptr;
  double ms = 0;
};

// Both sides, `kFrames` frames each, in turns of `kBatch`.
void take_turns(benchmark::State& state, App& app, Side& first, Side& second, double limit) {
  BenchWindow window;
  const std::vector<PointerInput> batch(kBatch);
  const auto ui = [&] { app.update(window); };
  // The toolkit's and the tree's first frames (fonts, lists) are not timed.
  for (Side* side : {&first, &second}) {
    side->prepare(app);
    frame()->draw(side->width, side->height, ui, batch, false);
  }
  for (auto _ : state) {
    first.ms = second.ms = 0;
    for (int drawn = 0; drawn < kFrames; drawn += kBatch)
      for (Side* side : {&first, &second}) {
        side->prepare(app);
        const auto start = Clock::now();
        frame()->draw(side->width, side->height, ui, batch, false);
        side->ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      }
  }
  state.counters["measured_ms"] = first.ms;
  state.counters["against_ms"] = second.ms;
  state.counters["ratio"] = second.ms > 0 ? first.ms / second.ms : 0;
  state.counters["limit"] = limit;
  state.counters["elements"] = static_cast<double>(app.model->elements.size());
}

// Ten thousand types in two thousand families, one element each, added to
// the adopted project: the tree of a project far larger than any the corpus
// has. Nothing is meshed or drawn for them; only the browser sees them.
void add_generated_types(App& app) {
  auto geometry = app.model->catalog.geometry
                      ? std::make_shared<quelmar::ModelGeometry>(*app.model->catalog.geometry)
                      : std::make_shared<quelmar::ModelGeometry>();
  const ElementId first = app.model->elements.empty() ? 1 : app.model->elements.rbegin()->first + 1;
  for (ElementId i = 0; i < 10000; ++i) {
    const ElementId type = 900000000 + i, family = 910000000 + i / 5;
    geometry->names[type] = "тип " + std::to_string(i);
    geometry->names[family] = "семейство " + std::to_string(i / 5);
    geometry->type_family[type] = family;
    Element e;
    e.id = first + i;
    e.ifc = i % 2 ? "IFCFURNITURE" : "IFCDOOR";
    e.type_id = type;
    app.model->elements[e.id] = e;
  }
  app.model->catalog.geometry = geometry;
}

// Arg 0: the project as it is; arg 1: with the generated types.
void BM_FamiliesExpandedAgainstClosed(benchmark::State& state) {
  if (!frame()) return state.SkipWithError("no display");
  std::string error;
  const std::filesystem::path project = measured_project();
  App* app = application(project, error);
  if (!app) return state.SkipWithError(error.c_str());
  state.SetLabel(project.filename().string() + (state.range(0) ? " + 10000 types" : ""));
  if (state.range(0)) add_generated_types(*app);
  Side expanded{1500, 920, expand_families};
  Side closed{1500, 920, collapse_families};
  take_turns(state, *app, expanded, closed, 1.5);
  collapse_families(*app);
  std::size_t types = 0;
  for (const auto& [category, families] : app->model->family_type_tree())
    for (const auto& family : families) types += family.second.size();
  state.counters["type_rows"] = static_cast<double>(types);
  // The next case opens the project anew.
  if (state.range(0)) application_drop();
}
BENCHMARK(BM_FamiliesExpandedAgainstClosed)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_TabletAgainstDesktop(benchmark::State& state) {
  if (!frame()) return state.SkipWithError("no display");
  std::string error;
  App* app = application(measured_project(), error);
  if (!app) return state.SkipWithError(error.c_str());
  Side tablet{900, 700, collapse_families};
  Side desktop{1500, 920, collapse_families};
  take_turns(state, *app, tablet, desktop, 1.3);
}
BENCHMARK(BM_TabletAgainstDesktop)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace dorvek
