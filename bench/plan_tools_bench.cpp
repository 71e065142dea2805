// The plan tools at work on the corpus plan with the most walls (the level
// of any project holding the most straight walls), side by side in one run:
//
// - a frame of that plan with the wall tool active, its first point given
//   and its preview following the pointer (the snaps, the rubber band, the
//   length readout and the markers painted over the plan), against the
//   same plan's frame with no tool: the whole interface frame through
//   Dear ImGui and the plan line renderer at 1500 × 920 (Mesa's software
//   rasteriser under Xvfb), in turn frame by frame so that both meet the
//   same load, for at least 50 ms of work and 100 frames each. Target: the tool's median
//   frame at most 1.5 times the plain one.
// - snap and pick of one pointer move, over 10,000 moves across the plan:
//   the wall tool's snap (the walls' stored axes, then the plan's object
//   snap) and the hover pick of the elements under the pointer. Target: at
//   most 0.1 ms a move.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <tbb/parallel_for.h>

#include "bench_window.hpp"
#include "quelmar/base/units.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "src/app/plan_tools/plan_tool_frame.hpp"
#include "src/gpu/show_view3d.hpp"
#include "src/model/load_job.hpp"
#include "src/plan_view/plan_edges.hpp"
#include "src/plan_view/show_plan_view.hpp"

