// The plan view on the corpus's largest project geometry: plan edges
// derived on 1 and 8 threads (the target is at least 5× faster on 8), beside
// the speed-up the machine gives perfectly divided work of the same length,
// once arithmetic and once the edges' own work in pieces that share nothing
// (the limits any derivation could reach here), a pick
// and a snap query on the busiest floor plan (the target is under 0.1 ms
// each), and a frame of that plan at 1500 × 920 (the target is within 1.5×
// of the minimal peer beside it: the same lines as GL_LINES with a flat
// shader, one pixel wide, into the same size of picture; once every line as
// built, once only the distinct lines ours draws, and frame by frame in turn
// with ours). And the read of
// the doors' and windows' family lines of the project with the most of
// them: the pause the load job takes off the first plan tab. And the floor
// plan of a large project (the grown project DORVEK_GROWN_RICH_PROJECT
// names, as model_open_bench makes it; skipped without one): the whole
// rebuild of its line set and each of its steps, with the heap each holds
// at its peak and keeps afterwards.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include "bench_threads.hpp"
#include "heap_counter.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/corpus_graphics_model.hpp"
#include "src/gpu/distinct_plan_lines.hpp"
#include "src/gpu/headless_gl.hpp"
#include "src/model/edits/edit_predicates.hpp"
#include "src/model/load_job.hpp"
#include "src/plan_view/plan_edges.hpp"
#include "src/plan_view/plan_line_picture.hpp"
#include "src/plan_view/plan_linework.hpp"
#include "src/plan_view/plan_screen.hpp"
#include "src/plan_view/plan_snap.hpp"
#include "src/plan_view/plan_symbol_lines.hpp"
#include "src/plan_view/plan_view_fit.hpp"
#include "src/view3d/mesh_edges.hpp"

