// From asking the window to open the largest corpus project to the first
// picture of its 3D view, beside the model load job alone: the interface
// thread's share (polling, adopting the model, the first scene build and
// render) and the longest single step it takes. The limits: the whole
// within 1.2 × the load alone, and no interface step above 50 ms except the
// adoption and the first scene build. The first scene build's GPU half (the
// renderer's programs and the picture target, `prepare_canvas_ms`) runs in
// the frame that starts the load, beside the load's worker.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <benchmark/benchmark.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/application/app.hpp"
#include "src/gpu/canvas3d.hpp"
#include "src/gpu/headless_gl.hpp"
#include "src/model/load_job.hpp"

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

// The editor model's load job by itself: what the window adds beside it
// (the plan edges its slot derives on the job's thread, polling, adoption,
// the first picture) counts against the window.
void BM_ModelLoadJobAlone(benchmark::State& state) {
  const std::filesystem::path path = largest_project();
  for (auto _ : state) {
    ModelLoader loader;
    loader.start(path);
    std::optional<LoadResult> message;
    while (!(message = loader.poll())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!*message) state.SkipWithError(message->error().c_str());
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
  double longest_poll = 0, adoption = 0, picture = 0, prepare = 0;
  for (auto _ : state) {
    App app = App::create({}, std::nullopt, false, data);
    app.start_model_load(path);
    // The frame that starts the load also prepares the 3D view's canvas for
    // the 1500 x 920 window's view area, while the load runs on its worker.
    const auto prepare_start = Clock::now();
    app.prepare_view_canvas(1198, 812, 1.0f);
    prepare = ms_since(prepare_start);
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
    // The view area of the 1500 x 920 window.
    const PlanEdgeCache no_cached_edges;
    const auto start = Clock::now();
    app.canvas3d->frame(app.view3d_state, app.view3d, *app.scene, no_cached_edges, app.selection,
                        app.hidden_elements, {{301, 59}, {1499, 871}}, CanvasFrameInput{});
    picture = ms_since(start);
    benchmark::DoNotOptimize(app.canvas3d->picture_handle());
    app.release_gpu();
  }
  std::filesystem::remove_all(data);
  state.counters["longest_poll_ms"] = longest_poll;
  state.counters["adoption_ms"] = adoption;
  state.counters["first_picture_ms"] = picture;
  state.counters["prepare_canvas_ms"] = prepare;
  state.counters["poll_limit_ms"] = 50;
  state.SetLabel(path.filename().string());
}
BENCHMARK(BM_OpenToFirstPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The first scene build of the window, stage by stage, for the largest
// project: the renderer's creation (its programs), the plan outlines, the
// CPU scene, the upload, the first picture (which makes the picture target),
// the next picture and one at a new size (a new target).
void BM_FirstPictureStages(benchmark::State& state) {
  std::string error;
  auto context = HeadlessGlContext::create(error);
  if (!context) {
    state.SkipWithError(error.c_str());
    return;
  }
  context->make_current();
  const std::filesystem::path data = std::filesystem::temp_directory_path() / "dorvek_app_bench";
  App app = App::create({}, std::nullopt, false, data);
  app.start_model_load(largest_project());
  while (!app.model && app.model_load.busy()) {
    app.poll_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!app.model) {
    state.SkipWithError("the load ended without a model");
    return;
  }
  double programs = 0, edges = 0, build = 0, upload = 0, render = 0, second = 0, resized = 0;
  for (auto _ : state) {
    View3dState view_state = app.view3d_state;
    auto start = Clock::now();
    std::unique_ptr<Renderer3d> renderer = create_gl_renderer3d({}, error);
    programs = ms_since(start);
    start = Clock::now();
    const PlanEdgeCache plan_edges = plan_edges_for(*app.scene->geometry);
    edges = ms_since(start);
    start = Clock::now();
    const Scene3d scene = build_scene3d(*app.scene, view_state, plan_edges);
    build = ms_since(start);
    start = Clock::now();
    renderer->upload(scene);
    upload = ms_since(start);
    start = Clock::now();
    renderer->render(1198, 812, app.view3d.frame_params(1198.0f / 812.0f));
    render = ms_since(start);
    Frame3dParams turned = app.view3d.frame_params(1198.0f / 812.0f);
    turned.view_proj[3][0] += 0.01f;
    start = Clock::now();
    renderer->render(1198, 812, turned);
    second = ms_since(start);
    start = Clock::now();
    renderer->render(1100, 800, turned);
    resized = ms_since(start);
  }
  std::filesystem::remove_all(data);
  state.counters["programs_ms"] = programs;
  state.counters["plan_edges_ms"] = edges;
  state.counters["scene_build_ms"] = build;
  state.counters["upload_ms"] = upload;
  state.counters["render_ms"] = render;
  state.counters["next_render_ms"] = second;
  state.counters["resized_ms"] = resized;
}
BENCHMARK(BM_FirstPictureStages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace dorvek
