/*
 * Turns two id lists into clash hits in stages that run one after another: make the ids unique,
 * build their elements, collect candidate pairs by box, test the pairs, join the answers. The
 * builds and the pair tests run in parallel; a task writes just its own slot in a vector sized
 * beforehand, so no lock is needed and thread timing cannot change the order. Later stages hold
 * pointers into the records, so those vectors must not be resized once built. One `Progress` spans
 * both parallel parts, which keeps the reported share from falling between them.
 */
#include "quelmar/clash/clash_detector.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>

#include <tbb/parallel_for.h>

#include "quelmar/clash/clash_geometry.hpp"
#include "quelmar/clash/clash_pair.hpp"

namespace quelmar {
namespace {

// Kept even when `element` is empty, because the empty ones are what `missing_geometry` counts.
struct ElementRecord {
  std::int64_t id = 0;
  std::optional<ClashElement> element;
};

// `seen` stays filled for the caller, which asks it later whether an id is in that set. The ids 5,
// 3, 5, 9, 9 give 5, 3, 9.
std::vector<std::int64_t> unique_in_order(std::span<const std::int64_t> ids,
                                          std::unordered_set<std::int64_t>& seen) {
  std::vector<std::int64_t> out;
  for (const std::int64_t id : ids) {
    if (seen.insert(id).second) out.push_back(id);
  }
  return out;
}

// Work is done in batches so that a stop request is seen and the progress
// moves while a large run goes on; each batch runs in parallel.
constexpr std::size_t kElementBatch = 256;
constexpr std::size_t kPairBatch = 2048;
// The share of the progress the element builds take; the pair tests the rest.
constexpr double kBuildShare = 0.3;

struct Progress {
  const ClashRunControl& control;
  double told = 0;
  void tell(double share) {
    // The negated comparison drops a share that is not a number as well as one that does not rise.
    // As `told` starts at 0, a share of 0 is not reported.
    if (!control.progress || !(share > told)) return;
    told = share;
    control.progress(share);
  }
  bool stopped() const { return control.stop.stop_requested(); }
};

// Built in parallel, kept in id order; `first` of `total` builds were done
// before. False when stopped.
bool build_records(const ModelGeometry& geometry, const std::vector<std::int64_t>& ids,
                   std::size_t first, std::size_t total, Progress& progress,
                   std::vector<ElementRecord>& records) {
  records.resize(ids.size());
  for (std::size_t begin = 0; begin < ids.size(); begin += kElementBatch) {
    if (progress.stopped()) return false;
    const std::size_t end = std::min(ids.size(), begin + kElementBatch);
    tbb::parallel_for(begin, end, [&](std::size_t i) {
      records[i] = {ids[i], build_clash_element(geometry, ids[i])};
    });
    // With 600 elements to build in all, this tells 0.128, 0.256 and 0.3.
    progress.tell(kBuildShare * static_cast<double>(first + end) / static_cast<double>(total));
  }
  return true;
}

ClashRun stopped_run() {
  ClashRun run;
  run.stopped = true;
  return run;
}

}  // namespace

ClashRun detect_clashes_between(const ModelGeometry& geometry, std::span<const std::int64_t> ids_a,
                                std::span<const std::int64_t> ids_b, const ClashOptions& options,
                                const ClashRunControl& control) {
  ClashOptions used = options;
  // Negated so that a tolerance that is not a number, for which `>=` is false, is replaced too.
  if (!(used.tolerance >= kClashMinTolerance)) used.tolerance = kClashMinTolerance;
  if (!(used.clearance >= 0)) used.clearance = 0;
  return run_clash_detection(geometry, ids_a, geometry, ids_b, used, control);
}

ClashRun run_clash_detection(const ModelGeometry& geometry_a, std::span<const std::int64_t> ids_a,
                             const ModelGeometry& geometry_b, std::span<const std::int64_t> ids_b,
                             const ClashOptions& options, const ClashRunControl& control) {
  // Decided by address: the same id in two different geometry objects means two elements, built
  // apart and open to being paired.
  const bool shared = &geometry_a == &geometry_b;
  std::unordered_set<std::int64_t> set_a, set_b;
  const std::vector<std::int64_t> unique_a = unique_in_order(ids_a, set_a);
  const std::vector<std::int64_t> unique_b = unique_in_order(ids_b, set_b);

  std::vector<std::int64_t> b_to_build;
  for (const std::int64_t id : unique_b) {
    // An id that is also in A has its record in `records_a`, so it is neither built nor counted as
    // missing twice.
    if (!shared || !set_a.contains(id)) b_to_build.push_back(id);
  }
  Progress progress{control};
  const std::size_t builds = std::max<std::size_t>(unique_a.size() + b_to_build.size(), 1);
  std::vector<ElementRecord> records_a, records_b;
  if (!build_records(geometry_a, unique_a, 0, builds, progress, records_a) ||
      !build_records(geometry_b, b_to_build, unique_a.size(), builds, progress, records_b))
    return stopped_run();

  ClashRun run;
  for (const auto* records : {&records_a, &records_b}) {
    for (const ElementRecord& r : *records) run.missing_geometry += r.element ? 0 : 1;
  }

  std::vector<const ElementRecord*> candidates;
  for (const ElementRecord& r : records_b) {
    if (r.element) candidates.push_back(&r);
  }
  if (shared) {
    for (const ElementRecord& r : records_a) {
      if (r.element && set_b.contains(r.id)) candidates.push_back(&r);
    }
  }
  std::vector<ClashBox> candidate_boxes;
  candidate_boxes.reserve(candidates.size());
  for (const ElementRecord* c : candidates) candidate_boxes.push_back(c->element->bounds);
  const ClashBvh tree = build_clash_bvh(candidate_boxes);

  const double gap = options.clearance > 0 ? options.clearance : 0;
  std::vector<const ElementRecord*> a_side;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  std::vector<std::uint32_t> stack;
  std::vector<std::uint32_t> kept;
  for (const ElementRecord& record : records_a) {
    if (!record.element) continue;
    const auto i = static_cast<std::uint32_t>(a_side.size());
    a_side.push_back(&record);
    const ClashBox& bounds = record.element->bounds;
    kept.clear();
    // The walk reads node 0 without a check, so even a tree over no candidates needs a root.
    stack.assign(1, 0);
    while (!stack.empty()) {
      const ClashBvhNode& node = tree.nodes[stack.back()];
      stack.pop_back();
      if (!node.box.overlaps(bounds, gap)) continue;
      if (node.count == 0) {
        stack.push_back(node.first);
        stack.push_back(node.first + 1);
        continue;
      }
      for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
        const std::uint32_t j = tree.indices[k];
        // A leaf box can cover more than one candidate, so the candidate's own box decides.
        if (candidate_boxes[j].overlaps(bounds, gap)) kept.push_back(j);
      }
    }
    // An id only in A is not met again from the other side, so its pairs stay whichever id is
    // smaller: A = {9, 5} with B = {5} keeps 9 against 5.
    const bool a_in_b = set_b.contains(record.id);
    for (const std::uint32_t j : kept) {
      const std::int64_t other = candidates[j]->id;
      if (shared && other == record.id) continue;
      // Both in both sets: the pair is met from either side; keep the one
      // with the smaller id on the A side.
      if (shared && a_in_b && set_a.contains(other) && other < record.id) continue;
      pairs.emplace_back(i, j);
    }
  }
  run.pairs_checked = pairs.size();

