// From asking the window to open the richest corpus project to the first
// picture of its 3D view, beside the model load job alone: the interface
// thread's share (polling, adopting the model, the first scene build and
// render) and the longest single step it takes. The limits: the whole
// within 1.2 × the load alone, and no interface step above 50 ms except the
// adoption and the first scene build. The first scene build's GPU half (the
// renderer's programs, the picture target and the first draw of each pass,
// `prepare_canvas_ms` in all) runs a piece a frame while the load's worker
// reads; `longest_frame_ms` is the longest of those frames. The first
// picture of a prepared canvas is single-sampled; `multisampled_ms` is the
// time to the multisampled picture its next frames lead to.
//
// The process's first interface frame (`BM_FirstInterfaceFrame`) is drawn
// by the interface toolkit in an offscreen picture of an X display: run the
// program under `xvfb-run -a`; without a display that case alone is skipped.
// It must be the process's first drawing, so it is registered first. The
// program keeps freed memory as the editor does (`main`).

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include "bench_window.hpp"
#include "quelmar/base/process_memory.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "richest_projects.hpp"
#include "src/app/application/app.hpp"
#include "src/app/views/views_state.hpp"
#include "src/gpu/canvas3d.hpp"
#include "src/gpu/headless_gl.hpp"
#include "src/gpu/shader_warm_up.hpp"
#include "src/model/load_job.hpp"
#include "src/ui/interface_warm_up.hpp"
#include "src/ui/offscreen_frame.hpp"
#include "src/ui/window_commands.hpp"

