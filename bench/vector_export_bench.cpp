// The DXF and SVG exports against their limit: writing a view's file takes
// at most 1.5 times computing the same line work plus one buffered write of
// the same bytes. Each pair runs side by side: `..._Peer` computes the line
// work and writes bytes made beforehand in one fwrite to a file in /dev/shm
// (else the temporary folder), `..._Export` computes it, runs the writer and writes its
// output the same way. The workloads are
// the 3D view of the corpus project with the most triangles (2021_Floor)
// and the floor plan of a generated model of 10,000 walls. `share_of_peer`
// in each export run is its time over the peer's, measured in its set-up.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/export/vector/dxf_writer.hpp"
#include "src/export/vector/svg_writer.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_edges.hpp"
#include "src/plan_view/plan_linework.hpp"
#include "src/view3d/line_projection/view_lines.hpp"

namespace {

using namespace dorvek;

struct Workload {
  std::string name;
  Model model;
  std::shared_ptr<const PlanEdgeCache> edges;
  View3d view;
  bool plan = false;  // the floor plan of the first level, else the 3D view
  int passes = 1;     // files per timed iteration, so that each takes 50 ms or more
};

std::vector<VectorSegment> linework(const Workload& w) {
  if (!w.plan) {
    const std::unordered_set<std::int64_t> hidden;
    const std::map<std::int64_t, WallLayerSolid> solids;
    return project_view3d_lines({w.model, {0, 0, 0}, *w.edges, w.view, hidden, solids});
  }
  std::vector<VectorSegment> out;
  for (const PlanSegment& s :
       collect_floor_plan_elements(w.model, *w.edges, w.model.levels.front().elevation, {})) {
    out.push_back({s.a, s.b, s.element, s.cut != 0});
  }
  return out;
}

View3d view_of(const Model& model) {
  View3d view;
  view.orthographic = true;
  const auto box = model.building_bounds();
  view.target = {static_cast<float>((box.min[0] + box.max[0]) / 2),
                 static_cast<float>((box.min[1] + box.max[1]) / 2),
                 static_cast<float>((box.min[2] + box.max[2]) / 2)};
  return view;
}

// A box wall 30 ft long, 10 ft high and 0.5 ft thick, placed 10,000 times
// on a grid of 100 × 100, two feet apart across and 32 along.
Model ten_thousand_walls() {
  Model m;
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  quelmar::GeometryMesh box;
  for (int i = 0; i < 8; ++i) {
    box.positions.insert(box.positions.end(),
                         {(i & 1) ? 30.0f : 0.0f, (i & 2) ? 0.5f : 0.0f, (i & 4) ? 10.0f : 0.0f});
  }
  box.indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                 2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  geometry->meshes = {box};
  m.catalog.geometry = geometry;
  m.levels = {{1, "Level 1", 0.0}};
  for (int k = 0; k < 10'000; ++k) {
    const double x = 32.0 * (k % 100), y = 2.0 * (k / 100);
    Element wall(
        k + 1, {MeshPlacement{.mesh_index = 0, .transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, 0}}});
    wall.ifc = "IFCWALL";
    wall.level = 1;
    wall.lo = {x, y, 0};
    wall.hi = {x + 30, y + 0.5, 10};
    m.elements.emplace(wall.id, std::move(wall));
  }
  return m;
}

const Workload& workload(bool plan) {
  static const Workload floor3d = [] {
    Workload w;
    for (const std::string& name : quelmar::corpus::corpus_files()) {
      if (name.find("2021_Floor") == std::string::npos || !name.ends_with(".rvt")) continue;
      LoadProgress progress;
      auto loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
      if (!loaded) continue;
      w.name = name;
      w.model = std::move(loaded->model);
      break;
    }
    w.edges = plan_edges_of(w.model);
    w.view = view_of(w.model);
    w.passes = 500;
    return w;
  }();
  static const Workload walls = [] {
    Workload w;
    w.name = "10,000 walls";
    w.model = ten_thousand_walls();
    w.edges = build_plan_edges(w.model);
    w.plan = true;
    w.passes = 10;
    return w;
  }();
  return plan ? walls : floor3d;
}

// Both sides write into the same file, as an export does (/dev/null would
// take the bytes without copying them, and the peer's write would be free),
// in memory where it can so that the disk's own delays stay out.
const std::string& out_path() {
  static const std::string path =
      (std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                 : std::filesystem::temp_directory_path()) /
      ("dorvek_vector_bench_" + std::to_string(::getpid()));
  return path;
}

void write_out(const std::string& bytes) {
  FILE* out = std::fopen(out_path().c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

using Writer = std::string (*)(std::span<const VectorSegment>);

double seconds(const std::function<void()>& run, int times) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < times; ++i) run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / times;
}

void peer(const Workload& w, const std::string& bytes) {
  for (int pass = 0; pass < w.passes; ++pass) {
    std::vector<VectorSegment> lines = linework(w);
    benchmark::DoNotOptimize(lines.data());
    write_out(bytes);
  }
}

void ours(const Workload& w, Writer writer) {
  for (int pass = 0; pass < w.passes; ++pass) write_out(writer(linework(w)));
}

void run(benchmark::State& state, bool plan, Writer writer, bool export_run) {
  const Workload& w = workload(plan);
  if (w.model.elements.empty()) {
    state.SkipWithError("the corpus has no 2021_Floor project");
    return;
  }
  const std::string bytes = writer(linework(w));
  for (auto _ : state) export_run ? ours(w, writer) : peer(w, bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.passes * bytes.size()));
  state.counters["passes"] = w.passes;
  state.counters["segments"] = static_cast<double>(linework(w).size());
  if (export_run) {
    const double peer_s = seconds([&] { peer(w, bytes); }, 3);
    const double ours_s = seconds([&] { ours(w, writer); }, 3);
    state.counters["share_of_peer"] = ours_s / peer_s;
    state.counters["limit"] = 1.5;
  }
  std::remove(out_path().c_str());
}

Writer dxf = [](std::span<const VectorSegment> s) { return export_lines_dxf(s); };
Writer svg = [](std::span<const VectorSegment> s) { return export_lines_svg(s); };

void BM_Floor3dDxf_Peer(benchmark::State& s) { run(s, false, dxf, false); }
void BM_Floor3dDxf_Export(benchmark::State& s) { run(s, false, dxf, true); }
void BM_Floor3dSvg_Peer(benchmark::State& s) { run(s, false, svg, false); }
void BM_Floor3dSvg_Export(benchmark::State& s) { run(s, false, svg, true); }
void BM_TenThousandWallsPlanDxf_Peer(benchmark::State& s) { run(s, true, dxf, false); }
void BM_TenThousandWallsPlanDxf_Export(benchmark::State& s) { run(s, true, dxf, true); }
void BM_TenThousandWallsPlanSvg_Peer(benchmark::State& s) { run(s, true, svg, false); }
void BM_TenThousandWallsPlanSvg_Export(benchmark::State& s) { run(s, true, svg, true); }
BENCHMARK(BM_Floor3dDxf_Peer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor3dDxf_Export)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor3dSvg_Peer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor3dSvg_Export)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TenThousandWallsPlanDxf_Peer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TenThousandWallsPlanDxf_Export)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TenThousandWallsPlanSvg_Peer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TenThousandWallsPlanSvg_Export)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
