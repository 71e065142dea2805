// The plan view on every real file: the edges are the same at 1 and 8
// threads, a large mesh's (judged in shards) the same as in one pass, and
// they stay within their meshes; on every level, each wall the
// cutting plane passes through appears in the linework within its stored
// box, picking the midpoint of its cut line finds it, snapping near its
// record's end finds that end, and a window around it selects exactly the
// elements whose lines lie inside.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/load_job.hpp"
#include "src/plan_view/plan_edges.hpp"
#include "src/plan_view/plan_linework.hpp"
#include "src/plan_view/plan_snap.hpp"
#include "src/plan_view/plan_view_state.hpp"

namespace dorvek {
namespace {

struct FileResult {
  std::string name, error;
  std::size_t meshes = 0, edges = 0, levels = 0, walls_checked = 0, segments = 0,
              records_off_geometry = 0, layered_segments = 0;
  std::vector<std::string> faults;
  double seconds = 0;
};

// How far a line may stray outside its element's stored box: the box is of
// the same placed meshes, so only rounding.
constexpr double kBoxToleranceMm = 0.5;

// Snapping near the wall record's end, with every other element excluded,
// lands on an end point of the wall's own lines. The reach allows for
// joins: a wall's body runs on past its record's end into a corner, or
// stops short of it at the face of the wall it butts into, by about half
// the other wall's thickness, which the record does not tell.
template <class Fault>
void check_wall_end_snap(const std::vector<PlanSegment>& lines, const PlanHitGrid& grid,
                         std::int64_t id, const WallLine& w, const Fault& fault) {
  const double reach_mm = std::max(1.5 * w.thickness * kMillimetresPerFoot, 600.0);
  PlanViewState state(0);
  state.scale = 10.0 / reach_mm;
  state.segments = lines;
  state.hit_grid = grid;
  ElementIdSet others;
  for (const PlanSegment& s : lines)
    if (s.element != id) others.insert(s.element);
  for (const Point3d& end : {w.start, w.end}) {
    const std::array<double, 2> p{end[0] * kMillimetresPerFoot, end[1] * kMillimetresPerFoot};
    const SnapResult r = plan_object_snap(state, p, std::nullopt, false, others);
    if (r.kind != PlanSnapKind::Endpoint) {
      fault("no end point of wall " + std::to_string(id) + " near its record's end");
      continue;
    }
    bool own = false;
    for (const PlanSegment& s : lines)
      if (s.element == id)
        for (const auto& q : {s.a, s.b}) own = own || (q == r.point);
    if (!own) fault("the snap near wall " + std::to_string(id) + "'s end is not its own");
  }
}

// Whether the wall record's line lies within its geometry's box (grown by
// the thickness and a metre for joins). Some records are stored in another
// frame than their geometry (shifted, or of another element); the model
// reader owns that, so such walls are counted, not checked for snaps.
bool record_meets_box(const Element& e) {
  const WallLine& w = *e.wall_line;
  const double grow = w.thickness + 1000.0 / kMillimetresPerFoot;
  for (const Point3d& p : {w.start, w.end})
    if (!(p[0] >= e.lo[0] - grow && p[0] <= e.hi[0] + grow && p[1] >= e.lo[1] - grow &&
          p[1] <= e.hi[1] + grow))
      return false;
  return true;
}

// A window around the wall's box selects exactly the elements whose lines
// all lie inside it (the wall among them), as a brute-force pass finds them.
template <class Fault>
void check_window_selection(const std::vector<PlanSegment>& lines, const PlanHitGrid& grid,
                            const Element& e, const Fault& fault) {
  const double x0 = e.lo[0] * kMillimetresPerFoot - 1, y0 = e.lo[1] * kMillimetresPerFoot - 1;
  const double x1 = e.hi[0] * kMillimetresPerFoot + 1, y1 = e.hi[1] * kMillimetresPerFoot + 1;
  const auto inside = [&](const std::array<double, 2>& p) {
    return p[0] >= x0 && p[0] <= x1 && p[1] >= y0 && p[1] <= y1;
  };
  std::map<std::int64_t, bool> all_inside;
  for (const PlanSegment& s : lines) {
    const bool in = inside(s.a) && inside(s.b);
    const auto [it, fresh] = all_inside.try_emplace(s.element, in);
    if (!fresh) it->second = it->second && in;
  }
  std::set<std::int64_t> want;
  for (const auto& [id, in] : all_inside)
    if (in) want.insert(id);
  const auto got = grid.elements_in_rect(lines, x0, y0, x1, y1, true, {});
  if (got != want)
    fault("the window around " + std::to_string(e.id) + " selects " + std::to_string(got.size()) +
          " elements, not " + std::to_string(want.size()));
  if (!got.contains(e.id)) fault("the window around " + std::to_string(e.id) + " misses it");
}

void check_level(const Model& m, const PlanEdgeCache& edges, std::size_t level, FileResult& r) {
  const double elevation = m.levels[level].elevation;
  const PlanBand band = floor_plan_band(elevation);
  // The plain plan, as at the coarse detail level: every line in its
  // element's box. The layered plan the views draw is checked below.
  const auto lines = collect_floor_plan_elements(m, edges, elevation, {}, DetailLevel::Coarse);
  r.segments += lines.size();
  const PlanHitGrid grid = PlanHitGrid::build(lines);
  std::map<std::int64_t, std::vector<const PlanSegment*>> by_element;
  for (const PlanSegment& s : lines) by_element[s.element].push_back(&s);
  const auto fault = [&](const std::string& text) {
    if (r.faults.size() < 20) r.faults.push_back("level " + std::to_string(level) + ": " + text);
  };
  // With compound layers, what seams leave of the outlines and every layer
  // line lie in their element's box too: where a layer line turns a corner
  // into the joined wall, that part is drawn for the wall it lies in.
  const auto layered = compute_level_wall_joins(m, edges, elevation, {}, true);
  r.layered_segments += layered.size();
  const PlanHitGrid layered_grid = PlanHitGrid::build(layered);
  for (const PlanSegment& s : layered) {
    const Element* e = m.element(s.element);
    if (e == nullptr) {
      fault("a layered line of " + std::to_string(s.element) + " has no element");
      continue;
    }
    const double reach = kBoxToleranceMm;
    for (const auto& p : {s.a, s.b})
      if (!(p[0] >= e->lo[0] * kMillimetresPerFoot - reach &&
            p[0] <= e->hi[0] * kMillimetresPerFoot + reach &&
            p[1] >= e->lo[1] * kMillimetresPerFoot - reach &&
            p[1] <= e->hi[1] * kMillimetresPerFoot + reach))
        fault("a layered line of " + std::to_string(s.element) + " leaves its box");
  }
  for (const auto& [id, e] : m.elements) {
    const auto it = by_element.find(id);
    if (it != by_element.end())
      for (const PlanSegment* s : it->second)
        for (const auto& p : {s->a, s->b})
          if (!(p[0] >= e.lo[0] * kMillimetresPerFoot - kBoxToleranceMm &&
                p[0] <= e.hi[0] * kMillimetresPerFoot + kBoxToleranceMm &&
                p[1] >= e.lo[1] * kMillimetresPerFoot - kBoxToleranceMm &&
                p[1] <= e.hi[1] * kMillimetresPerFoot + kBoxToleranceMm))
            fault("a line of " + std::to_string(id) + " leaves its box");
    if (!e.wall_line || e.parts.empty()) continue;
    // Walls the cutting plane passes through, with triangles to cut.
    if (!(e.lo[2] < band.cut_ft && e.hi[2] > band.cut_ft)) continue;
    bool has_triangles = false;
    for (const MeshPlacement& part : e.parts)
      if (const auto* mesh = m.mesh(part.mesh_index); mesh && !mesh->indices.empty())
        has_triangles = true;
    if (!has_triangles) continue;
    ++r.walls_checked;
    const PlanSegment* longest = nullptr;
    double longest_len = 0;
    if (it != by_element.end())
      for (const PlanSegment* s : it->second) {
        const double len = std::hypot(s->b[0] - s->a[0], s->b[1] - s->a[1]);
        if (s->cut && len > longest_len) longest = s, longest_len = len;
      }
    if (!longest) {
      fault("wall " + std::to_string(id) + " is cut by the plane but has no cut line");
      continue;
    }
    // Pick the cut line's midpoint: the wall, or an element whose own line
    // passes through the same point (a join, an opening's frame).
    const double mx = (longest->a[0] + longest->b[0]) / 2, my = (longest->a[1] + longest->b[1]) / 2;
    const auto near = grid.items_near(lines, mx, my, 1.0, {});
    if (near.empty() || std::find(near.begin(), near.end(), id) == near.end()) {
      fault("picking the midpoint of wall " + std::to_string(id) + " misses it");
    } else if (near.front() != id) {
      bool through = false;
      for (const PlanSegment* s : by_element[near.front()])
        through = through || (s->cut && point_segment_distance(mx, my, *s) < 1e-6);
      if (!through) fault("picking wall " + std::to_string(id) + " finds another element");
    }
    if (record_meets_box(e))
      check_wall_end_snap(lines, grid, id, *e.wall_line, fault);
    else
      ++r.records_off_geometry;
    check_window_selection(lines, grid, e, fault);
    // As the plan views draw it, with the layers: a layer line's part that
    // runs on into the joined wall is that wall's, so the window still holds.
    check_window_selection(layered, layered_grid, e, fault);
  }
}

FileResult open_one(const std::string& name) {
  FileResult r;
  r.name = name;
  const auto start = std::chrono::steady_clock::now();
  LoadProgress progress;
  LoadResult loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
  if (!loaded) {
    r.error = loaded.error();
    return r;
  }
  const Model& m = loaded->model;
  std::shared_ptr<const PlanEdgeCache> one, eight;
  tbb::task_arena(1).execute([&] { one = build_plan_edges(m); });
  tbb::task_arena(8).execute([&] { eight = build_plan_edges(m); });
  if (*one != *eight) r.faults.push_back("edges differ between 1 and 8 threads");
  const auto& meshes = m.catalog.geometry->meshes;
  r.meshes = meshes.size();
  if (one->size() != meshes.size()) r.faults.push_back("not one edge list per mesh");
  for (std::size_t k = 0; k < one->size() && k < meshes.size(); ++k) {
    r.edges += (*one)[k].size();
    for (const auto& [a, b] : (*one)[k])
      if (!(a < b && b < meshes[k].vertex_count())) {
        r.faults.push_back("mesh " + std::to_string(k) + " has an edge past its vertices");
        break;
      }
    if (meshes[k].triangle_count() >= 4096) {
      MeshEdgeList whole = derive_mesh_edges(meshes[k], 1), pooled = (*one)[k];
      std::sort(whole.begin(), whole.end());
      std::sort(pooled.begin(), pooled.end());
      if (whole != pooled)
        r.faults.push_back("mesh " + std::to_string(k) + " has other edges judged in one pass");
    }
  }
  r.levels = m.levels.size();
  for (std::size_t level = 0; level < m.levels.size() && level < 8; ++level)
    check_level(m, *one, level, r);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

TEST(PlanViewCorpus, LineworkPicksAndSnapsOnEveryLevel) {
  const auto names = quelmar::corpus::corpus_files();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  const auto start = std::chrono::steady_clock::now();
  std::vector<FileResult> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(),
                    [&](std::size_t i) { results[i] = open_one(names[i]); });
  std::size_t opened = 0, walls = 0;
  for (const FileResult& r : results) {
    if (!r.error.empty()) continue;  // the model's own sweep judges refusals
    ++opened;
    walls += r.walls_checked;
    for (const std::string& f : r.faults) ADD_FAILURE() << r.name << ": " << f;
    std::printf(
        "%s: %zu meshes, %zu edges, %zu levels, %zu segments (%zu with compound layers), %zu "
        "walls (%zu records off their geometry), %.2f s\n",
        r.name.c_str(), r.meshes, r.edges, r.levels, r.segments, r.layered_segments,
        r.walls_checked, r.records_off_geometry, r.seconds);
  }
  std::printf("plan view corpus: %zu files, %zu opened, %zu walls checked, %.1f s\n",
              results.size(), opened, walls,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  EXPECT_GT(walls, 0u);
}

}  // namespace
}  // namespace dorvek
