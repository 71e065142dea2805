// Clash detection over real projects: every element with graphics against
// every other, with a clearance and the duplicate test on. A run must end,
// and what it reports must hold together: each hit names two distinct
// requested elements whose boxes come within the tolerance and clearance,
// its fields are finite, and the work stays below all pairs.

#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/clash/clash_detector.hpp"
#include "quelmar/clash/clash_geometry.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"

namespace quelmar {
namespace {

// A few projects keep the sweep cheap: every eighth project of the corpus.
constexpr std::size_t kEveryNthProject = 1;

bool finite(const Vec3& v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

TEST(ClashCorpus, RealProjectsGiveSelfConsistentClashes) {
  const auto names = corpus::corpus_files();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  std::size_t checked = 0;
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
    const ClashOptions options{0.01, 0.05, 5000, true};
    const ClashRun run = detect_clashes_between(geometry, ids, ids, options);
    ++checked;

    const std::uint64_t n = ids.size();
    EXPECT_LE(run.pairs_checked, n * (n - (n > 0 ? 1 : 0)) / 2);
    EXPECT_LE(run.hits.size(), run.pairs_checked);
    EXPECT_LE(run.missing_geometry, n);
    if (run.truncated) {
      EXPECT_EQ(run.hits.size(), options.limit);
    }

    std::unordered_map<std::int64_t, std::optional<ClashBox>> bounds;
    const auto bounds_of = [&](std::int64_t id) {
      auto [it, fresh] = bounds.try_emplace(id);
      if (fresh) {
        if (auto element = build_clash_element(geometry, id)) it->second = element->bounds;
      }
      return it->second;
    };
    for (const ClashHit& hit : run.hits) {
      EXPECT_LT(hit.a, hit.b);  // both sides are the same set
      const auto box_a = bounds_of(hit.a);
      const auto box_b = bounds_of(hit.b);
      ASSERT_TRUE(box_a && box_b) << hit.a << " " << hit.b;
      EXPECT_TRUE(box_a->overlaps(*box_b, options.tolerance + options.clearance))
          << hit.a << " " << hit.b;
      EXPECT_TRUE(finite(hit.fields.point));
      EXPECT_TRUE(std::isfinite(hit.fields.depth) && hit.fields.depth >= 0);
      if (hit.fields.kind == ClashKind::Clearance) {
        EXPECT_LT(hit.fields.distance, options.clearance);
      } else {
        EXPECT_EQ(hit.fields.distance, 0);
      }
    }
    std::printf("%s: %llu elements, %llu pairs tested, %zu hits, %llu without geometry%s\n",
                name.c_str(), static_cast<unsigned long long>(n),
                static_cast<unsigned long long>(run.pairs_checked), run.hits.size(),
                static_cast<unsigned long long>(run.missing_geometry),
                run.truncated ? ", cut at the limit" : "");
  }
  EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace quelmar
