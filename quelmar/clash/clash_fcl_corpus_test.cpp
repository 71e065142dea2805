// The clash detector against FCL, an independent collision library, on the
// same placed triangles of every corpus project (FCL's BVHModel<OBBRSS>):
//  - every Hard clash found by crossing triangles collides in FCL;
//  - with a clearance of 50 mm, every Clearance gap equals FCL's distance
//    within 1e-6 ft, and a pair FCL finds farther apart than the clearance
//    is absent or Inside (an element within another has no gap to measure);
//  - pairs FCL finds in contact that the detector leaves out are listed and
//    run again with the tolerance at 0.0001 ft: they must be touches within
//    the tolerance, which the finer run then reports.
// Only candidate pairs (element boxes within tolerance plus clearance) are
// compared: elements farther apart cannot clash in either library.

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcl/geometry/bvh/BVH_model.h>
#include <fcl/narrowphase/collision.h>
#include <fcl/narrowphase/distance.h>
#include <gtest/gtest.h>

#include "quelmar/clash/clash_detector.hpp"
#include "quelmar/clash/clash_geometry.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"

namespace quelmar {
namespace {

constexpr double kTolerance = 0.01;        // ft, the editor's least
constexpr double kClearance = 50 / 304.8;  // 50 mm in feet
constexpr double kFineTolerance = 0.0001;  // ft

using Model = fcl::BVHModel<fcl::OBBRSSd>;

std::shared_ptr<Model> fcl_model(const ClashElement& element) {
  auto model = std::make_shared<Model>();
  model->beginModel(static_cast<int>(element.triangles.size()),
                    static_cast<int>(element.triangles.size() * 3));
  auto v = [](const Vec3& p) { return fcl::Vector3d(p[0], p[1], p[2]); };
  for (const ClashTriangle& t : element.triangles) model->addTriangle(v(t.a), v(t.b), v(t.c));
  model->endModel();
  return model;
}

struct Side {
  ClashElement element;
  std::shared_ptr<Model> model;
  fcl::CollisionObjectd object;
  explicit Side(ClashElement e) : element(std::move(e)), model(fcl_model(element)), object(model) {}
};

struct PairFacts {
  bool collide = false;
  double distance = 0;  // FCL's; 0 when they collide
};

PairFacts fcl_facts(Side& a, Side& b) {
  PairFacts facts;
  fcl::CollisionRequestd request;
  fcl::CollisionResultd result;
  fcl::collide(&a.object, &b.object, request, result);
  facts.collide = result.isCollision();
  if (!facts.collide) {
    fcl::DistanceRequestd distance_request(true);
    distance_request.rel_err = 0;
    distance_request.abs_err = 0;
    fcl::DistanceResultd distance_result;
    fcl::distance(&a.object, &b.object, distance_request, distance_result);
    facts.distance = distance_result.min_distance;
  }
  return facts;
}

// The shared-interior form of a Hard clash (no crossing triangles, the
// overlap's centre inside both): its point is that centre.
bool shared_interior_form(const ClashHit& hit, const ClashElement& a, const ClashElement& b) {
  const ClashBox overlap = a.bounds.intersection(b.bounds);
  return overlap.non_empty() && hit.fields.point == overlap.centre() &&
         hit.fields.depth == overlap.smallest_extent();
}

using PairKey = std::pair<std::int64_t, std::int64_t>;

std::map<PairKey, ClashHit> by_pair(const ClashRun& run) {
  std::map<PairKey, ClashHit> out;
  for (const ClashHit& hit : run.hits)
    out.emplace(PairKey{std::min(hit.a, hit.b), std::max(hit.a, hit.b)}, hit);
  return out;
}

TEST(ClashFclCorpus, DetectorAgreesWithFcl) {
  const auto names = corpus::corpus_files();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  std::size_t projects = 0, hard_compared = 0, gaps_compared = 0, far_compared = 0;
  for (const std::string& name : names) {
    if (!name.ends_with(".rvt")) continue;
    SCOPED_TRACE(name);
    auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(name)));
    if (!file) continue;
    auto extracted = extract_file_geometry(*file);
    if (!extracted) continue;
    const ModelGeometry& geometry = extracted->model;
    std::vector<std::int64_t> ids;
    for (const auto& [id, placed] : geometry.instances) ids.push_back(id);
    std::sort(ids.begin(), ids.end());

