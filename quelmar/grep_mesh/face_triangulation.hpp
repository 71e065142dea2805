#pragma once

// Triangles of one boundary-representation face. The face's loops are
// triangulated in the parameter plane of its surface (scaled so that one
// unit is about one foot both ways, so ear clipping sees the face's true
// shape), then lifted onto the surface; triangles of curved surfaces are
// split until their interior edges follow the surface within the chord
// tolerance. Outline edges are never split, so neighbouring faces that share
// an edge's stored points still meet without cracks.
//
// A face that cannot be triangulated is refused with a short fixed text
// that the caller counts; nothing of it reaches the mesh. Limits: at most
// 20000 loop points per face (ear clipping is quadratic), 16 refinement
// passes, 4096 triangles before a pass.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/grep_mesh/brep_surface.hpp"
#include "quelmar/grep_mesh/ear_clipping.hpp"
#include "quelmar/grep_mesh/edge_key_set.hpp"
#include "quelmar/grep_mesh/face_loops.hpp"
#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "quelmar/grep_mesh/grep_build.hpp"
#include "quelmar/grep_mesh/grep_classes.hpp"
#include "quelmar/grep_mesh/held_curved_face.hpp"

namespace quelmar {

class RefinementGate;
class RefinementSeats;

inline constexpr std::size_t kMaxFaceLoopPoints = 20000;
inline constexpr int kMaxRefinementPasses = 16;
inline constexpr std::size_t kMaxRefinementIndices = 12290;

struct ParameterTriangulation {
  std::vector<ParamPoint> points;  // unscaled parameters
  std::vector<std::uint32_t> indices;
  EdgeKeySet outline_edges;  // only for curved surfaces
};

// Everything one graphics node's faces share.
struct FaceContext {
  const GrepClasses& grep;
  const DecodedRecord& record;
  std::uint64_t node_position;
  BrepEdgeList& edges;
  GrepBuild& build;  // timings, faces skipped for their flag, unsupported surfaces
  std::vector<SurfaceClassCount>& statistics;
  EarClipWorkspace& workspace;
  std::uint64_t& work_budget;  // shared by the whole record, see face_loops.hpp
  // Faces triangulated side by side: the seats their large refinements
  // share (refinement_seats.hpp); none when the faces run one by one.
  RefinementSeats* refinement_seats = nullptr;
  // When set, a curved face is held here unrefined (held_curved_face.hpp)
  // instead of drawn; its triangles as the loops give them are counted.
  std::optional<HeldCurvedFace>* held = nullptr;
  // Where the record's faces, loops and edges decoded without values are
  // read again, when it was decoded so (record_bytes.hpp).
  const RecordBytes* bytes = nullptr;
  // Where the record's edges, planes and faces decoded without values are
  // read (graphics_reader_fields.hpp), when `bytes` is not given.
  const RecordBytes* edge_bytes = nullptr;
  // The node's edges read by its faces before, for faces run one after
  // another on the node's thread (face_loops.hpp); none for faces run side
  // by side.
  EdgeReadings* edge_readings = nullptr;
};

// The surface of a held face, boxed so that the face's header needs none of
// the surface definitions.
struct HeldCurvedFaceSurface {
  BrepSurface surface;
};

// Appends the face at `face_position` to `mesh`: success with or without
// triangles (hidden faces, faces without the face flag), or the failure text.
std::expected<void, std::string> triangulate_brep_face(FaceContext& context,
                                                       std::uint64_t face_position,
                                                       GeometryMesh& mesh);

// Once a body's faces are done on this thread: the room its faces were
// traced and triangulated in, kept from face to face, is given back where it
// grew larger than a wall's faces need (a curved face refined, a hostile
// record's) instead of kept for the thread's later bodies. Every thread of
// an eight-thread open holds what it keeps to the end, and a small
// project's peak is weighed against its file: kept up to 16 K points, a
// project of curved walls went from 4.12 to 4.31 times its file, and up to
// 512 its refined faces' room still held it at 4.01-4.03. Asked once a
// body, not once a face: the look at every loop's room cost each face of a
// wall some eighty instructions.
void release_thread_face_scratch();

ParameterTriangulation triangulate_parameter_loops(std::vector<FaceLoop> loops, double su,
                                                   double sv, bool curved,
                                                   EarClipWorkspace& workspace);
// The same into `out`, emptied first, for a caller that keeps its room from
// face to face. `loops` stays valid, its points no longer those it held
// (the single loop of a face is swapped into `out`, not copied).
void triangulate_parameter_loops_into(std::vector<FaceLoop>& loops, double su, double sv,
                                      bool curved, EarClipWorkspace& workspace,
                                      ParameterTriangulation& out);

// Draws a face's triangles into `mesh`: its points lifted onto the surface
// (`lifted`, one for each of `points`) with their normals, turned to the
// side the surface's normals point (flipped for `orientation` -1), in a
// material run of `material_id`; a curved face also gives its outline.
void draw_face_triangles(const BrepSurface& surface, bool curved, double orientation,
                         std::int64_t material_id, const std::vector<ParamPoint>& points,
                         const std::vector<Vec3>& lifted, const std::vector<std::uint32_t>& indices,
                         const EdgeKeySet& outline_edges, GeometryMesh& mesh);

// A held face refined and drawn into `mesh`, as it would have been drawn
// at once; its triangle count.
std::uint64_t draw_held_curved_face(const HeldCurvedFace& face, double tolerance,
                                    RefinementSeats* seats, RefinementGate* gate,
                                    GeometryMesh& mesh);

// Splits triangles of a curved face until every interior edge's midpoint
// lies within `tolerance` of its chord. A midpoint the surface cannot place
// (not finite) is never taken: the triangles there stay coarser, so a face
// whose unrefined points lie on the surface always draws. With a gate, the
// refinement waits for a place in it first.
void refine_curved_triangulation(const BrepSurface& surface, std::vector<ParamPoint>& points,
                                 std::vector<Vec3>& surface_points,
                                 std::vector<std::uint32_t>& indices,
                                 const EdgeKeySet& outline_edges, double tolerance,
                                 RefinementSeats* seats = nullptr, RefinementGate* gate = nullptr);

std::vector<std::pair<std::uint32_t, std::uint32_t>> face_outline_edges(
    const std::vector<std::uint32_t>& indices, const EdgeKeySet& outline_edges,
    std::uint32_t offset);

}  // namespace quelmar
