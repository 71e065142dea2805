#pragma once

// What meshing graphics records skipped, refused and spent, per record and
// summed over a model. Diagnostics only: nothing here changes geometry, and
// none of it is stored in the engine-state snapshot.

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace quelmar {

// An accumulated duration as whole seconds plus nanoseconds (below 1e9).
struct ElapsedTime {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  // Aborts when the seconds would overflow: a sum of face timings that
  // large is a bug, not a property of any file.
  void add(const ElapsedTime& other);
  void add_nanoseconds(std::uint64_t nanoseconds);

  friend bool operator==(const ElapsedTime&, const ElapsedTime&) = default;
};

struct SurfaceStatistic {
  std::uint64_t faces = 0;
  std::uint64_t triangles = 0;

  friend bool operator==(const SurfaceStatistic&, const SurfaceStatistic&) = default;
};

// The phases of one face: reading loops and choosing the scale, the
// parameter-plane triangulation, lifting and refinement, emitting.
inline constexpr std::size_t kFaceTimingPhases = 4;

struct GraphicsDiagnostics {
  std::array<ElapsedTime, kFaceTimingPhases> face_timings{};
  std::uint64_t faces_attempted = 0;
  std::uint64_t faces_failed = 0;
  std::uint64_t triangles = 0;
  std::uint64_t faceted_meshes = 0;
  std::uint64_t skipped_nodes = 0;  // hidden by their graphics info or a failed condition
  std::uint64_t faces_skipped_for_flag = 0;
  // Node visits the walk refused to repeat: a node reached a second time
  // (stored trees list the same child twice; walking it again would double
  // its triangles and lets a small record demand exponential work).
  std::uint64_t repeated_nodes = 0;
  // Node visits cut off because the record's visit budget ran out.
  std::uint64_t nodes_over_budget = 0;
  // Instances left out because their stored transform could not be read:
  // drawing them at the parent's place would show them in the wrong spot.
  std::uint64_t instances_unreadable_transform = 0;
  std::map<std::string, std::uint64_t> unsupported_surfaces;   // by surface label
  std::map<std::string, SurfaceStatistic> surface_statistics;  // by surface class name
  std::map<std::string, std::uint64_t> failures;               // by failure text

  // Adds every duration and counter and merges the maps by key.
  void merge(const GraphicsDiagnostics& other);

  friend bool operator==(const GraphicsDiagnostics&, const GraphicsDiagnostics&) = default;
};

}  // namespace quelmar
