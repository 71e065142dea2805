// From asking the window to open the largest corpus project to the first
// picture of its 3D view, beside the model load job alone: the interface
// thread's share (polling, adopting the model, the first scene build and
// render) and the longest single step it takes. The limits: the whole
// within 1.2 × the load alone, and no interface step above 50 ms except the
// adoption and the first scene build.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <benchmark/benchmark.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/view3d_picture.hpp"
#include "src/gpu/headless_gl.hpp"

namespace dorvek {
namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::filesystem::path largest_project() {
  std::filesystem::path best;
  std::uintmax_t best_size = 0;
  for (const std::filesystem::path& path : quelmar::corpus::corpus_paths()) {
    if (path.extension() != ".rvt") continue;
    const std::uintmax_t size = std::filesystem::file_size(path);
    if (size > best_size) best = path, best_size = size;
  }
  return best;
}

void BM_ModelLoadJobAlone(benchmark::State& state) {
  const std::filesystem::path path = largest_project();
  for (auto _ : state) {
    ModelLoadSlot slot;
    slot.start(path);
    std::optional<ModelLoadSlot::Message> message;
    while (!(message = slot.poll())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!message->loaded) state.SkipWithError(message->error.c_str());
  }
  state.SetLabel(path.filename().string());
}
BENCHMARK(BM_ModelLoadJobAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_OpenToFirstPicture(benchmark::State& state) {
  std::string error;
  auto context = HeadlessGlContext::create(error);
  if (!context) {
    state.SkipWithError(error.c_str());
    return;
  }
  context->make_current();
  const std::filesystem::path path = largest_project();
  const std::filesystem::path data = std::filesystem::temp_directory_path() / "dorvek_app_bench";
  double longest_poll = 0, adoption = 0, picture = 0;
  for (auto _ : state) {
    App app = App::create({}, std::nullopt, false, data);
    app.start_model_load(path);
    // The frame loop while the load runs: one poll per frame.
    while (!app.model) {
      const auto start = Clock::now();
      const bool was_busy = app.model_load.busy();
      app.poll_jobs();
      const double step = ms_since(start);
      if (app.model)
        adoption = step;
      else
        longest_poll = std::max(longest_poll, step);
      if (!was_busy && !app.model) {
        state.SkipWithError("the load ended without a model");
        return;
      }
      if (!app.model) std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    // The first frame that shows the model: renderer, scene build and picture.
    View3dPicture shown;
    const auto start = Clock::now();
    const unsigned texture = shown.texture_for(app.view3d_state, app.view3d, *app.scene,
                                               app.selection, app.hidden_elements, 1198, 812);
    picture = ms_since(start);
    benchmark::DoNotOptimize(texture);
    shown.release();
  }
  std::filesystem::remove_all(data);
  state.counters["longest_poll_ms"] = longest_poll;
  state.counters["adoption_ms"] = adoption;
  state.counters["first_picture_ms"] = picture;
  state.counters["poll_limit_ms"] = 50;
  state.SetLabel(path.filename().string());
}
BENCHMARK(BM_OpenToFirstPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace dorvek
