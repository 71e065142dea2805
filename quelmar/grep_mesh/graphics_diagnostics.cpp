/*
 * Sums meshing diagnostics from one record into a running total. Durations go through one
 * overflow-checked seconds addition, with nanoseconds carried into seconds, while counters add
 * directly and maps combine key by key.
 */
#include "quelmar/grep_mesh/graphics_diagnostics.hpp"

#include <limits>

#include "quelmar/base/check.hpp"

namespace quelmar {

namespace {
constexpr std::uint32_t kNanosPerSecond = 1'000'000'000;

void add_seconds(std::uint64_t& seconds, std::uint64_t more) {
  // Subtracting from the maximum keeps the test itself from wrapping, as seconds + more could.
  QUELMAR_CHECK(seconds <= std::numeric_limits<std::uint64_t>::max() - more,
                "accumulated graphics timing overflows");
  seconds += more;
}
}  // namespace

void ElapsedTime::add_nanoseconds(std::uint64_t more) {
  add_seconds(seconds, more / kNanosPerSecond);
  // Both terms are below 1e9, so the sum stays under 2e9 and fits 32 bits. Holding 0.7 s and
  // adding 2'600'000'000 gives 2 s, then 1'300'000'000 here: 300'000'000 stays and 1 s carries,
  // making 3.3 s.
  const std::uint32_t nanos = nanoseconds + static_cast<std::uint32_t>(more % kNanosPerSecond);
  nanoseconds = nanos % kNanosPerSecond;
  add_seconds(seconds, nanos / kNanosPerSecond);
}

void ElapsedTime::add(const ElapsedTime& other) {
  add_seconds(seconds, other.seconds);
  add_nanoseconds(other.nanoseconds);
}

void GraphicsDiagnostics::merge(const GraphicsDiagnostics& o) {
  for (std::size_t i = 0; i < kFaceTimingPhases; ++i) face_timings[i].add(o.face_timings[i]);
  faces_attempted += o.faces_attempted;
  faces_failed += o.faces_failed;
  triangles += o.triangles;
  faceted_meshes += o.faceted_meshes;
  skipped_nodes += o.skipped_nodes;
  faces_skipped_for_flag += o.faces_skipped_for_flag;
  repeated_nodes += o.repeated_nodes;
  nodes_over_budget += o.nodes_over_budget;
  instances_unreadable_transform += o.instances_unreadable_transform;
  for (const auto& [label, count] : o.unsupported_surfaces) unsupported_surfaces[label] += count;
  for (const auto& [name, stat] : o.surface_statistics) {
    // A name not yet present starts from a zeroed entry, so the sums below need no separate insert
    // case.
    auto& mine = surface_statistics[name];
    mine.faces += stat.faces;
    mine.triangles += stat.triangles;
  }
  for (const auto& [text, count] : o.failures) failures[text] += count;
}

}  // namespace quelmar
