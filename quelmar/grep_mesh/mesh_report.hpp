#pragma once

// The meshing report of one file: every graphics record decoded and meshed
// as the geometry scan meshes it, with the checks of mesh_checks.hpp and
// two comparisons against what Revit stored: the element's own bounding
// box, and the area of every planar face against the area of its loops.
// The corpus test and `rvt-mesh-report` print it; it also runs on files we
// do not have.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/grep_mesh/graphics_diagnostics.hpp"

namespace quelmar {

// The mesh's box agrees when every side lies within this of the stored
// box's side, plus this share of the stored box's diagonal.
inline constexpr double kBoxToleranceFeet = 0.01;
inline constexpr double kBoxToleranceShare = 0.001;
// A planar face's triangles agree with its loops within this share of
// the loop area (float positions) plus 1e-6 square feet.
inline constexpr double kFaceAreaTolerance = 1e-4;

struct BoxOutlier {
  std::uint64_t id = 0;
  std::array<double, 6> stored{};
  std::array<double, 6> mesh{};
};

struct FaceAreaOutlier {
  std::uint64_t id = 0;
  std::uint64_t face = 0;  // object position
  double loops_area = 0;
  double mesh_area = 0;
};

struct MeshFileReport {
  std::uint64_t graphics_records = 0;  // records whose root derives from "GRep"
  std::uint64_t decode_errors = 0;
  std::uint64_t meshed_records = 0;  // with at least one triangle
  std::uint64_t triangles = 0;
  std::uint64_t unresolved_instances = 0;
  GraphicsDiagnostics diagnostics;  // faces skipped by reason in `failures`
  std::uint64_t graphics_bytes = 0;

  std::uint64_t non_finite_vertices = 0;
  std::uint64_t indices_out_of_range = 0;
  std::uint64_t zero_area_triangles = 0;

  std::uint64_t boxes_compared = 0;
  std::uint64_t boxes_agreeing = 0;
  std::vector<BoxOutlier> box_outliers;  // the first few

  std::uint64_t planar_faces_checked = 0;
  std::uint64_t planar_face_mismatches = 0;
  std::vector<FaceAreaOutlier> face_outliers;  // the first few

  // Boundary-representation nodes whose every edge lies between two of
  // their faces (the stored topology is closed), all faces drawn: their
  // meshes should have no open edge.
  std::uint64_t closed_face_sets = 0;
  std::uint64_t watertight_face_sets = 0;
  std::uint64_t open_edges = 0;                   // over the closed face sets
  std::uint64_t closed_sets_not_drawn_whole = 0;  // a face hidden, skipped or refused
};

inline constexpr std::size_t kReportOutliers = 5;

RvtResult<MeshFileReport> mesh_file_report(const RvtFile& file);

// The box Revit stored on a graphics record's root (tight box first):
// minimum x, y, z, then maximum x, y, z, in feet.
std::optional<std::array<double, 6>> stored_graphics_box(const Object& root);
// Every side within the tolerance above.
bool boxes_agree(const std::array<double, 6>& stored, const std::array<double, 6>& mesh);

// One line per counter, for people.
std::string format_mesh_report(const std::string& name, const MeshFileReport& report);

}  // namespace quelmar