  std::vector<std::optional<ClashFields>> answers(pairs.size());
  for (std::size_t begin = 0; begin < pairs.size(); begin += kPairBatch) {
    if (progress.stopped()) return stopped_run();
    const std::size_t end = std::min(pairs.size(), begin + kPairBatch);
    tbb::parallel_for(begin, end, [&](std::size_t p) {
      answers[p] = test_clash_pair(*a_side[pairs[p].first]->element,
                                   *candidates[pairs[p].second]->element, options);
    });
    progress.tell(kBuildShare +
                  (1 - kBuildShare) * static_cast<double>(end) / static_cast<double>(pairs.size()));
  }
  // Sees a stop asked during the last batch, after the loop's own check has run for the last time.
  if (progress.stopped()) return stopped_run();
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    if (!answers[p]) continue;
    // Looked at only with a further clash in hand: exactly `limit` clashes are not truncated,
    // while one clash at a limit of 0 is.
    if (run.hits.size() >= options.limit) {
      run.truncated = true;
      break;
    }
    run.hits.push_back({a_side[pairs[p].first]->id, candidates[pairs[p].second]->id, *answers[p]});
  }
  // A run without pairs skips the loop above and reaches 1 only here.
  progress.tell(1);
  return run;
}

}  // namespace quelmar
