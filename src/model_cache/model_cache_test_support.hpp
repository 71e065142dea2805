/*
 * Captures progress percentages while an open runs, and compares two models part by part, giving
 * the names of the parts that differ. A `ProgressLog` must be alive before the open it watches,
 * since it takes over the progress sink for its lifetime. The comparison goes by value or by
 * encoded bytes, because the two models hold separate objects.
 */
#pragma once

// For the cache's tests: a project opened twice through the cache, and the
// checks that the second open, served by the cache, gave the model the
// first open built.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "quelmar/container/progress.hpp"
#include "quelmar/grep_mesh/engine_state.hpp"
#include "src/model/model_test_support.hpp"
#include "src/model/project_data/project_data_section.hpp"
#include "src/model/snapshot/model_state.hpp"
#include "src/model_cache/model_cache.hpp"

namespace dorvek::test {

// The percentages one call reported.
struct ProgressLog {
  std::vector<std::uint8_t> reports;
  // Declared after `reports`: its initializer installs a sink that writes there, so the list must
  // already exist.
  quelmar::ProgressState previous;
  ProgressLog()
      : previous(quelmar::swap_progress_sink([this](std::uint8_t p) { reports.push_back(p); })) {}
  // The earlier sink goes back before the members are destroyed, so no report reaches a dead list.
  ~ProgressLog() { quelmar::set_progress_sink(std::move(previous)); }
  // The installed sink holds `this`; a copy would put the earlier sink back a second time.
  ProgressLog(const ProgressLog&) = delete;
  ProgressLog& operator=(const ProgressLog&) = delete;
};

// Both sides are written with default stats, so timings and `from_cache`, which differ between a
// build and a restore, don't count as differences.
inline std::vector<std::uint8_t> stored_state(const Model& m) {
  std::vector<std::uint8_t> out;
  (void)snapshot::write_model_state_value(m, ReadStats{}, out);
  return out;
}

// What differs between the built model and the restored one; empty when
// nothing does.
inline std::vector<std::string> restored_differences(const Model& built, const Model& restored) {
  std::vector<std::string> out;
  // Records a mismatch and goes on, so one run names each part that differs.
  const auto check = [&out](bool same, const char* what) {
    if (!same) out.emplace_back(what);
  };
  check(model_digest(built) == model_digest(restored), "model digest");
  check(stored_state(built) == stored_state(restored), "stored fields");
  // Missing geometry on either side counts as a difference, even when both lack it.
  check(built.catalog.geometry && restored.catalog.geometry &&
            quelmar::encode_engine_state(*built.catalog.geometry) ==
                quelmar::encode_engine_state(*restored.catalog.geometry),
        "engine state");
  // Edges may be absent, but then from both models.
  check((built.plan_edges == nullptr) == (restored.plan_edges == nullptr) &&
            (!built.plan_edges || *built.plan_edges == *restored.plan_edges),
        "plan edges");
  check(built.elements == restored.elements, "elements");
  check(built.project_data_source && restored.project_data_source &&
            *built.project_data_source == *restored.project_data_source,
        "project data baseline");
  check(built.read_problems == restored.read_problems, "read problems");
  check(built.pro_data == restored.pro_data, "project data");
  check(built.gost == restored.gost, "GOST annotations");
  check(built.project_params == restored.project_params, "project parameters");
  check(built.wall_grid == restored.wall_grid, "wall-grid state");
  check(built.face_dims == restored.face_dims && built.face_dims_base == restored.face_dims_base,
        "face dimensions");
  check(built.source_editor_levels == restored.source_editor_levels, "source editor levels");
  check(built.catalog.element_types == restored.catalog.element_types, "element types");
  check(built.document_kind == restored.document_kind, "document kind");
  check(built.arc_walls == restored.arc_walls, "arc walls");
  check(built.wall_bases == restored.wall_bases, "wall records");
  // Compares the lengths only, not the contents.
  check(built.source.size() == restored.source.size(), "source bytes");
  check(restored.source_file != nullptr, "open source file");
  return out;
}

}  // namespace dorvek::test
