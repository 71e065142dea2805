#include "quelmar/clash/clash_detector.hpp"

#include <cmath>
#include <optional>
#include <unordered_set>

#include <tbb/parallel_for.h>

#include "quelmar/clash/clash_geometry.hpp"
#include "quelmar/clash/clash_pair.hpp"

namespace quelmar {
namespace {

struct ElementRecord {
  std::int64_t id = 0;
  std::optional<ClashElement> element;
};

std::vector<std::int64_t> unique_in_order(std::span<const std::int64_t> ids,
                                          std::unordered_set<std::int64_t>& seen) {
  std::vector<std::int64_t> out;
  for (const std::int64_t id : ids) {
    if (seen.insert(id).second) out.push_back(id);
  }
  return out;
}

// Built in parallel, kept in id order.
std::vector<ElementRecord> build_records(const ModelGeometry& geometry,
                                         const std::vector<std::int64_t>& ids) {
  std::vector<ElementRecord> records(ids.size());
  tbb::parallel_for(std::size_t{0}, ids.size(), [&](std::size_t i) {
    records[i] = {ids[i], build_clash_element(geometry, ids[i])};
  });
  return records;
}

}  // namespace

ClashRun detect_clashes_between(const ModelGeometry& geometry, std::span<const std::int64_t> ids_a,
                                std::span<const std::int64_t> ids_b, const ClashOptions& options) {
  ClashOptions used = options;
  if (!(used.tolerance >= kClashMinTolerance)) used.tolerance = kClashMinTolerance;
  if (!(used.clearance >= 0)) used.clearance = 0;
  return run_clash_detection(geometry, ids_a, geometry, ids_b, used);
}

ClashRun run_clash_detection(const ModelGeometry& geometry_a, std::span<const std::int64_t> ids_a,
                             const ModelGeometry& geometry_b, std::span<const std::int64_t> ids_b,
                             const ClashOptions& options) {
  const bool shared = &geometry_a == &geometry_b;
  std::unordered_set<std::int64_t> set_a, set_b;
  const std::vector<std::int64_t> unique_a = unique_in_order(ids_a, set_a);
  const std::vector<std::int64_t> unique_b = unique_in_order(ids_b, set_b);

  const std::vector<ElementRecord> records_a = build_records(geometry_a, unique_a);
  std::vector<std::int64_t> b_to_build;
  for (const std::int64_t id : unique_b) {
    if (!shared || !set_a.contains(id)) b_to_build.push_back(id);
  }
  const std::vector<ElementRecord> records_b = build_records(geometry_b, b_to_build);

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
        if (candidate_boxes[j].overlaps(bounds, gap)) kept.push_back(j);
      }
    }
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
  tbb::parallel_for(std::size_t{0}, pairs.size(), [&](std::size_t p) {
    answers[p] = test_clash_pair(*a_side[pairs[p].first]->element,
                                 *candidates[pairs[p].second]->element, options);
  });
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    if (!answers[p]) continue;
    if (run.hits.size() >= options.limit) {
      run.truncated = true;
      break;
    }
    run.hits.push_back({a_side[pairs[p].first]->id, candidates[pairs[p].second]->id, *answers[p]});
  }
  return run;
}

}  // namespace quelmar