namespace dorvek {
namespace {

constexpr std::array<float, 2> kCanvas{1500, 920};

// Of every project file of the corpus that opens into a model: the one
// whose meshes hold the most triangles (for the edges) and the one with
// the busiest floor plan (for the queries and the frame). With today's
// extraction the largest file is not the one with the most geometry.
struct Project {
  std::string name;
  std::shared_ptr<Model> model;
  std::shared_ptr<const PlanEdgeCache> edges;
  std::size_t triangles = 0, busiest_level = 0, busiest_lines = 0, openings = 0;
};

struct Projects {
  Project most_triangles, busiest_plan, most_openings;
  // Every project's meshes in one list: what one large model's many meshes
  // look like to the pool.
  std::vector<quelmar::GeometryMesh> every_mesh;
};

const Projects& projects() {
  static const Projects p = [] {
    std::vector<std::filesystem::path> paths;
    for (const auto& path : quelmar::corpus::corpus_paths())
      if (path.extension() == ".rvt") paths.push_back(path);
    std::vector<Project> all(paths.size());
    tbb::parallel_for(std::size_t{0}, paths.size(), [&](std::size_t i) {
      LoadProgress progress;
      auto loaded = load_model_file(progress, paths[i], paths[i].filename().string());
      if (!loaded || !loaded->model.catalog.geometry) return;
      Project& r = all[i];
      r.name = paths[i].filename().string();
      r.model = std::make_shared<Model>(std::move(loaded->model));
      r.edges = build_plan_edges(*r.model);
      for (const auto& m : r.model->catalog.geometry->meshes) r.triangles += m.triangle_count();
      for (const auto& [id, e] : r.model->elements) r.openings += is_door_or_window(e) ? 1 : 0;
      for (std::size_t l = 0; l < r.model->levels.size(); ++l) {
        const std::size_t n =
            collect_floor_plan_elements(*r.model, *r.edges, r.model->levels[l].elevation, {})
                .size();
        if (n > r.busiest_lines) r.busiest_level = l, r.busiest_lines = n;
      }
    });
    Projects out;
    for (const Project& r : all) {
      if (!r.model) continue;
      const auto& meshes = r.model->catalog.geometry->meshes;
      out.every_mesh.insert(out.every_mesh.end(), meshes.begin(), meshes.end());
      if (r.triangles > out.most_triangles.triangles) out.most_triangles = r;
      if (r.busiest_lines > out.busiest_plan.busiest_lines) out.busiest_plan = r;
      if (r.openings > out.most_openings.openings) out.most_openings = r;
    }
    return out;
  }();
  return p;
}

void BM_PlanEdges(benchmark::State& st) {
  const Project& p = projects().most_triangles;
  if (!p.model) return st.SkipWithError("no corpus project");
  const auto& meshes = p.model->catalog.geometry->meshes;
  tbb::task_arena arena(static_cast<int>(st.range(0)));
  std::size_t bytes = 0;
  for (const auto& m : meshes) bytes += m.positions.size() * 4 + m.indices.size() * 4;
  const double cpu_before = bench_threads::process_cpu_seconds();
  const auto wall_before = std::chrono::steady_clock::now();
  for (auto _ : st) arena.execute([&] { benchmark::DoNotOptimize(build_plan_edges(meshes)); });
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_before;
  // How many cores the run had: on a loaded machine fewer than its threads.
  st.counters["cores"] = (bench_threads::process_cpu_seconds() - cpu_before) / wall.count();
  st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(bytes));
  st.SetLabel(p.name + ", " + std::to_string(meshes.size()) + " meshes, " +
              std::to_string(p.triangles) + " triangles (target: 8 threads at least 5x faster)");
}
BENCHMARK(BM_PlanEdges)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The limit beside the edges: work as long on one thread as the largest
// project's edges, cut into 64 equal pieces that share nothing, on the same
// pool. Its speed-up at 8 threads is what this machine gives work of that
// size at all (the pool's hand-offs, the cores' clocks with eight of them
// busy, the neighbours' load); no derivation of the edges can beat it.
std::uint64_t ceiling_steps() {
  static const std::uint64_t steps = [] {
    const auto& meshes = projects().most_triangles.model->catalog.geometry->meshes;
    const auto fastest = [](auto work) { return bench_threads::fastest_seconds(30, work); };
    tbb::task_arena one(1);
    double edges = 0, per_step = 0;
    one.execute([&] {
      edges = fastest([&] { benchmark::DoNotOptimize(build_plan_edges(meshes)); });
      per_step =
          fastest([] { benchmark::DoNotOptimize(bench_threads::ceiling_piece(100000)); }) / 100000;
    });
    return static_cast<std::uint64_t>(edges / per_step);
  }();
  return steps;
}

void BM_PlanEdgesCeiling(benchmark::State& st) {
  if (!projects().most_triangles.model) return st.SkipWithError("no corpus project");
  const std::uint64_t piece = ceiling_steps() / 64;
  tbb::task_arena arena(static_cast<int>(st.range(0)));
  for (auto _ : st)
    arena.execute([&] {
      tbb::parallel_for(
          0, 64, [&](int) { benchmark::DoNotOptimize(bench_threads::ceiling_piece(piece)); });
    });
  st.SetLabel("perfectly divided work as long as the largest project's edges on one thread");
}
BENCHMARK(BM_PlanEdgesCeiling)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Triangles [first, end) of `mesh` as a mesh of their own: the vertices
// they span, with the outlines and material runs within them.
quelmar::GeometryMesh piece_of(const quelmar::GeometryMesh& mesh, std::size_t first,
                               std::size_t end) {
  const std::uint32_t vertices = mesh.vertex_count();
  std::uint32_t low = vertices, high = 0;
  for (std::size_t i = 3 * first; i < 3 * end; ++i)
    if (mesh.indices[i] < vertices)
      low = std::min(low, mesh.indices[i]), high = std::max(high, mesh.indices[i] + 1);
  quelmar::GeometryMesh out;
  if (low >= high) return out;
  const auto slice = [&](const std::vector<float>& v) {
    if (v.size() < std::size_t{high} * 3) return std::vector<float>{};
    return std::vector<float>(v.begin() + std::ptrdiff_t{low} * 3,
                              v.begin() + std::ptrdiff_t{high} * 3);
  };
  out.positions = slice(mesh.positions);
  out.normals = slice(mesh.normals);
  for (std::size_t t = first; t < end; ++t) {
    const std::uint32_t* i = mesh.indices.data() + 3 * t;
    if (i[0] < vertices && i[1] < vertices && i[2] < vertices)
      for (int k = 0; k < 3; ++k) out.indices.push_back(i[k] - low);
  }
  for (std::size_t r = 0; r < mesh.material_runs.size(); ++r) {
    const quelmar::MaterialRun& run = mesh.material_runs[r];
    const bool next_starts_by_low =
        r + 1 < mesh.material_runs.size() && mesh.material_runs[r + 1].first_vertex <= low;
    if (run.first_vertex < high && !next_starts_by_low)
      out.material_runs.push_back(
          {run.first_vertex > low ? run.first_vertex - low : 0, run.material_id});
  }
  for (const auto& face : mesh.analytic_faces) {
    if (face.vertex_end <= low || face.vertex_start >= high) continue;
    quelmar::AnalyticFace f;
    f.vertex_start = std::max(face.vertex_start, low) - low;
    f.vertex_end = std::min(face.vertex_end, high) - low;
    for (const auto& [a, b] : face.boundary_edges)
      if (a >= low && b < high) f.boundary_edges.emplace_back(a - low, b - low);
    out.analytic_faces.push_back(std::move(f));
  }
  return out;
}

// A second limit, of real work: the largest project's largest mesh cut
// into 64 pieces of as many triangles, and of those the piece whose own
// derivation takes the middle time, in as many copies as take as long as all
// 64 pieces, each copy derived in one pass on its own: about as long on one
// thread as the mesh in one pass.
// That is work of the edges' own kind and length, in equal pieces that
// share nothing, so the pool balances it perfectly; unlike the arithmetic
// above it reads memory, and so feels a busy neighbour on the same cores as
// the edges do.
void BM_PlanEdgesPiecesCeiling(benchmark::State& st) {
  if (!projects().most_triangles.model) return st.SkipWithError("no corpus project");
  static const std::vector<quelmar::GeometryMesh> pieces = [] {
    const auto& meshes = projects().most_triangles.model->catalog.geometry->meshes;
    const auto largest = std::max_element(
        meshes.begin(), meshes.end(),
        [](const auto& a, const auto& b) { return a.triangle_count() < b.triangle_count(); });
    std::vector<std::pair<double, quelmar::GeometryMesh>> timed;
    const std::size_t triangles = largest->triangle_count();
    tbb::task_arena one(1);
    for (std::size_t k = 0; k < 64; ++k) {
      quelmar::GeometryMesh piece =
          piece_of(*largest, triangles * k / 64, triangles * (k + 1) / 64);
      double seconds = 0;
      one.execute([&] {
        seconds = bench_threads::fastest_seconds(
            200, [&] { benchmark::DoNotOptimize(derive_mesh_edges(piece, 1)); });
      });
      timed.emplace_back(seconds, std::move(piece));
    }
    // The middle time, not the mean: the faceted part's piece takes a
    // score of times the others'. The copies add up to the time of all the
    // pieces, measured together, so that a burst of the machine's load
    // while they are timed changes both alike.
    double all = 0;
    for (const auto& [seconds, piece] : timed) all += seconds;
    std::nth_element(timed.begin(), timed.begin() + 32, timed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto& [seconds, piece] = timed[32];
    const auto copies = static_cast<std::size_t>(std::max(1.0, std::round(all / seconds)));
    return std::vector<quelmar::GeometryMesh>(copies, piece);
  }();
  tbb::task_arena arena(static_cast<int>(st.range(0)));
  for (auto _ : st)
    arena.execute([&] {
      tbb::parallel_for(
          std::size_t{0}, pieces.size(),
          [&](std::size_t k) { benchmark::DoNotOptimize(derive_mesh_edges(pieces[k], 1)); },
          tbb::simple_partitioner());
    });
  st.SetLabel(std::to_string(pieces.size()) +
              " copies of a middling 64th of the largest mesh, each derived in one pass");
}
BENCHMARK(BM_PlanEdgesPiecesCeiling)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlanEdgesEveryProject(benchmark::State& st) {
  const auto& meshes = projects().every_mesh;
  if (meshes.empty()) return st.SkipWithError("no corpus project");
  tbb::task_arena arena(static_cast<int>(st.range(0)));
  for (auto _ : st) arena.execute([&] { benchmark::DoNotOptimize(build_plan_edges(meshes)); });
  st.SetLabel(std::to_string(meshes.size()) + " meshes of every project");
}
BENCHMARK(BM_PlanEdgesEveryProject)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlanSymbolLines(benchmark::State& st) {
  const Project& p = projects().most_openings;
  if (!p.model) return st.SkipWithError("no corpus project with doors or windows");
  std::size_t lines = 0;
  for (auto _ : st) {
    auto read = read_plan_symbol_lines(*p.model);
    if (!read) return st.SkipWithError(read.error().c_str());
    lines = 0;
    for (const auto& [id, element] : read->elements) lines += element.lines.size();
  }
  st.SetLabel(p.name + ", " + std::to_string(p.openings) + " doors and windows, " +
              std::to_string(lines) + " lines (on the load job's thread)");
}
BENCHMARK(BM_PlanSymbolLines)->Unit(benchmark::kMillisecond);

struct PlanFixture {
  std::unique_ptr<PlanViewState> state;
  std::string label;
};

PlanFixture* plan_fixture() {
  static std::unique_ptr<PlanFixture> f = []() -> std::unique_ptr<PlanFixture> {
    const Project& p = projects().busiest_plan;
    if (!p.model) return nullptr;
    auto out = std::make_unique<PlanFixture>();
    out->state = std::make_unique<PlanViewState>(p.busiest_level);
    out->state->canvas_size = kCanvas;
    refresh_plan_line_set(*out->state, *p.model, *p.edges, {}, {});
    fit_plan_level_drawing(*out->state, *p.model, kCanvas);
    out->label = p.name + ", level " + std::to_string(p.busiest_level) + ", " +
                 std::to_string(p.busiest_lines) + " lines";
    return out;
  }();
  return f.get();
}

// Query points: the midpoints of the plan's lines, nudged off them.
std::vector<std::array<double, 2>> query_points(const PlanViewState& s) {
  std::vector<std::array<double, 2>> out;
  const std::size_t step = std::max<std::size_t>(1, s.segments.size() / 997);
  for (std::size_t i = 0; i < s.segments.size(); i += step) {
    const PlanSegment& g = s.segments[i];
    out.push_back({(g.a[0] + g.b[0]) / 2 + 3, (g.a[1] + g.b[1]) / 2 - 2});
  }
  if (out.empty()) out.push_back({0, 0});
  return out;
}

void BM_PlanPick(benchmark::State& st) {
  PlanFixture* f = plan_fixture();
  if (!f) return st.SkipWithError("no corpus project");
  const PlanViewState& s = *f->state;
  const auto points = query_points(s);
  const double r = kPlanPickRadiusPoints / s.scale;
  std::size_t k = 0;
  for (auto _ : st) {
    const auto& p = points[k++ % points.size()];
    benchmark::DoNotOptimize(s.hit_grid->items_near(s.segments, p[0], p[1], r, {}));
  }
  st.SetLabel(f->label + " (target: under 0.1 ms)");
}
BENCHMARK(BM_PlanPick)->Unit(benchmark::kMicrosecond);

void BM_PlanSnap(benchmark::State& st) {
  PlanFixture* f = plan_fixture();
  if (!f) return st.SkipWithError("no corpus project");
  const PlanViewState& s = *f->state;
  const auto points = query_points(s);
  std::size_t k = 0;
  for (auto _ : st) {
    const auto& p = points[k++ % points.size()];
    benchmark::DoNotOptimize(plan_object_snap(s, p, std::array<double, 2>{0, 0}, false, {}));
  }
  st.SetLabel(f->label + " (target: under 0.1 ms)");
}
BENCHMARK(BM_PlanSnap)->Unit(benchmark::kMicrosecond);

struct GlFixture {
  std::unique_ptr<HeadlessGlContext> context;
  std::unique_ptr<PlanLineRenderer> renderer;
  std::vector<LineIn> lines;
  std::array<double, 2> origin{};
};

GlFixture* gl_fixture() {
  static std::unique_ptr<GlFixture> f = []() -> std::unique_ptr<GlFixture> {
    PlanFixture* p = plan_fixture();
    if (!p) return nullptr;
    auto out = std::make_unique<GlFixture>();
    std::string error;
    out->context = HeadlessGlContext::create(error);
    if (!out->context) return nullptr;
    out->renderer = create_gl_plan_line_renderer({}, error);
    if (!out->renderer) return nullptr;
    const Model& model = *projects().busiest_plan.model;
    out->origin = plan_line_origin(model);
    out->lines = build_plan_line_records(*p->state, model, out->origin);
    out->renderer->upload(out->origin[0], out->origin[1], out->lines,
                          std::uint32_t(p->state->flag_slots.size()));
    return out;
  }();
  return f.get();
}

// Arg 1: one element in fifty hidden and another in fifty selected, the
// flags a frame reads for every line.
void BM_PlanFrameOurs(benchmark::State& st) {
  GlFixture* g = gl_fixture();
  if (!g) return st.SkipWithError("no corpus project or no OpenGL 4.5");
  const PlanViewState& s = *plan_fixture()->state;
  const bool flagged = st.range(0) != 0;
  if (flagged) {
    const FlagTextureSize size = g->renderer->stats().flag_size;
    std::vector<std::uint8_t> flags(std::size_t{size.width} * size.height, 0);
    for (std::size_t slot = 1; slot < flags.size(); slot += 50) flags[slot] = 2;
    for (std::size_t slot = 2; slot < flags.size(); slot += 50) flags[slot] = 1;
    g->renderer->write_flags(flags);
  }
  PlanLineView view{s.center_mm[0], s.center_mm[1], s.scale, 1.0f};
  // The first frame makes the picture target (slow on a software rasteriser).
  g->renderer->render(std::uint32_t(kCanvas[0]), std::uint32_t(kCanvas[1]), view);
  glFinish();
  int step = 0;
  for (auto _ : st) {
    view.center_x =
        s.center_mm[0] + 0.5 * (++step % 2);  // a new view every frame: no cached picture
    g->renderer->render(std::uint32_t(kCanvas[0]), std::uint32_t(kCanvas[1]), view);
    glFinish();
  }
  if (flagged) g->renderer->write_flags({});
  st.counters["lines"] = double(g->lines.size());
  st.counters["lines_drawn"] = double(g->renderer->stats().uploaded_bytes / 32);
  st.counters["frames_drawn"] = double(g->renderer->stats().frames_drawn);
  st.SetLabel(plan_fixture()->label + (flagged ? ", one element in 50 hidden, one selected" : ""));
}
BENCHMARK(BM_PlanFrameOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The peer: the same lines as GL_LINES, one draw, a flat shader, one pixel
// wide, into a picture of the same size.
class MinimalPeer {
 public:
  MinimalPeer(const std::vector<LineIn>& lines, std::array<double, 2> origin) : origin_(origin) {
    const char* vs = R"(#version 450 core
layout(location = 0) in vec2 pos;
uniform vec2 centre;
uniform vec2 scale;
void main() { gl_Position = vec4((pos - centre) * scale, 0.0, 1.0); })";
    const char* fs = R"(#version 450 core
out vec4 frag;
void main() { frag = vec4(0.0, 0.0, 0.0, 1.0); })";
    const auto shader = [](GLenum type, const char* src) {
      const GLuint sh = glCreateShader(type);
      glShaderSource(sh, 1, &src, nullptr);
      glCompileShader(sh);
      return sh;
    };
    prog_ = glCreateProgram();
    glAttachShader(prog_, shader(GL_VERTEX_SHADER, vs));
    glAttachShader(prog_, shader(GL_FRAGMENT_SHADER, fs));
    glLinkProgram(prog_);
    std::vector<float> points;
    points.reserve(lines.size() * 4);
    for (const LineIn& l : lines) points.insert(points.end(), {l.a[0], l.a[1], l.b[0], l.b[1]});
    vertices_ = GLsizei(points.size() / 2);
    glCreateVertexArrays(1, &vao_);
    glCreateBuffers(1, &vbo_);
    glNamedBufferStorage(vbo_, GLsizeiptr(points.size() * 4), points.data(), 0);
    glEnableVertexArrayAttrib(vao_, 0);
    glVertexArrayAttribFormat(vao_, 0, 2, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vao_, 0, 0);
    glVertexArrayVertexBuffer(vao_, 0, vbo_, 0, 8);
    glCreateTextures(GL_TEXTURE_2D, 1, &colour_);
    glTextureStorage2D(colour_, 1, GL_RGBA8, GLsizei(kCanvas[0]), GLsizei(kCanvas[1]));
    glCreateFramebuffers(1, &fbo_);
    glNamedFramebufferTexture(fbo_, GL_COLOR_ATTACHMENT0, colour_, 0);
    centre_ = glGetUniformLocation(prog_, "centre");
    scale_ = glGetUniformLocation(prog_, "scale");
    // As for ours, the first use of the target is not timed.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
  }
  ~MinimalPeer() {
    glDeleteFramebuffers(1, &fbo_);
    glDeleteTextures(1, &colour_);
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteProgram(prog_);
  }
  MinimalPeer(const MinimalPeer&) = delete;
  MinimalPeer& operator=(const MinimalPeer&) = delete;

  void frame(const PlanLineView& view) const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, GLsizei(kCanvas[0]), GLsizei(kCanvas[1]));
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(prog_);
    glBindVertexArray(vao_);
    glUniform2f(centre_, float(view.center_x - origin_[0]), float(view.center_y - origin_[1]));
    glUniform2f(scale_, float(2 * view.scale / kCanvas[0]), float(2 * view.scale / kCanvas[1]));
    glDrawArrays(GL_LINES, 0, vertices_);
    glFinish();
  }

 private:
  std::array<double, 2> origin_;
  GLuint prog_ = 0, vao_ = 0, vbo_ = 0, fbo_ = 0, colour_ = 0;
  GLint centre_ = -1, scale_ = -1;
  GLsizei vertices_ = 0;
};

