#pragma once

// Clash detection between two sets of elements of one project (feet). Each
// requested element is turned into its own triangle copy and tree
// (clash_geometry.hpp); an element-level tree over the element boxes picks
// the candidate pairs, and each pair is tested exactly (clash_pair.hpp) on
// the thread pool. Results are joined in pair order, so a run gives the
// same hits in the same order at any thread count. The detector keeps no
// state between runs and never fails: an id without usable geometry is only
// counted.

#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <vector>

#include "quelmar/grep_mesh/transform.hpp"

namespace quelmar {

struct ModelGeometry;

struct ClashOptions {
  // Depth by which triangles must cross to count as a hard clash, and the
  // slack of the containment box tests. The duplicate test uses at least
  // `kClashMinTolerance`.
  double tolerance = 0.01;
  // Gap below which separate elements clash as `Clearance`; 0 switches the
  // test off. It also widens the element boxes of the candidate search.
  double clearance = 0;
  // The most hits a run returns.
  std::uint64_t limit = 5000;
  bool check_duplicates = false;
};

// How a caller running the detector off its interface thread follows it.
struct ClashRunControl {
  // Looked at between batches of elements and of pairs: once a stop is
  // requested the run ends with `stopped` set and no hits, as a part of a
  // run would read as the whole answer.
  std::stop_token stop;
  // Told the share of the run done so far (0 .. 1, never falling) on the
  // calling thread between batches, and 1 at the end of a run that was not
  // stopped. May be empty.
  std::function<void(double)> progress;
};

// The least tolerance the editor-facing entry runs with (about 3 mm):
// finer than this, triangle noise of real meshes reads as clashes.
inline constexpr double kClashMinTolerance = 0.01;

enum class ClashKind : std::uint8_t { Hard = 0, Inside = 1, Clearance = 2, Duplicate = 3 };

// The clash fields of one tested pair.
struct ClashFields {
  Vec3 point{};
  double distance = 0;  // the gap of a `Clearance` clash, else 0
  double depth = 0;     // the overlap of the other kinds, 0 for `Clearance`
  Vec3 zone_min{};
  Vec3 zone_max{};
  ClashKind kind = ClashKind::Hard;
};

struct ClashHit {
  std::int64_t a = 0;  // the element of set A
  std::int64_t b = 0;  // the element of set B
  ClashFields fields;
};

struct ClashRun {
  // By A element in unique A order; within one, in the order the element
  // tree met the candidates. Not sorted.
  std::vector<ClashHit> hits;
  std::uint64_t pairs_checked = 0;     // candidate pairs handed to the pair test
  std::uint64_t missing_geometry = 0;  // distinct requested ids without usable triangles
  bool truncated = false;              // at least one clash beyond `limit` existed
  bool stopped = false;                // ended at a stop request: `hits` is empty
};

// The editor's entry: both sets on one geometry. The tolerance is raised to
// `kClashMinTolerance` (a tolerance that is not a number becomes it), a
// clearance that is negative or not a number becomes 0.
ClashRun detect_clashes_between(const ModelGeometry& geometry, std::span<const std::int64_t> ids_a,
                                std::span<const std::int64_t> ids_b, const ClashOptions& options,
                                const ClashRunControl& control = {});

// The general run, options used as given. When both geometries are the
// same object an element in both sets is built once and each unordered pair
// of distinct elements is tested at most once (the smaller id on the A side
// when both are in both sets); never an element against itself.
ClashRun run_clash_detection(const ModelGeometry& geometry_a, std::span<const std::int64_t> ids_a,
                             const ModelGeometry& geometry_b, std::span<const std::int64_t> ids_b,
                             const ClashOptions& options, const ClashRunControl& control = {});

}  // namespace quelmar