namespace dorvek {
namespace {

constexpr int kWidth = 1500, kHeight = 920;
constexpr std::size_t kMoves = 10000;
constexpr std::size_t kMovePasses = 5;  // passes over the moves in one iteration
constexpr double kMinWorkMs = 50;
constexpr std::size_t kMinFrames = 100;  // for a steady median on a shared machine
using quelmar::kMillimetresPerFoot;

struct Fixture {
  std::unique_ptr<Model> model;
  std::shared_ptr<const PlanEdgeCache> edges;
  std::size_t level = 0, walls = 0;
  std::string label, error;
};

// The straight walls of each level of a model.
std::vector<std::size_t> walls_per_level(const Model& m) {
  std::vector<std::size_t> out(m.levels.size(), 0);
  for (const auto& [id, e] : m.elements) {
    if (!e.wall_line) continue;
    if (const Level* level = m.level_of_element(e))
      out[static_cast<std::size_t>(level - m.levels.data())] += 1;
  }
  return out;
}

Fixture& fixture() {
  static Fixture f = [] {
    Fixture out;
    std::vector<std::filesystem::path> paths;
    for (const auto& path : quelmar::corpus::corpus_paths())
      if (path.extension() == ".rvt") paths.push_back(path);
    std::mutex best;
    tbb::parallel_for(std::size_t{0}, paths.size(), [&](std::size_t i) {
      LoadProgress progress;
      auto loaded = load_model_file(progress, paths[i], paths[i].filename().string());
      if (!loaded || !loaded->model.catalog.geometry) return;
      const std::vector<std::size_t> walls = walls_per_level(loaded->model);
      const auto most = std::max_element(walls.begin(), walls.end());
      if (most == walls.end()) return;
      const std::scoped_lock lock(best);
      // Equal counts go to the first name, whichever file loaded first.
      const std::string name = paths[i].stem().string();
      if (*most < out.walls || (*most == out.walls && out.model && name >= out.model->name)) return;
      out.walls = *most;
      out.level = static_cast<std::size_t>(most - walls.begin());
      out.model = std::make_unique<Model>(std::move(loaded->model));
    });
    if (!out.model) {
      out.error = "no corpus project with walls";
      return out;
    }
    out.edges = build_plan_edges(*out.model);
    out.label = out.model->name + ", level " + std::to_string(out.level) + ", " +
                std::to_string(out.walls) + " straight walls";
    return out;
  }();
  return f;
}

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The walls' axis ends of the level (millimetres): where a wall tool's
// first point and the pointer are put.
std::vector<std::array<double, 2>> wall_ends(const Fixture& f) {
  std::vector<std::array<double, 2>> out;
  for (const auto& [id, e] : f.model->elements) {
    if (!e.wall_line) continue;
    const Level* level = f.model->level_of_element(e);
    if (!level || level != &f.model->levels[f.level]) continue;
    out.push_back(
        {e.wall_line->start[0] * kMillimetresPerFoot, e.wall_line->start[1] * kMillimetresPerFoot});
    out.push_back(
        {e.wall_line->end[0] * kMillimetresPerFoot, e.wall_line->end[1] * kMillimetresPerFoot});
  }
  return out;
}

// One plan tab: the view state, and the wall tool when it runs.
struct PlanTab {
  PlanViewState state;
  commands::Tool tool = commands::Tool::initial(commands::ToolKind::Wall);
  commands::ToolOptions options = commands::ToolOptions::defaults();
  PlanToolSession session;
  std::set<std::int64_t> selection;
  std::string status;
  ElementIdSet hidden;
  std::size_t overlay_shapes = 0;
  explicit PlanTab(std::size_t level) : state(level) {}
};

// The plan's frame as the view area draws it; with `tool`, the wall tool's
// frame after it, its overlay painted over the plan.
void plan_frame_ui(PlanTab& tab, const Fixture& f, bool tool, std::array<float, 2> pointer) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size = ImGui::GetContentRegionAvail();
  (void)show_plan_view(tab.state, *f.model, *f.edges, tab.selection, tab.hidden);
  if (!tool) return;
  const PlanCanvasRect rect{{at.x, at.y}, {at.x + size.x, at.y + size.y}};
  PlanToolInput in;
  in.rect = rect;
  in.hovered = true;
  in.pointer = pointer;
  Model& model = *f.model;
  const PlanToolOutcome out =
      plan_tool_frame(tab.state, tab.session, in,
                      {model, tab.tool, tab.options, tab.selection, tab.status, tab.hidden});
  tab.overlay_shapes = out.overlay.shapes.size();
  ImDrawList& draw = *ImGui::GetWindowDrawList();
  draw.PushClipRect(at, {at.x + size.x, at.y + size.y}, true);
  paint_canvas_overlay(draw, out.overlay);
  draw.PopClipRect();
}

void BM_PlanFrameWithToolSideBySide(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  OffscreenFrame* frame = bench::offscreen_frame();
  if (!frame) return state.SkipWithError("no X display or OpenGL context");
  const std::vector<std::array<double, 2>> ends = wall_ends(f);
  if (ends.size() < 4) return state.SkipWithError("too few walls on the plan");
  PlanTab plain(f.level), with_tool(f.level);
  // The first frames build each tab's lines and picture target and fit the
  // view; not timed.
  const std::vector<PointerInput> settle{PointerInput{}, PointerInput{}};
  frame->draw(
      kWidth, kHeight,
      [&] {
        plan_frame_ui(plain, f, false, {0, 0});
      },
      settle);
  frame->draw(
      kWidth, kHeight,
      [&] {
        plan_frame_ui(with_tool, f, false, {0, 0});
      },
      settle);
  if (plain.state.segments.empty()) return state.SkipWithError("the plan drew no lines");
  with_tool.tool.points = {ends.front()};
  with_tool.tool.started = true;
  // The pointer goes from wall end to wall end, a few points off each, so
  // that the snaps find something and the rubber band changes every frame.
  const PlanCanvasRect rect{{0, 0}, {float(kWidth), float(kHeight)}};
  std::vector<std::array<float, 2>> pointers;
  for (std::size_t i = 1; i < ends.size() && pointers.size() < 512; ++i) {
    std::array<float, 2> p = plan_model_to_screen(with_tool.state, rect, ends[i]);
    p[0] = std::clamp(p[0] + 3.0f, 10.0f, kWidth - 10.0f);
    p[1] = std::clamp(p[1] + 2.0f, 10.0f, kHeight - 10.0f);
    pointers.push_back(p);
  }
  std::vector<double> plain_ms, tool_ms;
  double plain_total = 0, tool_total = 0;
  const auto timed = [&](const std::function<void()>& ui, std::array<float, 2> p) {
    const std::vector<PointerInput> step{PointerInput{{p[0], p[1]}, false}};
    const auto start = std::chrono::steady_clock::now();
    frame->draw(kWidth, kHeight, ui, step);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  };
  std::size_t k = 0;
  std::size_t shapes = 0;
  for (auto _ : state) {
    // At least 50 ms of each, however fast a frame is, and enough frames
    // for the median to stand.
    do {
      const std::array<float, 2> p = pointers[k++ % pointers.size()];
      plain_ms.push_back(timed([&] { plan_frame_ui(plain, f, false, p); }, p));
      tool_ms.push_back(timed([&] { plan_frame_ui(with_tool, f, true, p); }, p));
      plain_total += plain_ms.back();
      tool_total += tool_ms.back();
      shapes = std::max(shapes, with_tool.overlay_shapes);
    } while (plain_total < kMinWorkMs || tool_total < kMinWorkMs || plain_ms.size() < kMinFrames);
  }
  if (with_tool.tool.kind != commands::ToolKind::Wall || with_tool.tool.points.size() != 1)
    return state.SkipWithError("the wall tool left its first phase");
  state.counters["frames"] = static_cast<double>(plain_ms.size());
  state.counters["segments"] = static_cast<double>(plain.state.segments.size());
  state.counters["preview_shapes"] = static_cast<double>(shapes);
  state.counters["plain_ms"] = median(plain_ms);
  state.counters["tool_ms"] = median(tool_ms);
  state.counters["tool_over_plain"] = median(tool_ms) / median(plain_ms);
  state.SetLabel(f.label + ", 1500 x 920 (target: tool over plain at most 1.5)");
}
BENCHMARK(BM_PlanFrameWithToolSideBySide)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 10,000 pointer positions over the plan at the fitted view: half within a
// few points of a wall's axis (where the snaps and the pick find
// something), half anywhere over the walls' extent.
std::vector<std::array<double, 2>> pointer_moves(const Fixture& f, const PlanViewState& view) {
  const std::vector<std::array<double, 2>> ends = wall_ends(f);
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  for (const auto& p : ends)
    for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
  std::mt19937_64 random(70);
  std::uniform_real_distribution<double> unit(0, 1), off(-10 / view.scale, 10 / view.scale);
  std::vector<std::array<double, 2>> out;
  out.reserve(kMoves);
  for (std::size_t i = 0; i < kMoves; ++i) {
    if (i % 2 == 0) {
      const std::size_t w = static_cast<std::size_t>(unit(random) * double(ends.size() / 2)) * 2;
      const auto& a = ends[std::min(w, ends.size() - 2)];
      const auto& b = ends[std::min(w, ends.size() - 2) + 1];
      const double t = unit(random);
      out.push_back(
          {a[0] + t * (b[0] - a[0]) + off(random), a[1] + t * (b[1] - a[1]) + off(random)});
    } else {
      out.push_back(
          {lo[0] + unit(random) * (hi[0] - lo[0]), lo[1] + unit(random) * (hi[1] - lo[1])});
    }
  }
  return out;
}

void BM_PlanToolSnapAndPick(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  OffscreenFrame* frame = bench::offscreen_frame();
  if (!frame) return state.SkipWithError("no X display or OpenGL context");
  // The plan's lines and hit grid as its tab builds them.
  PlanTab tab(f.level);
  frame->draw(kWidth, kHeight,
              [&] {
                plan_frame_ui(tab, f, false, {0, 0});
              },
              {PointerInput{}, PointerInput{}});
  if (!tab.state.hit_grid) return state.SkipWithError("the plan built no hit grid");
  const PlanViewState& view = tab.state;
  const std::vector<std::array<double, 2>> moves = pointer_moves(f, view);
  const std::optional<std::array<double, 2>> first = moves.front();
  const double pick_radius = kPlanPickRadiusPoints / view.scale;
  std::size_t snapped = 0, picked = 0;
  for (auto _ : state) {
    // The 10,000 moves several times over: one pass alone is shorter than
    // a workload that a shared machine's noise leaves readable.
    for (std::size_t pass = 0; pass < kMovePasses; ++pass) {
      snapped = picked = 0;
      for (const auto& p : moves) {
        SnapResult s = snap_to_wall_axes(*f.model, view, p, first, tab.hidden);
        if (s.kind == PlanSnapKind::None) s = plan_object_snap(view, p, first, false, tab.hidden);
        const std::vector<std::int64_t> near =
            view.hit_grid->items_near(view.segments, p[0], p[1], pick_radius, tab.hidden);
        snapped += s.kind != PlanSnapKind::None;
        picked += !near.empty();
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(near.data());
      }
    }
  }
  const std::size_t per_iteration = kMovePasses * moves.size();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * per_iteration));
  state.counters["s_per_move"] = benchmark::Counter(
      static_cast<double>(state.iterations() * per_iteration),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
  state.counters["snapped_pct"] = 100.0 * double(snapped) / double(moves.size());
  state.counters["picked_pct"] = 100.0 * double(picked) / double(moves.size());
  state.counters["limit_s_per_move"] = 100e-6;
  state.SetLabel(f.label + ", 10,000 moves 5 times (target: at most 0.1 ms a move)");
}
BENCHMARK(BM_PlanToolSnapAndPick)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace dorvek
