// The hard-clash run of the clash detector against FCL's collide over the
// same candidate pairs, side by side in one run on one thread each. The
// workload is a generated project: every element of the curtain-wall corpus
// project copied ten times side by side (new ids, the copies shifted clear
// of each other), since the corpus project alone runs in under 80 ms. The
// detector's time includes building its triangle trees and finding the
// candidates; FCL's only its collide calls on models built beforehand.
// Target: at most 1.5× FCL.

#include <cstdio>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcl/geometry/bvh/BVH_model.h>
#include <fcl/narrowphase/collision.h>
#include <oneapi/tbb/global_control.h>

#include "quelmar/clash/clash_detector.hpp"
#include "quelmar/clash/clash_geometry.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"

namespace {

using namespace quelmar;

constexpr int kCopies = 10;
constexpr double kTolerance = 0.01;

struct Workload {
  ModelGeometry geometry;
  std::vector<std::int64_t> ids;
  std::vector<std::pair<std::int64_t, std::int64_t>> candidates;
  bool ok = false;
};

const Workload& workload() {
  static const Workload w = [] {
    Workload out;
    const auto path = corpus::corpus_file("2020_revit-curtainwalls_v20.rvt");
    auto file = RvtFile::open_bytes(corpus::read_file_bytes(path));
    if (!file) return out;
    auto extracted = extract_file_geometry(*file);
    if (!extracted) return out;
    const ModelGeometry& source = extracted->model;
    out.geometry.meshes = source.meshes;
    ClashBox all;
    for (const auto& [id, placed] : source.instances) {
      if (auto e = build_clash_element(source, id)) all.unite(e->bounds);
    }
    const double step = (all.max[0] - all.min[0]) + 10;
    std::int64_t next_id = 1;
    for (int copy = 0; copy < kCopies; ++copy) {
      for (const auto& [id, placed] : source.instances) {
        std::vector<MeshInstance> moved = placed;
        for (MeshInstance& instance : moved) instance.transform.origin[0] += copy * step;
        out.geometry.instances[next_id] = std::move(moved);
        out.ids.push_back(next_id++);
      }
    }
    std::vector<std::pair<std::int64_t, ClashBox>> boxes;
    for (std::int64_t id : out.ids) {
      if (auto e = build_clash_element(out.geometry, id)) boxes.emplace_back(id, e->bounds);
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        if (boxes[i].second.overlaps(boxes[j].second, kTolerance)) {
          out.candidates.emplace_back(boxes[i].first, boxes[j].first);
        }
      }
    }
    out.ok = true;
    return out;
  }();
  return w;
}

void BM_DetectorHardRun(benchmark::State& state) {
  const Workload& w = workload();
  if (!w.ok) return state.SkipWithError("no corpus project");
  tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
  std::size_t hits = 0;
  for (auto _ : state) {
    const ClashRun run = run_clash_detection(w.geometry, w.ids, w.geometry, w.ids,
                                             {kTolerance, 0, 1'000'000, false});
    hits = run.hits.size();
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["pairs"] = static_cast<double>(w.candidates.size());
}
BENCHMARK(BM_DetectorHardRun)->Unit(benchmark::kMillisecond)->UseRealTime();

using FclModel = fcl::BVHModel<fcl::OBBRSSd>;

void BM_FclCollideSamePairs(benchmark::State& state) {
  const Workload& w = workload();
  if (!w.ok) return state.SkipWithError("no corpus project");
  std::unordered_map<std::int64_t, std::unique_ptr<fcl::CollisionObjectd>> objects;
  for (const auto& [a, b] : w.candidates) {
    for (std::int64_t id : {a, b}) {
      if (objects.contains(id)) continue;
      auto element = build_clash_element(w.geometry, id);
      auto model = std::make_shared<FclModel>();
      model->beginModel();
      for (const ClashTriangle& t : element->triangles) {
        model->addTriangle({t.a[0], t.a[1], t.a[2]}, {t.b[0], t.b[1], t.b[2]},
                           {t.c[0], t.c[1], t.c[2]});
      }
      model->endModel();
      objects.emplace(id, std::make_unique<fcl::CollisionObjectd>(model));
    }
  }
  std::size_t colliding = 0;
  for (auto _ : state) {
    colliding = 0;
    for (const auto& [a, b] : w.candidates) {
      fcl::CollisionRequestd request;
      fcl::CollisionResultd result;
      fcl::collide(objects[a].get(), objects[b].get(), request, result);
      colliding += result.isCollision();
    }
    benchmark::DoNotOptimize(colliding);
  }
  state.counters["colliding"] = static_cast<double>(colliding);
  state.counters["pairs"] = static_cast<double>(w.candidates.size());
}
BENCHMARK(BM_FclCollideSamePairs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
