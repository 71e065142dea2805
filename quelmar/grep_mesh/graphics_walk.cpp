#include "quelmar/grep_mesh/graphics_walk.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quelmar/grep_mesh/class_names.hpp"
#include "quelmar/grep_mesh/face_loops.hpp"
#include "quelmar/grep_mesh/face_triangulation.hpp"
#include "quelmar/grep_mesh/faceted_mesh.hpp"
#include "quelmar/grep_mesh/geometry_fields.hpp"

namespace quelmar {

namespace {

bool trace_on() {
  static const bool on = std::getenv("RVT_TRACE") != nullptr;
  return on;
}

constexpr unsigned kTraceDepth = 21;

// Every object is walked once; the budget bounds what a record may cost.
bool enter(GraphicsWalkState& state, GrepBuild& build, std::uint64_t position) {
  if (state.visits_left == 0) {
    ++build.diagnostics.nodes_over_budget;
    return false;
  }
  --state.visits_left;
  if (state.visited[position]) {
    ++build.diagnostics.repeated_nodes;
    return false;
  }
  state.visited[position] = true;
  return true;
}

void walk_brep(const GrepClasses& grep, const DecodedRecord& record, std::uint64_t position,
               const Transform& transform, GrepBuild& build, GraphicsWalkState& state) {
  const bool identity = transform.is_identity();
  BrepEdgeList edges;
  GeometryMesh part;
  GeometryMesh& target = identity ? build.mesh : part;
  std::vector<SurfaceClassCount> statistics;
  FaceContext context{grep,  record,     position,        edges,
                      build, statistics, state.workspace, state.work_budget};
  for (const std::uint64_t face : record.field_pointer_targets(position, "m_pFaces")) {
    if (!enter(state, build, face)) continue;
    ++build.diagnostics.faces_attempted;
    auto done = triangulate_brep_face(context, face, target);
    if (!done) {
      ++build.diagnostics.faces_failed;
      ++build.diagnostics.failures[done.error()];
      continue;
    }
    if (!identity && !part.empty()) {
      build.mesh.append_transformed(part, transform);
      part.clear();
    }
  }
  for (const SurfaceClassCount& s : statistics) {
    auto& stat = build.diagnostics.surface_statistics[class_name_of_tag(*grep.table, s.tag)];
    stat.faces += s.faces;
    stat.triangles += s.triangles;
  }
}

void walk_poly_mesh(const DecodedRecord& record, std::uint64_t position, const Transform& transform,
                    GrepBuild& build) {
  const auto topology = first_pointer_target(record, position, "m_pFacetedTopology");
  if (!topology) return;
  const Object& node = record.objects[position].object;
  const std::int64_t material = node.field("m_materialID")
                                    ? field_number_id(node, "m_materialID")
                                    : field_number_id(node, "m_renderStyleId");
  auto part = faceted_topology_mesh(record.objects[*topology].object, material);
  if (!part) {
    ++build.diagnostics.failures["faceted topology"];
    return;
  }
  ++build.diagnostics.faceted_meshes;
  build.mesh.append_transformed(*part, transform);
}

}  // namespace

GraphicsWalkState::GraphicsWalkState(const DecodedRecord& record)
    : visited(record.objects.size(), false), work_budget(kGraphicsWorkPerRecord) {}

void walk_gnode_tree(const GrepClasses& grep, const DecodedRecord& record, std::uint64_t position,
                     const Transform& transform, GrepBuild& build, unsigned depth,
                     GraphicsWalkState& state) {
  if (depth > kMaxGraphicsDepth || position >= record.objects.size()) return;
  if (!enter(state, build, position)) return;
  const Object& node = record.objects[position].object;
  if (trace_on() && depth == kTraceDepth)
    std::fprintf(stderr, "%s\n",
                 fmt::format("deep node: pos {} tag 0x{:04x} subNodes {}", position, node.tag,
                             record.field_pointer_targets(position, "m_subNodes"))
                     .c_str());
  if (!node_visible(node)) {
    ++build.diagnostics.skipped_nodes;
    return;
  }
  switch (grep.kind_of(node.tag)) {
    case NodeKind::Filter: {
      // Each condition field separately, as stored: one failing list hides
      // the node.
      std::uint64_t before = 0;
      const auto& targets = position < record.pointer_targets.size()
                                ? record.pointer_targets[position]
                                : std::vector<std::uint64_t>{};
      for (const ObjectField& f : node.fields) {
        const std::size_t k = f.value.count_pointers();
        if (k != 0 && f.name_text() == "m_oConditions" && before + k <= targets.size()) {
          std::vector<std::uint64_t> conditions;
          for (std::size_t i = before; i < before + k; ++i)
            if (targets[i] != kNoPosition) conditions.push_back(targets[i]);
          if (!all_conditions_hold(grep, record, conditions)) {
            ++build.diagnostics.skipped_nodes;
            return;
          }
        }
        before += k;
      }
      [[fallthrough]];
    }
    case NodeKind::Group:
      for (const std::uint64_t child : record.field_pointer_targets(position, "m_subNodes"))
        walk_gnode_tree(grep, record, child, transform, build, depth + 1, state);
      return;
    case NodeKind::Brep: walk_brep(grep, record, position, transform, build, state); return;
    case NodeKind::PolyMesh: walk_poly_mesh(record, position, transform, build); return;
    case NodeKind::Instance: {
      const auto info_position = first_pointer_target(record, position, "m_instanceInfo");
      if (!info_position) return;
      const Object& info = record.objects[*info_position].object;
      Transform local = Transform::identity();
      if (const ArchiveValue* stored = info.field("m_Trf")) {
        const auto read = read_transform(*stored);
        if (!read) {
          // Drawing it at the parent's place would show it somewhere wrong.
          ++build.diagnostics.instances_unreadable_transform;
          return;
        }
        local = *read;
      }
      const Transform composed = Transform::compose(transform, local);
      if (const auto embedded = first_pointer_target(record, position, "m_oEmbeddedSymbolGRep")) {
        walk_gnode_tree(grep, record, *embedded, composed, build, depth + 1, state);
        return;
      }
      const ArchiveValue* grep_id = info.field("m_GRepId");
      const auto* grep_int = grep_id ? grep_id->get_if<av::Int>() : nullptr;
      build.instances.push_back(
          {composed, field_number_id(info, "m_symbolId"), grep_int ? grep_int->value : -1});
      return;
    }
    default: return;
  }
}

GrepBuild mesh_record_graphics(const GrepClasses& grep, const DecodedRecord& record) {
  GrepBuild build;
  if (!record.objects.empty()) {
    GraphicsWalkState state(record);
    walk_gnode_tree(grep, record, 0, Transform::identity(), build, 0, state);
  }
  build.diagnostics.triangles = build.mesh.indices.size() / 3;
  return build;
}

}  // namespace quelmar