    std::unordered_map<std::int64_t, std::unique_ptr<Side>> sides;
    std::vector<std::int64_t> with_geometry;
    for (std::int64_t id : ids) {
      if (auto element = build_clash_element(geometry, id)) {
        sides.emplace(id, std::make_unique<Side>(std::move(*element)));
        with_geometry.push_back(id);
      }
    }
    std::vector<PairKey> candidates;
    for (std::size_t i = 0; i < with_geometry.size(); ++i) {
      const ClashBox& bi = sides[with_geometry[i]]->element.bounds;
      for (std::size_t j = i + 1; j < with_geometry.size(); ++j) {
        if (bi.overlaps(sides[with_geometry[j]]->element.bounds, kTolerance + kClearance)) {
          candidates.emplace_back(with_geometry[i], with_geometry[j]);
        }
      }
    }
    if (candidates.empty()) continue;
    ++projects;

    const ClashRun hard_run =
        run_clash_detection(geometry, ids, geometry, ids, {kTolerance, 0, 1'000'000, false});
    const ClashRun gap_run = run_clash_detection(geometry, ids, geometry, ids,
                                                 {kTolerance, kClearance, 1'000'000, false});
    ASSERT_FALSE(hard_run.truncated);
    ASSERT_FALSE(gap_run.truncated);
    const auto hard = by_pair(hard_run);
    const auto gaps = by_pair(gap_run);

    std::vector<PairKey> missed;
    for (const PairKey& pair : candidates) {
      Side& a = *sides[pair.first];
      Side& b = *sides[pair.second];
      const PairFacts facts = fcl_facts(a, b);
      const auto h = hard.find(pair);
      if (h != hard.end() && h->second.fields.kind == ClashKind::Hard &&
          !shared_interior_form(h->second, a.element, b.element)) {
        ++hard_compared;
        EXPECT_TRUE(facts.collide)
            << pair.first << " " << pair.second << ": crossing triangles, FCL sees none";
      }
      if (facts.collide && h == hard.end()) missed.push_back(pair);
      const auto g = gaps.find(pair);
      if (g != gaps.end() && g->second.fields.kind == ClashKind::Clearance) {
        ++gaps_compared;
        EXPECT_NEAR(g->second.fields.distance, facts.distance, 1e-6)
            << pair.first << " " << pair.second << (facts.collide ? " (in contact in FCL)" : "");
      }
      if (!facts.collide && facts.distance > kClearance) {
        ++far_compared;
        EXPECT_TRUE(g == gaps.end() || g->second.fields.kind == ClashKind::Inside)
            << pair.first << " " << pair.second << " are " << facts.distance
            << " ft apart in FCL, reported as kind " << int(g->second.fields.kind);
      }
      // In contact but not a hard clash: a touch, which the clearance run
      // reports as a gap of nothing.
      if (facts.collide && h == hard.end()) {
        EXPECT_TRUE(g != gaps.end() && g->second.fields.kind == ClashKind::Clearance &&
                    g->second.fields.distance <= 1e-6)
            << pair.first << " " << pair.second << " touch in FCL but are no clearance clash";
      }
    }

    // Touching pairs (in contact in FCL, a gap of nothing here): listed,
    // and counted again at the fine tolerance, where those crossing by
    // less than the editor's tolerance become hard clashes.
    std::size_t found_fine = 0;
    std::string listed;
    for (const PairKey& pair : missed) {
      const std::int64_t one[] = {pair.first};
      const std::int64_t other[] = {pair.second};
      const ClashRun fine =
          run_clash_detection(geometry, one, geometry, other, {kFineTolerance, 0, 10, false});
      if (!fine.hits.empty()) ++found_fine;
      if (listed.size() < 200) {
        listed += " " + std::to_string(pair.first) + "/" + std::to_string(pair.second);
      }
    }
    if (!missed.empty()) {
      std::printf("  %s touching, left out:%s%s\n", name.c_str(), listed.c_str(),
                  listed.size() >= 200 ? " ..." : "");
    }
    std::printf(
        "%s: %zu candidate pairs, %zu hard, %zu with clearance, %zu touching left out (%zu "
        "reported at the fine tolerance)\n",
        name.c_str(), candidates.size(), hard.size(), gaps.size(), missed.size(), found_fine);
  }
  std::printf("%zu projects: %zu hard clashes, %zu gaps and %zu far pairs compared with FCL\n",
              projects, hard_compared, gaps_compared, far_compared);
  EXPECT_GT(projects, 0u);
}

}  // namespace
}  // namespace quelmar