// Arg 0: every line as built; arg 1: only the distinct lines, which is what
// ours draws (a line that repeats another exactly is kept once at upload).
void BM_PlanFrameMinimalPeer(benchmark::State& st) {
  GlFixture* g = gl_fixture();
  if (!g) return st.SkipWithError("no corpus project or no OpenGL 4.5");
  const std::vector<LineIn> lines = st.range(0) ? distinct_plan_lines(g->lines) : g->lines;
  const PlanViewState& s = *plan_fixture()->state;
  const MinimalPeer peer(lines, g->origin);
  PlanLineView view{s.center_mm[0], s.center_mm[1], s.scale, 1.0f};
  int step = 0;
  for (auto _ : st) {
    view.center_x = s.center_mm[0] + 0.5 * (++step % 2);
    peer.frame(view);
  }
  st.counters["lines"] = double(lines.size());
}
BENCHMARK(BM_PlanFrameMinimalPeer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Ours and the peer drawing the distinct lines in turn, frame by frame, so
// that both meet the same load on the machine (a software rasteriser's
// frame moves with it by a factor of two between runs): each side's median
// frame, and ours over the peer's (the target is at most 1.5).
void BM_PlanFrameSideBySide(benchmark::State& st) {
  GlFixture* g = gl_fixture();
  if (!g) return st.SkipWithError("no corpus project or no OpenGL 4.5");
  const PlanViewState& s = *plan_fixture()->state;
  const MinimalPeer peer(distinct_plan_lines(g->lines), g->origin);
  PlanLineView view{s.center_mm[0], s.center_mm[1], s.scale, 1.0f};
  g->renderer->render(std::uint32_t(kCanvas[0]), std::uint32_t(kCanvas[1]), view);
  glFinish();
  std::vector<double> ours, theirs;
  int step = 0;
  const auto timed = [](auto draw) {
    const auto start = std::chrono::steady_clock::now();
    draw();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  };
  for (auto _ : st) {
    view.center_x = s.center_mm[0] + 0.5 * (++step % 2);  // a new view every frame
    ours.push_back(timed([&] {
      g->renderer->render(std::uint32_t(kCanvas[0]), std::uint32_t(kCanvas[1]), view);
      glFinish();
    }));
    theirs.push_back(timed([&] { peer.frame(view); }));
  }
  const auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  if (ours.empty() || theirs.empty()) return;
  st.counters["ours_ms"] = median(ours);
  st.counters["peer_ms"] = median(theirs);
  st.counters["ours_over_peer"] = median(ours) / median(theirs);
  st.SetLabel(plan_fixture()->label + " (target: ours over peer at most 1.5)");
}
BENCHMARK(BM_PlanFrameSideBySide)->Unit(benchmark::kMillisecond);

// The grown project's floor plan: the model opened as the editor opens it,
// its plan edges and family lines made once, and its "Level 1" (else its
// first level), the plan the editor shows first.
struct GrownPlan {
  std::shared_ptr<Model> model;
  std::shared_ptr<const PlanEdgeCache> edges;
  std::shared_ptr<const PlanSymbolLines> symbols;
  std::uint64_t level = 0;
  std::string label;
};

const GrownPlan* grown_plan() {
  static const std::unique_ptr<GrownPlan> g = []() -> std::unique_ptr<GrownPlan> {
    const char* named = std::getenv("DORVEK_GROWN_RICH_PROJECT");
    if (!named || !*named || !std::filesystem::exists(named)) return nullptr;
    const std::filesystem::path path = named;
    LoadProgress progress;
    auto loaded = load_model_file(progress, path, path.filename().string());
    if (!loaded) {
      std::fprintf(stderr, "%s did not open: %s\n", named, loaded.error().c_str());
      return nullptr;
    }
    auto out = std::make_unique<GrownPlan>();
    out->model = std::make_shared<Model>(std::move(loaded->model));
    out->edges = plan_edges_of(*out->model);
    auto symbols = read_plan_symbol_lines(*out->model);
    out->symbols =
        std::make_shared<const PlanSymbolLines>(symbols ? std::move(*symbols) : PlanSymbolLines{});
    const auto& levels = out->model->levels;
    for (std::size_t l = 0; l < levels.size(); ++l)
      if (levels[l].name == "Level 1") out->level = l;
    out->label = path.filename().string() + ", " + std::to_string(out->model->elements.size()) +
                 " elements, level " + std::to_string(out->level);
    return out;
  }();
  return g.get();
}

// A renderer that takes the records and keeps none of them: what the plan
// itself holds, without a GPU driver's copies.
class DiscardingRenderer final : public PlanLineRenderer {
 public:
  void upload(double, double, std::span<const LineIn> lines, std::uint32_t slots) override {
    stats_.uploaded_bytes = lines.size() * 32;
    stats_.flag_size = flag_texture_size(std::uint64_t{slots} + 1, 4096);
  }
  void write_flags(std::span<const std::uint8_t>) override {}
  void drop_cached_frame() override {}
  PictureStatus render(std::uint32_t, std::uint32_t, const PlanLineView&) override {
    return PictureStatus::NoPicture;
  }
  bool read_picture(std::vector<unsigned char>&, std::uint32_t&, std::uint32_t&) override {
    return false;
  }
  std::uint64_t picture_handle() const override { return 0; }
  const Stats& stats() const override { return stats_; }

 private:
  Stats stats_;
};

PlanViewState grown_plan_state(const GrownPlan& g) {
  PlanViewState state(g.level);
  state.canvas_size = kCanvas;
  state.symbol_lines = g.symbols;
  return state;
}

constexpr double kMB = 1e6;

// The whole rebuild of the line set, as a new model revision asks it of a
// shown plan: linework, hit grid, records and their upload. "peak_MB" is
// the most heap it held at once, "kept_MB" what it keeps, both counted
// once after the timed runs.
void BM_GrownPlanLineSet(benchmark::State& st) {
  const GrownPlan* g = grown_plan();
  if (!g) return st.SkipWithError("DORVEK_GROWN_RICH_PROJECT names no project that opens");
  const PlanRendererFactory factory = [] { return std::make_unique<DiscardingRenderer>(); };
  for (auto _ : st) {
    st.PauseTiming();
    auto state = std::make_unique<PlanViewState>(grown_plan_state(*g));
    st.ResumeTiming();
    refresh_plan_line_set(*state, *g->model, *g->edges, {}, factory);
    st.PauseTiming();
    st.counters["lines"] = static_cast<double>(state->segment_count);
    state.reset();
    st.ResumeTiming();
  }
  std::int64_t kept = 0;
  std::unique_ptr<PlanViewState> state;
  const std::uint64_t peak = bench_heap::peak_during([&] {
    const std::int64_t before = bench_heap::live_bytes();
    state = std::make_unique<PlanViewState>(grown_plan_state(*g));
    refresh_plan_line_set(*state, *g->model, *g->edges, {}, factory);
    kept = bench_heap::live_bytes() - before;
  });
  st.counters["peak_MB"] = static_cast<double>(peak) / kMB;
  st.counters["kept_MB"] = static_cast<double>(kept) / kMB;
  bench_heap::peak_during([&] { state.reset(); });
  st.SetLabel(g->label);
}
BENCHMARK(BM_GrownPlanLineSet)->Unit(benchmark::kMillisecond)->UseRealTime();

// The repeats dropped from the grown plan's line records, as the plan's GPU
// upload drops them before it copies the lines (on the window's thread),
// at range(0) threads.
void BM_GrownPlanDistinctLines(benchmark::State& st) {
  const GrownPlan* g = grown_plan();
  if (!g) return st.SkipWithError("DORVEK_GROWN_RICH_PROJECT names no project that opens");
  static const std::vector<LineIn> records = [&] {
    PlanViewState s = grown_plan_state(*g);
    refresh_plan_line_set(s, *g->model, *g->edges, {}, {});
    return build_plan_line_records(s, *g->model, plan_line_origin(*g->model));
  }();
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                              static_cast<std::size_t>(st.range(0)));
  std::size_t kept = 0;
  for (auto _ : st) kept = distinct_plan_line_positions(records).size();
  st.counters["lines"] = static_cast<double>(records.size());
  st.counters["kept"] = static_cast<double>(kept);
  st.SetLabel(g->label);
}
BENCHMARK(BM_GrownPlanDistinctLines)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The steps of that rebuild one by one, each from the result of the ones
// before (made once, outside the timing): 0 the linework (the floor plan's
// and the family lines'), 1 the hit grid, 2 the line records with the flag
// slots. "peak_MB" and "kept_MB" as above, of the step alone; kept by the
// linework the lines, by the grid the grid, by the records the slots.
void BM_GrownPlanLineSetStep(benchmark::State& st) {
  const GrownPlan* g = grown_plan();
  if (!g) return st.SkipWithError("DORVEK_GROWN_RICH_PROJECT names no project that opens");
  static PlanViewState built = [&] {
    PlanViewState s = grown_plan_state(*g);
    refresh_plan_line_set(s, *g->model, *g->edges, {}, {});
    return s;
  }();
  const double elevation = plan_level_elevation_ft(*g->model, g->level);
  const std::array<double, 2> origin = plan_line_origin(*g->model);
  const auto linework = [&] {
    auto lines = collect_floor_plan_elements(*g->model, *g->edges, elevation, {});
    const auto symbols =
        symbol_band_linework(*g->symbols, *g->model, floor_plan_band(elevation), {});
    lines.insert(lines.end(), symbols.begin(), symbols.end());
    return lines;
  };
  const std::int64_t which = st.range(0);
  for (auto _ : st) {
    switch (which) {
      case 0: {
        auto lines = linework();
        benchmark::DoNotOptimize(lines.data());
        st.PauseTiming();
        lines = {};
        st.ResumeTiming();
        break;
      }
      case 1: {
        auto grid = PlanHitGrid::build(built.segments);
        benchmark::DoNotOptimize(grid);
        st.PauseTiming();
        st.counters["cells"] = static_cast<double>(grid.cell_count());
        grid = {};
        st.ResumeTiming();
        break;
      }
      default: {
        st.PauseTiming();
        PlanViewState s = grown_plan_state(*g);
        s.segments = built.segments;
        st.ResumeTiming();
        auto records = build_plan_line_records(s, *g->model, origin);
        benchmark::DoNotOptimize(records.data());
        st.PauseTiming();
        records = {};
        s = grown_plan_state(*g);
        st.ResumeTiming();
      }
    }
  }
  // The peak and the kept heap of the step, counted once.
  std::int64_t kept = 0;
  std::optional<std::vector<PlanSegment>> lines;
  std::optional<PlanHitGrid> grid;
  PlanViewState s = grown_plan_state(*g);
  if (which == 2) {
    bench_heap::Uncounted off;
    s.segments = built.segments;
  }
  const std::uint64_t peak = bench_heap::peak_during([&] {
    const std::int64_t before = bench_heap::live_bytes();
    if (which == 0) lines = linework();
    if (which == 1) grid = PlanHitGrid::build(built.segments);
    if (which == 2) benchmark::DoNotOptimize(build_plan_line_records(s, *g->model, origin));
    kept = bench_heap::live_bytes() - before;
  });
  bench_heap::peak_during([&] {
    lines.reset();
    grid.reset();
  });
  st.counters["peak_MB"] = static_cast<double>(peak) / kMB;
  st.counters["kept_MB"] = static_cast<double>(kept) / kMB;
  static constexpr std::array<const char*, 3> kSteps{"linework", "hit grid", "line records"};
  st.SetLabel(std::string(kSteps[static_cast<std::size_t>(which)]) + ", " + g->label + ", " +
              std::to_string(built.segment_count) + " lines");
}
BENCHMARK(BM_GrownPlanLineSetStep)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace dorvek
