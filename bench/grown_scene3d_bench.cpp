// The first 3D picture of a grown project (hundreds of thousands of placed
// elements), stage by stage as the window's first 3D frame runs them: the
// joined wall solids, the CPU scene, its upload, and the first picture of
// the uploaded scene at the window's size, on the machine's OpenGL
// (llvmpipe here). The stages that use the pool run at 1 and 8 threads.
//
// The project is the file DORVEK_GROWN_RICH_PROJECT names (the model open
// benchmark grows one there); without it every case is skipped. It is
// opened once per run, which takes seconds.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unordered_set>

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <tbb/global_control.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/application/joined_wall_scene.hpp"
#include "src/app/application/model_scene.hpp"
#include "src/gpu/canvas3d.hpp"
#include "src/gpu/headless_gl.hpp"
#include "src/gpu/renderer3d.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_edges.hpp"
#include "src/view3d/camera_framing.hpp"
#include "src/view3d/scene3d.hpp"

namespace dorvek {
namespace {

// The window's 3D area at the editor's default size.
constexpr std::uint32_t kW = 1198, kH = 682;
constexpr double kSliceMs = Canvas3d::kPictureSliceMs;

struct Grown {
  std::unique_ptr<HeadlessGlContext> context;
  std::unique_ptr<Model> model;
  std::shared_ptr<const SceneModel> scene_model;
  std::shared_ptr<const PlanEdgeCache> edges;
  View3dState state;
  Scene3d scene;
  View3d view;
};

Grown* grown() {
  static std::unique_ptr<Grown> g = []() -> std::unique_ptr<Grown> {
    const char* path = std::getenv("DORVEK_GROWN_RICH_PROJECT");
    if (!path || !*path || !std::filesystem::exists(path)) return nullptr;
    auto out = std::make_unique<Grown>();
    std::string error;
    out->context = HeadlessGlContext::create(error);
    if (!out->context) return nullptr;
    auto opened = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), path);
    if (!opened) return nullptr;
    out->model = std::make_unique<Model>(std::move(opened->first));
    out->scene_model = scene_for_model(*out->model);
    out->edges = plan_edges_of(*out->model);
    out->state = new_view3d_state_for_model(*out->scene_model);
    out->state.wall_solids = joined_wall_scene_solids(*out->model, {});
    out->scene = build_scene3d(*out->scene_model, out->state, *out->edges);
    out->view.aspect = float(kW) / kH;
    reset_camera_to_model(out->state, out->view, *out->scene_model);
    return out;
  }();
  return g.get();
}

void label(benchmark::State& st, const Grown& g) {
  st.counters["elements"] = double(g.scene_model->elements.size());
  st.counters["meshes"] = double(g.scene.meshes.size());
  st.counters["instances"] = double(g.scene.instances.size());
  st.counters["triangles"] = double(g.scene.indices.size() / 3);
}

void BM_GrownWallSolids(benchmark::State& st) {
  Grown* g = grown();
  if (!g) return st.SkipWithError("no grown project (DORVEK_GROWN_RICH_PROJECT) or no OpenGL 4.5");
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                              static_cast<std::size_t>(st.range(0)));
  std::size_t walls = 0;
  for (auto _ : st) walls = joined_wall_scene_solids(*g->model, {}).size();
  st.counters["wall_solids"] = double(walls);
}
BENCHMARK(BM_GrownWallSolids)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_GrownSceneBuild(benchmark::State& st) {
  Grown* g = grown();
  if (!g) return st.SkipWithError("no grown project (DORVEK_GROWN_RICH_PROJECT) or no OpenGL 4.5");
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                              static_cast<std::size_t>(st.range(0)));
  View3dState state = g->state;
  for (auto _ : st) benchmark::DoNotOptimize(build_scene3d(*g->scene_model, state, *g->edges));
  label(st, *g);
}
BENCHMARK(BM_GrownSceneBuild)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_GrownSceneUpload(benchmark::State& st) {
  Grown* g = grown();
  if (!g) return st.SkipWithError("no grown project (DORVEK_GROWN_RICH_PROJECT) or no OpenGL 4.5");
  std::string error;
  auto r = create_gl_renderer3d({}, error);
  for (auto _ : st) {
    r->upload(g->scene);
    glFinish();
  }
  st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(r->stats().uploaded_bytes));
}
BENCHMARK(BM_GrownSceneUpload)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A renderer with the grown project's scene uploaded; empty without one.
std::unique_ptr<Renderer3d> uploaded_renderer(const Grown& g) {
  std::string error;
  auto r = create_gl_renderer3d({}, error);
  if (r) r->upload(g.scene);
  return r;
}

// The first picture of a freshly uploaded scene in the window's own style
// (faces and edges), multisampled as a camera at rest is drawn (arg 0), and
// single-sampled as the first picture of a prepared canvas is (arg 1); and
// single-sampled with faces alone (arg 2), for what the edges cost.
void BM_GrownFirstFrame(benchmark::State& st) {
  Grown* g = grown();
  if (!g) return st.SkipWithError("no grown project (DORVEK_GROWN_RICH_PROJECT) or no OpenGL 4.5");
  const std::unique_ptr<Renderer3d> r = uploaded_renderer(*g);
  if (!r) return st.SkipWithError("no 3D renderer");
  PictureRequest request;
  request.single_sample = st.range(0) >= 1;
  View3d view = g->view;
  if (st.range(0) == 2) view.visual_style = VisualStyle::Shaded;
  int step = 0;
  for (auto _ : st) {
    view.yaw = -2.2f + 0.001f * float(++step % 2);  // a new camera: no cached picture
    r->render(kW, kH, view.frame_params(view.aspect), request);
    glFinish();
  }
  st.counters["draw_calls"] = double(r->stats().draw_calls);
}
BENCHMARK(BM_GrownFirstFrame)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same first picture drawn as the window's canvas draws it, in slices
// of about `Canvas3d::kPictureSliceMs` (one a frame, so the window answers
// meanwhile): multisampled (arg 0) and single-sampled (arg 1). The time is
// the whole picture's, all slices together, beside the whole draw above;
// "longest_slice_ms" is the longest the window waited for a frame.
void BM_GrownFirstPictureInSlices(benchmark::State& st) {
  Grown* g = grown();
  if (!g) return st.SkipWithError("no grown project (DORVEK_GROWN_RICH_PROJECT) or no OpenGL 4.5");
  const std::unique_ptr<Renderer3d> r = uploaded_renderer(*g);
  if (!r) return st.SkipWithError("no 3D renderer");
  PictureRequest request;
  request.single_sample = st.range(0) >= 1;
  request.slice_ms = kSliceMs;
  View3d view = g->view;
  int step = 0;
  double longest = 0, slices = 0;
  for (auto _ : st) {
    view.yaw = -2.2f + 0.001f * float(++step % 2);  // a new camera: no cached picture
    const Frame3dParams params = view.frame_params(view.aspect);
    do {
      const auto start = std::chrono::steady_clock::now();
      r->render(kW, kH, params, request);
      longest = std::max(longest, std::chrono::duration<double, std::milli>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
    } while (r->stats().picture_pending);
    slices += r->stats().picture_slices;
  }
  st.counters["slices"] = slices / double(st.iterations());
  st.counters["longest_slice_ms"] = longest;
  st.counters["slice_ms"] = kSliceMs;
}
BENCHMARK(BM_GrownFirstPictureInSlices)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace dorvek
