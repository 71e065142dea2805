/*
 * Meshes the graphics records of one file, checks the results and sums them into a report that can
 * be printed. mesh_file_report drives the pass: each record is decoded, meshed whole, checked
 * against its stored box, then handed to check_brep_nodes, which triangulates its faces again one
 * by one so that a fault can be tied to a face or a node. A record that does not decode is only
 * counted; a class table or scan that fails ends the pass with an error. Counts cover everything
 * checked, while the outlier lists stop at a fixed length.
 */
#include "quelmar/grep_mesh/mesh_report.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/grep_mesh/face_triangulation.hpp"
#include "quelmar/grep_mesh/graphics_records.hpp"
#include "quelmar/grep_mesh/graphics_walk.hpp"
#include "quelmar/grep_mesh/mesh_checks.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {

namespace {

// Factor from parameter area to real area: the length of the cross product of the plane's axes.
// Perpendicular axes of length 2 and 3 give 6, unit ones give 1. The surface must already be known
// to be a plane, as std::get throws otherwise.
double plane_area_scale(const BrepSurface& s) {
  const auto& p = std::get<surface::Plane>(s);
  const Vec3& x = p.x_axis;
  const Vec3& y = p.y_axis;
  const Vec3 c{x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
  return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

// Every edge of the node lies between two of the node's own faces: the
// stored topology says the faces enclose a volume.
bool closed_face_set(const DecodedRecord& record, std::uint64_t node,
                     const std::vector<std::uint64_t>& faces) {
  // The faces come as positions in record.objects, but an edge names its faces by stored index, so
  // they are translated before comparing.
  std::vector<std::uint32_t> face_indices;
  for (const std::uint64_t f : faces)
    if (record.objects[f].index) face_indices.push_back(*record.objects[f].index);
  // binary_search below needs the order.
  std::sort(face_indices.begin(), face_indices.end());
  const auto edges = record.field_pointer_targets(node, "m_pEdges");
  // Without this a node with no edges would pass as closed, since the loop would find nothing to
  // reject.
  if (edges.empty() || face_indices.empty()) return false;
  for (const std::uint64_t e : edges) {
    const ArchiveValue* sides = record.objects[e].object.field("m_pFace");
    const auto* list = sides ? sides->get_if<av::List>() : nullptr;
    // An edge that does not list exactly two sides cannot join two faces, so the set is open.
    if (!list || list->items.size() != 2) return false;
    for (const ArchiveValue& side : list->items) {
      const auto* ref = side.get_if<av::Ref>();
      if (!ref || !std::binary_search(face_indices.begin(), face_indices.end(), ref->index))
        return false;
    }
  }
  return true;
}

// Every boundary-representation node on its own: each planar face compared
// with the area of its loops, and each closed face set checked for open
// edges in its mesh.
void check_brep_nodes(const GrepClasses& grep, const DecodedRecord& record, std::uint64_t id,
                      MeshFileReport& report) {
  // Receives whatever the triangulation writes besides the mesh and is dropped at the end, so
  // these repeated faces do not add to the report's diagnostics.
  GrepBuild scratch;
  EarClipWorkspace workspace;
  // One budget serves all nodes of the record, not one for each.
  std::uint64_t budget = kGraphicsWorkPerRecord;
  for (std::uint64_t node = 0; node < record.objects.size(); ++node) {
    if (grep.kind_of(record.objects[node].object.tag) != NodeKind::Brep) continue;
    // Shared by the faces of this node through the context, and fresh for the next node.
    BrepEdgeList edges;
    std::vector<SurfaceClassCount> statistics;
    FaceContext cx{grep, record, node, edges, scratch, statistics, workspace, budget};
    const auto faces = record.field_pointer_targets(node, "m_pFaces");
    GeometryMesh node_mesh;
    bool every_face_drawn = true;
    for (const std::uint64_t face : faces) {
      GeometryMesh mesh;
      // A face without triangles leaves a gap in the node's mesh, so the set is marked as
      // incomplete, and there is no area to compare.
      if (!triangulate_brep_face(cx, face, mesh) || mesh.indices.empty()) {
        every_face_drawn = false;
        continue;
      }
      // Gathered for the whole node because the open-edge check needs both faces of an edge in one
      // mesh.
      node_mesh.append_transformed(mesh, Transform::identity());
      const auto surfaces = record.field_pointer_targets(face, "m_pSurf");
      const ObjectEntry& entry = record.objects[face];
      auto surface = read_surface_definition(grep, record, surfaces.front());
      if (!surface || !surface_is_plane(*surface)) continue;
      // The loops are collected with their own edge list and budget, so the comparison neither
      // reuses the triangulation's edges nor spends its work allowance.
      BrepEdgeList own_edges;
      std::uint64_t own_budget = kGraphicsWorkPerRecord;
      auto loops =
          collect_face_loops(record, face, *entry.index, *surface, node, own_edges, own_budget);
      if (!loops) continue;
      // Loop area is measured in the plane's parameters and mesh area in space, hence the scale.
      // Loops of 50 on axes that scale by 2 should mesh to 100.
      const double want = loops_area(loops->loops) * plane_area_scale(*surface);
      const double got = check_mesh(mesh).area;
      ++report.planar_faces_checked;
      // The fixed 1e-6 keeps tiny faces from failing on rounding alone, where the relative part is
      // almost nothing. The negated test makes a NaN on either side a mismatch.
      if (!(std::abs(want - got) <= kFaceAreaTolerance * std::abs(want) + 1e-6)) {
        ++report.planar_face_mismatches;
        if (report.face_outliers.size() < kReportOutliers)
          report.face_outliers.push_back({id, face, want, got});
      }
    }
    if (!closed_face_set(record, node, faces)) continue;
    // Tested before the set is counted: a missing face would show up as open edges and be blamed
    // on the triangulation of its neighbours.
    if (!every_face_drawn) {
      ++report.closed_sets_not_drawn_whole;
      continue;
    }
    ++report.closed_face_sets;
    const std::uint64_t open = check_mesh(node_mesh).open_edges;
    report.open_edges += open;
    if (open == 0) ++report.watertight_face_sets;
  }
}

}  // namespace

// Takes m_tightbBox if it reads as six numbers and the first is finite, else m_bBox on the same
// terms, else nothing.
std::optional<std::array<double, 6>> stored_graphics_box(const Object& root) {
  for (const char* name : {"m_tightbBox", "m_bBox"})
    if (const ArchiveValue* v = root.field(name))
      if (auto box = v->numbers6(); box && std::isfinite((*box)[0])) return box;
  return std::nullopt;
}

// Compares all six bounds, each within a fixed allowance plus a share of the stored box's
// diagonal, so large models get more slack. A NaN in either box counts as disagreement.
bool boxes_agree(const std::array<double, 6>& stored, const std::array<double, 6>& mesh) {
  double diagonal = 0;
  for (int c = 0; c < 3; ++c) diagonal += (stored[3 + c] - stored[c]) * (stored[3 + c] - stored[c]);
  const double tolerance = kBoxToleranceFeet + kBoxToleranceShare * std::sqrt(diagonal);
  for (int i = 0; i < 6; ++i)
    if (!(std::abs(stored[i] - mesh[i]) <= tolerance)) return false;
  return true;
}

RvtResult<MeshFileReport> mesh_file_report(const RvtFile& file) {
  auto table = quelmar::class_table(file);
  if (!table) return fail(table.error());
  const GrepClasses grep = GrepClasses::from_class_table(*table);
  const ClassTable& classes = **table;
  // A file whose schema has no such class still gives a report, with zero graphics records, rather
  // than an error.
  const auto grep_tag = classes.tag_of("GRep");
  const unsigned id_width = element_id_width(classes);
  const OverrideLengths no_overrides;
  MeshFileReport report;
  auto scanned = for_each_graphics_batch(
      file, id_width,
      [&](std::span<const std::uint8_t> bytes, std::span<const RecordSpan> records) {
        for (const RecordSpan& span : records) {
          // The class tag takes the first two bytes, which must lie within both the record and the
          // batch before they are loaded.
          if (span.len < 2 || span.offset + 2 > bytes.size()) continue;
          const std::uint16_t tag = load_u16le(bytes.data() + span.offset);
          if (!grep_tag || !classes.derives_from(tag, *grep_tag)) continue;
          ++report.graphics_records;
          report.graphics_bytes += span.len;
          // Meshed, checked and dropped: its field lists go in an arena of its own.
          const ArenaDecodedRecord decoded(classes, no_overrides, bytes, span, LongByteLists::Kept,
                                           NumberLists::Packed);
          const DecodedRecord& record = decoded.record();
          // A record that decoded only in part is counted as an error and not meshed, so its gaps
          // do not distort the mesh figures.
          if (record.error || record.objects.empty()) {
            ++report.decode_errors;
            continue;
          }
          const GrepBuild build = mesh_record_graphics(grep, record);
          add_build_diagnostics(report.diagnostics, build, classes);
          report.triangles += build.diagnostics.triangles;
          // Counted before the exit below, so records that hold only instances and no triangles of
          // their own are included.
          report.unresolved_instances += build.instances.size();
          if (build.diagnostics.triangles == 0) continue;
          ++report.meshed_records;
          const MeshCheck check = check_mesh(build.mesh);
          report.non_finite_vertices += check.non_finite_vertices;
          report.indices_out_of_range += check.indices_out_of_range;
          report.zero_area_triangles += check.zero_area_triangles;
          // Instances placed elsewhere widen the stored box but not this mesh.
          const auto stored = stored_graphics_box(*record.root());
          // Empty if no vertex is finite; such a record is left out of the box comparison instead
          // of counting against it.
          const auto mesh = mesh_bounds(build.mesh);
          if (stored && mesh && build.instances.empty()) {
            ++report.boxes_compared;
            if (boxes_agree(*stored, *mesh)) {
              ++report.boxes_agreeing;
            } else if (report.box_outliers.size() < kReportOutliers) {
              report.box_outliers.push_back({span.id, *stored, *mesh});
            }
          }
          check_brep_nodes(grep, record, span.id, report);
        }
      });
  // The figures gathered up to a failed scan are dropped with the report.
  if (!scanned) return fail(scanned.error());
  return report;
}

// Gives one block of text, each line ended by a newline. Failure, surface and outlier lines appear
// only where there is something to list.
std::string format_mesh_report(const std::string& name, const MeshFileReport& r) {
  const auto& d = r.diagnostics;
  std::string out = fmt::format(
      "{}: {} graphics records ({} bytes), {} decode errors, {} meshed, {} triangles, {} "
      "unresolved "
      "instances\n  faces: {} attempted, {} failed, {} skipped for their flag; nodes: {} hidden, "
      "{} "
      "repeated, {} over budget; {} instances with unreadable transforms; {} faceted meshes\n",
      name, r.graphics_records, r.graphics_bytes, r.decode_errors, r.meshed_records, r.triangles,
      r.unresolved_instances, d.faces_attempted, d.faces_failed, d.faces_skipped_for_flag,
      d.skipped_nodes, d.repeated_nodes, d.nodes_over_budget, d.instances_unreadable_transform,
      d.faceted_meshes);
  for (const auto& [text, count] : d.failures)
    out += fmt::format("  skipped: {} × {}\n", count, text);
  for (const auto& [label, count] : d.unsupported_surfaces)
    out += fmt::format("  unsupported surface: {} × {}\n", count, label);
  // Matches are shown out of those checked: 20 planar faces with 3 mismatches print as 17/20.
  out += fmt::format(
      "  checks: {} non-finite vertices, {} indices out of range, {} zero-area triangles; boxes "
      "{}/{} agree; planar faces {}/{} match their loops; {}/{} closed face sets watertight ({} "
      "open "
      "edges; {} not drawn whole)\n",
      r.non_finite_vertices, r.indices_out_of_range, r.zero_area_triangles, r.boxes_agreeing,
      r.boxes_compared, r.planar_faces_checked - r.planar_face_mismatches, r.planar_faces_checked,
      r.watertight_face_sets, r.closed_face_sets, r.open_edges, r.closed_sets_not_drawn_whole);
  // These lists are capped, so they can be shorter than the mismatch counts above.
  for (const auto& o : r.box_outliers)
    out += fmt::format("  box outlier id {}: stored {} mesh {}\n", o.id, fmt::join(o.stored, " "),
                       fmt::join(o.mesh, " "));
  for (const auto& o : r.face_outliers)
    out += fmt::format("  face outlier id {} face {}: loops {} mesh {}\n", o.id, o.face,
                       o.loops_area, o.mesh_area);
  return out;
}

}  // namespace quelmar