namespace dorvek {
namespace {

using Clock = std::chrono::steady_clock;

// As the editor's `main` does first thing: the allocator keeps what a model,
// a picture target or a load frees for the next one.
const bool kKeepsFreedMemory = (quelmar::keep_freed_memory_for_reuse(), true);

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::filesystem::path largest_project() { return quelmar::bench::named_or_richest_project(); }

// The window as the interface sees it: no title bar of its own to move, no
// GPU views (the offscreen picture is an OpenGL 3.3 context), redraws noted.
using bench::BenchWindow;

// The window's first frame of the process, as `main` and the window loop
// make it: the 3D shader warm-up's thread started beside the window, the
// toolkit's program and font texture made and drawn once before the loop
// (the software rasteriser builds a program's code at its first draw), then
// one frame that makes the application with the largest project on its
// command line, starts its load and draws the whole interface for the first
// time. `first_frame_ms` against the 50 ms limit; `next_frame_ms` is the
// frame after it (the warm-up's passes now under way, as in the window).
// Run it with an empty XDG_CACHE_HOME as well: the driver's shader cache is
// empty on a machine's first run.
void BM_FirstInterfaceFrame(benchmark::State& state) {
  ShaderWarmUp shader_warm_up;
  std::string error;
  std::unique_ptr<OffscreenFrame> frame = OffscreenFrame::create(error);
  if (!frame) {
    state.SkipWithError(error.c_str());
    return;
  }
  ImGui_ImplOpenGL3_CreateDeviceObjects();
  frame->draw(1500, 920, draw_interface_warm_up_shapes, {}, false);
  const std::filesystem::path data =
      std::filesystem::temp_directory_path() / "dorvek_app_bench_first_frame";
  double first = 0, next = 0;
  for (auto _ : state) {
    std::optional<App> app;
    BenchWindow window;
    const auto ui = [&] {
      if (!app) app.emplace(App::create({}, largest_project(), false, data));
      app->update(window);
    };
    auto start = Clock::now();
    frame->draw(1500, 920, ui, {}, false);
    first = ms_since(start);
    shader_warm_up.start_passes();
    start = Clock::now();
    frame->draw(1500, 920, ui, {}, false);
    next = ms_since(start);
  }
  std::filesystem::remove_all(data);
  state.counters["first_frame_ms"] = first;
  state.counters["next_frame_ms"] = next;
  state.counters["frame_limit_ms"] = 50;
}
BENCHMARK(BM_FirstInterfaceFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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

// What one opening costs the window, step by step.
struct OpenSteps {
  double total = 0, arrival = 0, longest_frame = 0, adoption = 0, picture = 0, prepare = 0;
  double longest_prepare_step = 0;
  double to_multisampled = 0, longest_after_picture = 0;
};

// Wakes the loop below as the window's event wait is woken: a load that
// progressed or ended posts a wake-up from its thread.
class FrameWaker {
 public:
  std::function<void()> request() {
    return [this] {
      {
        std::lock_guard lock(mutex_);
        woken_ = true;
      }
      cv_.notify_one();
    };
  }
  // Waits for a wake-up (at most `limit`, the frame loop's own safety).
  void wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, limit, [this] { return woken_; });
    woken_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool woken_ = false;
};

// The window's path from asking for `path` to its first picture: one frame
// per wake-up while the load runs (a poll and a piece of the canvas
// preparation), the adoption frame with its picture. Empty when the load
// failed.
std::optional<OpenSteps> open_to_first_picture(const std::filesystem::path& path,
                                               const std::filesystem::path& data,
                                               FrameWaker& waker) {
  OpenSteps steps;
  const auto opened = Clock::now();
  App app = App::create({.request_frame = waker.request(),
                         .process_mcp_requests = {},
                         .answer_late_mcp_requests = {},
                         .switch_mcp_server = {},
                         .live_tool_names = {}},
                        std::nullopt, false, data);
  app.start_model_load(path);
  // Each frame while the load runs polls the jobs and then takes one piece
  // of the 3D view's canvas preparation for the 1500 x 920 window's view
  // area, as the window's frame does; the longest such frame is the figure.
  bool prepared = false;
  while (!app.model) {
    const auto start = Clock::now();
    const bool was_busy = app.document.model_load.active();
    steps.arrival = ms_since(opened);
    app.poll_jobs();
    if (app.model) {
      steps.adoption = ms_since(start);
      break;
    }
    if (!was_busy) return std::nullopt;
    if (!prepared) {
      const auto prepare_start = Clock::now();
      prepared = app.prepare_view_canvas(1198, 812, 1.0f);
      steps.prepare += ms_since(prepare_start);
      steps.longest_prepare_step = std::max(steps.longest_prepare_step, ms_since(prepare_start));
    }
    steps.longest_frame = std::max(steps.longest_frame, ms_since(start));
    // A preparation with pieces left asks for the next frame at once.
    waker.wait(std::chrono::milliseconds(500));
  }
  // The first frame that shows the model: scene build and picture in the
  // view area of the 1500 x 920 window, with the mesh edges the load derived.
  // It is single-sampled; the frames after it write the multisampled
  // target a band a frame until the picture at rest is multisampled: the
  // time to that picture and the longest of those frames are given too.
  const auto frame = [&] {
    return app.views->canvas3d->frame(
        app.views->view3d_state, app.views->view3d, *app.scene, *app.document.plan_mesh_edges,
        app.selection, app.views->hidden_elements, {{301, 59}, {1499, 871}}, CanvasFrameInput{});
  };
  auto start = Clock::now();
  CanvasFrame shown = frame();
  benchmark::DoNotOptimize(app.views->canvas3d->picture_handle());
  steps.picture = ms_since(start);
  steps.total = ms_since(opened);
  for (int frames = 0; shown.repaint_after && frames < 100; ++frames) {
    start = Clock::now();
    shown = frame();
    steps.longest_after_picture = std::max(steps.longest_after_picture, ms_since(start));
  }
  steps.to_multisampled = ms_since(opened);
  app.release_gpu();
  return steps;
}

// The load job alone, waited for as the window waits: blocked until its
// message arrives.
std::optional<double> load_alone(const std::filesystem::path& path) {
  const auto start = Clock::now();
  ModelLoader loader;
  loader.start(path);
  std::optional<LoadResult> message;
  while (!(message = loader.wait_for(std::chrono::milliseconds(500)))) {
  }
  if (!*message) return std::nullopt;
  return ms_since(start);
}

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
  OpenSteps worst;
  // The process's first opening also pays for the software rasteriser's
  // own start (its threads, its compiler) at its first draw; in the window
  // the first frame's interface drawing pays that. It is given apart. As the
  // window does from its start, the shaders are compiled meanwhile on a
  // thread of their own (into the rasteriser's disk cache: run the
  // benchmark with a fresh XDG_CACHE_HOME to see a machine's first start).
  FrameWaker waker;
  ShaderWarmUp shader_warm_up(waker.request());
  // Its passes start after the window's first frame, which this loop does
  // not draw.
  shader_warm_up.start_passes();
  std::optional<double> cold_longest_frame;
  for (auto _ : state) {
    const std::optional<OpenSteps> steps = open_to_first_picture(path, data, waker);
    if (!steps) {
      state.SkipWithError("the load ended without a model");
      return;
    }
    if (!cold_longest_frame) {
      cold_longest_frame = steps->longest_frame;
      continue;
    }
    worst.longest_frame = std::max(worst.longest_frame, steps->longest_frame);
    worst.adoption = steps->adoption;
    worst.picture = steps->picture;
    worst.prepare = steps->prepare;
    worst.longest_prepare_step = std::max(worst.longest_prepare_step, steps->longest_prepare_step);
    worst.longest_after_picture =
        std::max(worst.longest_after_picture, steps->longest_after_picture);
  }
  std::filesystem::remove_all(data);
  state.counters["longest_frame_ms"] = worst.longest_frame;
  state.counters["cold_longest_frame_ms"] = cold_longest_frame.value_or(0);
  state.counters["adoption_ms"] = worst.adoption;
  state.counters["first_picture_ms"] = worst.picture;
  state.counters["prepare_canvas_ms"] = worst.prepare;
  state.counters["longest_prepare_step_ms"] = worst.longest_prepare_step;
  // The frames between the single-sampled first picture and the first
  // multisampled one (after the load: no limit of the target).
  state.counters["longest_frame_after_picture_ms"] = worst.longest_after_picture;
  state.counters["frame_limit_ms"] = 50;
  state.SetLabel(path.filename().string());
}
BENCHMARK(BM_OpenToFirstPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

// The target itself: opening to the first picture against the load alone,
// run in turns (load, open, open, load …) so that a machine whose load
// changes during the run weighs on both sides alike. `ratio` is the median
// of the pairs' ratios; the limit is 1.2.
void BM_OpenAgainstLoadAlone(benchmark::State& state) {
  std::string error;
  auto context = HeadlessGlContext::create(error);
  if (!context) {
    state.SkipWithError(error.c_str());
    return;
  }
  context->make_current();
  const std::filesystem::path path = largest_project();
  const std::filesystem::path data = std::filesystem::temp_directory_path() / "dorvek_app_bench";
  std::vector<double> ratios;
  double opens = 0, loads = 0, arrivals = 0, pictures = 0, adoptions = 0, multisampled = 0;
  bool alone_first = true;
  for (auto _ : state) {
    // Each side goes first every other time: the first of two runs pays
    // for memory the process has not touched before.
    std::optional<double> alone;
    std::optional<OpenSteps> steps;
    FrameWaker waker;
    if (alone_first) alone = load_alone(path);
    steps = open_to_first_picture(path, data, waker);
    if (!alone_first) alone = load_alone(path);
    alone_first = !alone_first;
    if (!alone || !steps) {
      state.SkipWithError("the load ended without a model");
      return;
    }
    loads += *alone;
    opens += steps->total;
    arrivals += steps->arrival;
    pictures += steps->picture;
    adoptions += steps->adoption;
    multisampled += steps->to_multisampled;
    ratios.push_back(steps->total / *alone);
  }
  std::filesystem::remove_all(data);
  std::ranges::sort(ratios);
  state.counters["ratio"] = ratios[ratios.size() / 2];
  state.counters["ratio_limit"] = 1.2;
  state.counters["open_ms"] = opens / static_cast<double>(ratios.size());
  state.counters["load_alone_ms"] = loads / static_cast<double>(ratios.size());
  // Where the difference goes: the model's arrival at the window, its
  // adoption and the first picture (means).
  state.counters["arrival_ms"] = arrivals / static_cast<double>(ratios.size());
  state.counters["adoption_ms"] = adoptions / static_cast<double>(ratios.size());
  state.counters["first_picture_ms"] = pictures / static_cast<double>(ratios.size());
  // From the start to the first multisampled picture (mean).
  state.counters["multisampled_ms"] = multisampled / static_cast<double>(ratios.size());
  state.SetLabel(path.filename().string());
}
BENCHMARK(BM_OpenAgainstLoadAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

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
  while (!app.model && app.document.model_load.active()) {
    app.poll_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!app.model) {
    state.SkipWithError("the load ended without a model");
    return;
  }
  double programs = 0, edges = 0, build = 0, upload = 0, render = 0, second = 0, resized = 0;
  for (auto _ : state) {
    View3dState view_state = app.views->view3d_state;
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
    renderer->render(1198, 812, app.views->view3d.frame_params(1198.0f / 812.0f));
    render = ms_since(start);
    Frame3dParams turned = app.views->view3d.frame_params(1198.0f / 812.0f);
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
