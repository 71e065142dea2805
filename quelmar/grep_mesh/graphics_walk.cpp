#include "quelmar/grep_mesh/graphics_walk.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/grep_mesh/face_loops.hpp"
#include "quelmar/grep_mesh/face_triangulation.hpp"
#include "quelmar/grep_mesh/faceted_mesh.hpp"
#include "quelmar/grep_mesh/geometry_fields.hpp"
#include "quelmar/grep_mesh/recent_mesh_lists.hpp"
#include "quelmar/grep_mesh/refinement_seats.hpp"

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
    ++build.diagnostics.note().nodes_over_budget;
    return false;
  }
  --state.visits_left;
  if (state.visited[position]) {
    ++build.diagnostics.note().repeated_nodes;
    return false;
  }
  state.visited[position] = true;
  return true;
}

// The ear clipping buffers of the faces triangulated on this thread, kept
// from record to record (each record's walk allocated its own, a few
// allocations a wall): scratch only, its contents never reach a result. A
// face never runs inside another on one thread: the walk waits only
// between faces, for faces of its own node or held faces drawn.
EarClipWorkspace& thread_face_workspace() {
  thread_local EarClipWorkspace workspace;
  return workspace;
}

// What a thread keeps of its face buffers from body to body where the
// walk keeps no large room between bodies (`GrepClasses::keep_face_buffers`
// cleared, a small file): the room of a wall's body, its loops' points
// among them, under 2 KB a thread. Let go of whole after every body, each
// body of such a file grew its faces, their counts by surface and its
// loops' points anew, some eight heap blocks a wall. Kept up to 32 items, a
// project of curtain walls (1 MB) held 20 KB more at its peak on 8 threads
// (3.52 times its file against 3.50), for 300 blocks fewer of 57,600.
constexpr std::size_t kSmallFileKeptItems = 16;

// Gives back the room of a face far larger than real ones (a hostile
// record's) instead of keeping it for the thread's later faces; all of the
// thread's face buffers but a small body's, where the walk keeps no large
// room between bodies.
void release_face_buffers(const GrepClasses& grep, EarClipWorkspace& workspace) {
  constexpr std::size_t kKeptNodes = 1 << 14;
  const std::size_t kept = grep.keep_face_buffers ? kKeptNodes : kSmallFileKeptItems;
  release_thread_face_scratch();
  if (!grep.keep_face_buffers) release_thread_loop_buffers(kSmallFileKeptItems);
  if (workspace.nodes.capacity() > kept || workspace.points.capacity() > kept)
    workspace = EarClipWorkspace{};
}

// A body's faces and its counts by surface class, kept by the thread from
// body to body as its face buffers are (each body allocated both anew): a
// body's walk never runs inside another's on one thread, which waits only
// for faces of its own body or held faces drawn.
struct BodyScratch {
  std::vector<std::uint64_t> faces;
  std::vector<SurfaceClassCount> statistics;
};

BodyScratch& thread_body_scratch() {
  thread_local BodyScratch scratch;
  return scratch;
}

// The room of a body of far more faces than real ones is given back, and
// all but a small body's where the walk keeps no large room between bodies.
void release_body_scratch(const GrepClasses& grep, BodyScratch& scratch) {
  constexpr std::size_t kKeptFaces = 1 << 10;
  const std::size_t kept = grep.keep_face_buffers ? kKeptFaces : kSmallFileKeptItems;
  if (scratch.faces.capacity() > kept || scratch.statistics.capacity() > kept)
    scratch = BodyScratch{};
}

// One face triangulated on its own, to be merged in face order.
struct SplitFace {
  GeometryMesh mesh;
  GrepBuild notes;  // the counters the face adds (its mesh stays in `mesh`)
  std::vector<SurfaceClassCount> statistics;
  std::expected<void, std::string> done;
  std::uint64_t work = 0;  // of the record's work budget
};

void merge_statistics(std::vector<SurfaceClassCount>& into,
                      const std::vector<SurfaceClassCount>& more) {
  for (const SurfaceClassCount& m : more) {
    auto same = std::find_if(into.begin(), into.end(),
                             [&](const SurfaceClassCount& c) { return c.tag == m.tag; });
    if (same == into.end()) {
      into.push_back(m);
    } else {
      same->faces += m.faces;
      same->triangles += m.triangles;
    }
  }
}

void count_failure(GrepBuild& build, const std::string& text) {
  GraphicsDiagnostics& noted = build.diagnostics.note();
  ++noted.faces_failed;
  ++noted.failures[text];
}

// A face held unrefined: what the record draws next goes after it.
void hold_face(GrepBuild& build, HeldCurvedFace&& face, const Transform& transform) {
  face.transformed = !transform.is_identity();
  if (face.transformed) face.transform = transform;
  build.held.push_back(std::move(face));
}

// The record stops holding curved faces: those it held are drawn at once,
// and what comes after is refined as it comes.
void stop_holding(const GrepClasses& grep, GrepBuild& build, bool& hold_curved) {
  if (!hold_curved) return;
  hold_curved = false;
  draw_held_faces(grep, build);
}

// The faces one after another: the reference behaviour.
void triangulate_in_order(FaceContext& context, std::span<const std::uint64_t> faces,
                          const Transform& transform, GrepBuild& build, bool& hold_curved) {
  const bool identity = transform.is_identity();
  GeometryMesh part;
  std::optional<HeldCurvedFace> held;
  for (const std::uint64_t face : faces) {
    context.held = hold_curved ? &held : nullptr;
    auto done = triangulate_brep_face(context, face, identity ? build.tail() : part);
    if (!done) {
      count_failure(build, done.error());
      continue;
    }
    if (held) {
      hold_face(build, std::move(*held), transform);
      held.reset();
      if (build.held.size() > kMostHeldCurvedFaces) stop_holding(context.grep, build, hold_curved);
    } else if (!identity && !part.empty()) {
      build.tail().append_transformed(part, transform);
      part.clear();
    }
  }
  context.held = nullptr;
}

// The faces of one node on all cores. A few faces of a large curved body
// can cost tens of milliseconds each, and one such record would otherwise
// hold a whole multi-core pass back. Each face runs with the budget its run
// started with and reports what it used; merged in face order, a face is
// taken as it came out only if it also fitted in what the faces before it
// left over — the same test a face run in order would pass. From the first
// face where that is not certain (out of budget, or over what is left), the
// rest runs in order again, so the result never depends on the number of
// threads or on how the faces were split.
//
// The faces run kSplitFacesPerRun at a time: each face held its mesh and
// its notes until all of them were merged, and a body of hundreds of faces
// (a text element's letters) held some 300 KB of them beside its decoded
// record. A run starts with what the runs before it left; a face that fits
// in what is left at its turn fits in that too, and comes out the same.
std::size_t triangulate_run(FaceContext& context, std::span<const std::uint64_t> faces,
                            const Transform& transform, GrepBuild& build, RefinementSeats& seats) {
  std::vector<SplitFace> split(faces.size());
  const std::uint64_t budget_at_start = context.work_budget;
  // Isolated: a thread waiting here for the faces others took runs only
  // faces of this node, never another record's decoding, which would stack a
  // second decoded record and its mesh on top of this one.
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, faces.size(), 1),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        EarClipWorkspace& workspace = thread_face_workspace();
                        for (std::size_t i = range.begin(); i != range.end(); ++i) {
                          SplitFace& out = split[i];
                          std::uint64_t budget = budget_at_start;
                          FaceContext own{context.grep,  context.record, context.node_position,
                                          context.edges, out.notes,      out.statistics,
                                          workspace,     budget,         &seats};
                          own.bytes = context.bytes;
                          own.edge_bytes = context.edge_bytes;
                          out.done = triangulate_brep_face(own, faces[i], out.mesh);
                          out.work = budget_at_start - budget;
                        }
                        release_face_buffers(context.grep, workspace);
                      });
  });
  // The faces taken as they came out: those before the first that ran out
  // of budget or used more than the faces before it left over.
  std::size_t taken = 0;
  std::size_t vertices = 0, indices = 0;
  for (std::uint64_t left = context.work_budget; taken < split.size(); ++taken) {
    const SplitFace& face = split[taken];
    const bool out_of_budget = !face.done && face.done.error() == kWorkLimitText;
    if (out_of_budget || face.work > left) break;
    left -= face.work;
    vertices += face.mesh.vertex_count();
    indices += face.mesh.indices.size();
  }
  // The node's triangles are held about once, not several times: the mesh
  // gets the room of the taken faces at once, and each face's own mesh goes
  // as soon as it is appended. A large curved body otherwise held every
  // face, the mesh grown by doublings and the faces run again in order, all
  // beside its decoded record.
  build.tail().reserve_for(vertices, indices);
  const bool identity = transform.is_identity();
  for (std::size_t i = 0; i < taken; ++i) {
    SplitFace& face = split[i];
    context.work_budget -= face.work;
    build.diagnostics.merge(face.notes.diagnostics);
    merge_statistics(context.statistics, face.statistics);
    if (!face.done) {
      count_failure(build, face.done.error());
    } else if (identity) {
      build.tail().append(face.mesh);
    } else if (!face.mesh.empty()) {
      build.tail().append_transformed(face.mesh, transform);
    }
    face.mesh = {};
  }
  return taken;
}

void triangulate_split(FaceContext& context, std::span<const std::uint64_t> faces,
                       const Transform& transform, GrepBuild& build) {
  // The node's edge pool, read once for every face that chains it: each
  // face reading its own copy made the split slower than the faces in order.
  // Filled here, the faces only read it.
  if (!context.edges.edges)
    context.edges.edges =
        pointer_targets_named(context.record, context.node_position, "m_pEdges"_field);
  RefinementSeats seats(context.grep.refinement_seats);
  for (std::size_t first = 0; first < faces.size(); first += kSplitFacesPerRun) {
    const std::span<const std::uint64_t> run =
        faces.subspan(first, std::min(kSplitFacesPerRun, faces.size() - first));
    const std::size_t taken = triangulate_run(context, run, transform, build, seats);
    if (taken == run.size()) continue;
    // The faces not taken went with their run, before the rest runs in order.
    bool hold_curved = false;
    triangulate_in_order(context, faces.subspan(first + taken), transform, build, hold_curved);
    return;
  }
}

// Whether the face at `position`, decoded without values, may lie on a
// surface that is no plane: told by the surface among the objects it owns,
// not read from its bytes (which its triangulation reads once more); one
// that owns none (a surface shared with a face before it) cannot be told.
// Looked for from the last: the faces of the records met so far own their
// surface after the other objects they own, which a look from the first
// passed over for every face of a body. A face that owned surfaces of two
// kinds (never met) is only split or not by the other: either way draws
// the same.
bool may_be_curved(const GrepClasses& grep, const DecodedRecord& record, std::uint64_t position) {
  if (position >= record.children.size()) return true;
  const auto& children = record.children[position];
  for (auto at = children.end(); at != children.begin();) {
    const std::uint64_t child = *--at;
    if (child >= record.objects.size()) continue;
    const NodeKind kind = grep.kind_of(record.objects[child].object.tag);
    if (kind >= NodeKind::Plane && kind <= NodeKind::HermiteSurf) return kind != NodeKind::Plane;
  }
  return true;
}

// Whether a node's faces are worth a parallel section of their own. A
// plane is never refined, so a few planar faces cost microseconds: the
// arena, the isolation and a mesh, counters and statistics of each face
// to merge after cost a wall's eight faces more than their triangles.
// Any face whose surface is not a plane (or cannot be told) may be a
// large refinement and splits the node. Either way gives the same result;
// this only says which is quicker.
bool worth_splitting(const GrepClasses& grep, const DecodedRecord& record,
                     std::span<const std::uint64_t> faces, const GraphicsWalkState& state) {
  if (faces.size() < state.split_faces_from) return false;
  if (faces.size() >= state.split_planar_faces_from) return true;
  // Cleared, the faces run in order without the look at every surface.
  if (!grep.split_curved_faces) return false;
  // Told by the class tag the surface pointer carries, which needs no walk
  // of the face's pointers to the surface object; for a face decoded
  // without values, by the class of the surface it owns.
  return std::ranges::any_of(faces, [&](std::uint64_t face) {
    const Object& object = record.objects[face].object;
    if (object.fields.empty() && grep.is_bare(object.tag)) return may_be_curved(grep, record, face);
    const ArchiveValue* surface = last_field_named(object, "m_pSurf"_field);
    const auto* pointer = surface ? surface->get_if<av::Ptr>() : nullptr;
    return !pointer || grep.kind_of(pointer->tag) != NodeKind::Plane;
  });
}

void walk_brep(const GrepClasses& grep, const DecodedRecord& record, std::uint64_t position,
               const Transform& transform, GrepBuild& build, GraphicsWalkState& state) {
  // Entering a face touches only the walk's bookkeeping, never what a face
  // triangulates to, so all faces are entered first (with room for a body
  // of few faces made at once, not grown face by face).
  BodyScratch& scratch = thread_body_scratch();
  std::vector<std::uint64_t>& faces = scratch.faces;
  faces.clear();
  faces.reserve(16);
  for_each_pointer_target_named(record, position, "m_pFaces"_field, [&](std::uint64_t face) {
    if (!enter(state, build, face)) return true;
    ++build.diagnostics.faces_attempted;
    faces.push_back(face);
    return true;
  });
  BrepEdgeList edges;
  std::vector<SurfaceClassCount>& statistics = scratch.statistics;
  statistics.clear();
  EarClipWorkspace& workspace = thread_face_workspace();
  FaceContext context{grep,  record,     position,  edges,
                      build, statistics, workspace, state.work_budget};
  context.bytes = state.bytes ? state.bytes : state.quiet_bytes;
  context.edge_bytes = state.node_bytes;
  // Not for a record read again from its bytes: it is read so to hold
  // little of its faces' parts at a time, and the readings would hold the
  // points of its edges waiting for their second face.
  EdgeReadings readings;
  if (!state.bytes) context.edge_readings = &readings;
  if (worth_splitting(grep, record, faces, state)) {
    // A body of many faces is refined in the walk, on all cores.
    stop_holding(grep, build, state.hold_curved);
    triangulate_split(context, faces, transform, build);
  } else if (faces.size() >= state.split_faces_from) {
    // What the split would give, without its parallel section: the record
    // stops holding as it would, and the faces run one after another.
    stop_holding(grep, build, state.hold_curved);
    bool hold_curved = false;
    triangulate_in_order(context, faces, transform, build, hold_curved);
  } else {
    triangulate_in_order(context, faces, transform, build, state.hold_curved);
  }
  release_face_buffers(grep, workspace);
  build.diagnostics.add_surfaces(statistics);
  release_body_scratch(grep, scratch);
}

void walk_poly_mesh(const DecodedRecord& record, std::uint64_t position, const Transform& transform,
                    GrepBuild& build) {
  const auto topology = first_pointer_target(record, position, "m_pFacetedTopology"_field);
  if (!topology) return;
  const Object& node = record.objects[position].object;
  const std::int64_t material = last_field_named(node, "m_materialID"_field)
                                    ? field_number_id(node, "m_materialID"_field)
                                    : field_number_id(node, "m_renderStyleId"_field);
  auto part = faceted_topology_mesh(record.objects[*topology].object, material);
  if (!part) {
    ++build.diagnostics.note().failures["faceted topology"];
    return;
  }
  ++build.diagnostics.faceted_meshes;
  build.tail().append_transformed(*part, transform);
}

// The mesh a thread's records are drawn into, its room kept from record to
// record; each record keeps a copy of its own size. Drawn into the record's
// own mesh, a wall's faces grew its vertices and indices by doublings, a
// few allocations and copies a wall, and the mesh was copied once more to
// its size at the end.
struct RecordMeshRoom {
  GeometryMesh mesh;
  // The walk's marks of the objects it entered, by position: their room too
  // was allocated for every record.
  std::vector<bool> visited;
  bool in_use = false;  // a record meshed while another is (never, but then it draws on its own)
};

RecordMeshRoom& thread_record_mesh_room() {
  thread_local RecordMeshRoom room;
  return room;
}

// A list of the room's exactly its size: one of `recent`'s where it has the
// same, given one.
template <class T>
SharedList<T> exact_list(const SharedList<T>& room, RecentLists<T>* recent) {
  if (recent) return recent->shared_or_copied(room.items());
  // An empty list stays without a block, as a mesh's untouched lists are.
  if (room.empty()) return {};
  return std::vector<T>(room.begin(), room.end());
}

// The mesh with its room exactly its size, as `shrink_to_fit` leaves it.
GeometryMesh exact_copy(GeometryMesh& mesh, RecentMeshLists* recent) {
  GeometryMesh exact;
  exact.positions.assign(mesh.positions.begin(), mesh.positions.end());
  exact.normals = exact_list(mesh.normals, recent ? &recent->normals : nullptr);
  exact.indices = exact_list(mesh.indices, recent ? &recent->indices : nullptr);
  exact.material_runs.assign(mesh.material_runs.begin(), mesh.material_runs.end());
  exact.analytic_faces = std::move(mesh.analytic_faces);
  exact.analytic_faces.shrink_to_fit();
  return exact;
}

// Whether the mesh's vertices and indices take all the room they have.
bool fills_its_room(const GeometryMesh& mesh) {
  return mesh.positions.capacity() == mesh.positions.size() &&
         mesh.normals.capacity() == mesh.normals.size() &&
         mesh.indices.capacity() == mesh.indices.size();
}

// Gives the room back for the thread's next record, emptied; the room of a
// record far larger than a wall's (hundreds of vertices) is let go instead
// of kept, so that a thread holds at most some 24 KB of it between records:
// every thread of an eight-thread open holds its room to the end, and a
// small project's peak is weighed against its file.
void give_back_room(RecordMeshRoom& room, GeometryMesh&& mesh) {
  // The longest list the recent ones keep is the room's size: a list that
  // would not fit the room kept is seldom repeated.
  constexpr std::size_t kKeptFloats = kMostRecentListItems;
  room.in_use = false;
  if (mesh.positions.capacity() > kKeptFloats || mesh.normals.capacity() > kKeptFloats ||
      mesh.indices.capacity() > kKeptFloats)
    return;
  mesh.clear();
  room.mesh = std::move(mesh);
}

}  // namespace

bool HiddenNodesQuiet::quiet_below(const DecodedRecord& so_far, std::uint64_t owner,
                                   std::uint64_t position, const Object& object) const {
  // Most objects asked are a body's faces, loops and edges, told by their
  // class alone: the node's test goes apart, so that they return before
  // the frame it needs is set up, which was some half of what asking each
  // of them cost.
  const NodeKind kind = grep_.kind_of(object.tag);
  if (kind != NodeKind::Group && kind != NodeKind::Filter && kind != NodeKind::Brep) return false;
  // The test `walk_gnode_tree` makes of the node, on the same fields.
  if (grep_.is_narrowed(object.tag)) return false;
  return hidden_node_quiet(so_far, owner, position, object);
}

bool HiddenNodesQuiet::hidden_node_quiet(const DecodedRecord& so_far, std::uint64_t owner,
                                         std::uint64_t position, const Object& object) const {
  const bool visible = node_visible(object);
  if (tested_) tested_->note(position, visible);
  if (visible) return false;
  if (owner == kNoPosition) return position == 0;
  if (owner >= so_far.objects.size() || owner >= so_far.pointer_targets.size()) return false;
  switch (grep_.kind_of(so_far.objects[owner].object.tag)) {
    case NodeKind::Group:
    case NodeKind::Filter: {
      if (tested_) return tested_->listed_nodes().lists(so_far, owner, position);
      FirstListedNodes listed;
      return listed.lists(so_far, owner, position);
    }
    case NodeKind::Instance:
      return first_pointer_target(so_far, owner, "m_oEmbeddedSymbolGRep"_field) == position;
    default: return false;
  }
}

bool FirstListedNodes::lists(const DecodedRecord& so_far, std::uint64_t owner,
                             std::uint64_t position) {
  if (owner != owner_) {
    // Looked for among the group's first nodes alone: each of a group's
    // thousands of nodes (a hostile record's) would cost their number.
    owner_ = owner;
    count_ = 0;
    next_ = 0;
    for_each_pointer_target_named(so_far, owner, "m_subNodes"_field, [&](std::uint64_t node) {
      nodes_[count_] = node;
      return ++count_ < nodes_.size();
    });
  }
  for (std::size_t looked_at = 0, i = next_; looked_at < count_; ++looked_at) {
    if (nodes_[i] == position) {
      next_ = i + 1 == count_ ? 0 : i + 1;
      return true;
    }
    i = i + 1 == count_ ? 0 : i + 1;
  }
  return false;
}

void NodeVisibility::make_room(std::uint64_t position) {
  const std::size_t needed = static_cast<std::size_t>(position) + 1;
  const std::size_t room = std::max(needed, 2 * room_);
  if (heap_.empty()) {
    heap_.reserve(room);
    heap_.assign(first_.begin(), first_.end());
  }
  heap_.resize(room, 0);
  marks_ = heap_.data();
  room_ = heap_.size();
}

void NodeVisibility::restart_rounds() {
  std::fill(marks_, marks_ + room_, std::uint8_t{0});
  round_ = kFirstRound;
}

GraphicsWalkState::GraphicsWalkState(const DecodedRecord& record)
    : visited(record.objects.size(), false), work_budget(kGraphicsWorkPerRecord) {}

GraphicsWalkState::GraphicsWalkState(const DecodedRecord& record, std::vector<bool>&& visited_room)
    : visited(std::move(visited_room)), work_budget(kGraphicsWorkPerRecord) {
  visited.assign(record.objects.size(), false);
}

namespace {

// The node at `position`, entered, with its values; `found`, the node's
// graphics-info test as made at the decode, when it was made of `node`.
void walk_node(const GrepClasses& grep, const DecodedRecord& record, std::uint64_t position,
               const Object& node, NodeVisibility::Found found, const Transform& transform,
               GrepBuild& build, unsigned depth, GraphicsWalkState& state) {
  if (trace_on() && depth == kTraceDepth)
    std::fprintf(stderr, "%s\n",
                 fmt::format("deep node: pos {} tag 0x{:04x} subNodes {}", position, node.tag,
                             pointer_targets_named(record, position, "m_subNodes"_field))
                     .c_str());
  const bool visible = found == NodeVisibility::Found::Untested
                           ? node_visible(node)
                           : found == NodeVisibility::Found::Visible;
  if (!visible) {
    ++build.diagnostics.skipped_nodes;
    return;
  }
  switch (grep.kind_of(node.tag)) {
    case NodeKind::Filter: {
      // Each condition field separately, as stored: one failing list hides
      // the node. The node's targets are viewed where the record holds
      // them, each field's conditions a part of them: held as a copy of the
      // record's list, the conditions copied out again, a filter took a
      // heap block or two. A target not decoded (`kNoPosition`) lies
      // outside the record, which `all_conditions_hold` passes over.
      std::uint64_t before = 0;
      std::span<const std::uint64_t> targets;
      if (position < record.pointer_targets.size()) {
        const PositionList& listed = record.pointer_targets[position];
        targets = {listed.data(), listed.size()};
      }
      for (const ObjectField& f : node.fields) {
        const std::size_t k = f.value.count_pointers();
        if (k != 0 && f.name == "m_oConditions"_field && before + k <= targets.size()) {
          if (!all_conditions_hold(grep, record, targets.subspan(before, k))) {
            ++build.diagnostics.skipped_nodes;
            return;
          }
        }
        before += k;
      }
      [[fallthrough]];
    }
    case NodeKind::Group:
      for_each_pointer_target_named(record, position, "m_subNodes"_field, [&](std::uint64_t child) {
        walk_gnode_tree(grep, record, child, transform, build, depth + 1, state);
        return true;
      });
      return;
    case NodeKind::Brep: walk_brep(grep, record, position, transform, build, state); return;
    case NodeKind::PolyMesh: walk_poly_mesh(record, position, transform, build); return;
    case NodeKind::Instance: {
      const auto info_position = first_pointer_target(record, position, "m_instanceInfo"_field);
      if (!info_position) return;
      const Object& info = record.objects[*info_position].object;
      Transform local = Transform::identity();
      if (const ArchiveValue* stored = last_field_named(info, "m_Trf"_field)) {
        const auto read = read_transform(*stored);
        if (!read) {
          // Drawing it at the parent's place would show it somewhere wrong.
          ++build.diagnostics.note().instances_unreadable_transform;
          return;
        }
        local = *read;
      }
      const Transform composed = Transform::compose(transform, local);
      if (const auto embedded =
              first_pointer_target(record, position, "m_oEmbeddedSymbolGRep"_field)) {
        walk_gnode_tree(grep, record, *embedded, composed, build, depth + 1, state);
        return;
      }
      const ArchiveValue* grep_id = last_field_named(info, "m_GRepId"_field);
      const auto* grep_int = grep_id ? grep_id->get_if<av::Int>() : nullptr;
      build.instances.push_back(
          {composed, field_number_id(info, "m_symbolId"_field), grep_int ? grep_int->value : -1});
      return;
    }
    default: return;
  }
}

}  // namespace

void walk_gnode_tree(const GrepClasses& grep, const DecodedRecord& record, std::uint64_t position,
                     const Transform& transform, GrepBuild& build, unsigned depth,
                     GraphicsWalkState& state) {
  if (depth > kMaxGraphicsDepth || position >= record.objects.size()) return;
  if (!enter(state, build, position)) return;
  const Object& kept = record.objects[position].object;
  // An edge listed as a node is tested as one, with its values.
  const bool whole = state.node_bytes && grep.is_narrowed(kept.tag);
  // Most nodes are walked as the record holds them (as `object_with_values`
  // gives them); only a node read again holds the reading, whose holder,
  // set up for every node, was a tenth of the walk's own cost.
  if (!whole && (!state.bytes || !kept.fields.empty())) {
    const NodeVisibility::Found found =
        state.tested ? state.tested->at(position) : NodeVisibility::Found::Untested;
    walk_node(grep, record, position, kept, found, transform, build, depth, state);
    return;
  }
  std::optional<ArenaDecodedObject> read_again;
  const Object* read = whole ? object_read_again(record, position, *state.node_bytes, read_again)
                             : object_with_values(record, position, state.bytes, read_again);
  if (read)
    walk_node(grep, record, position, *read, NodeVisibility::Found::Untested, transform, build,
              depth, state);
}

GrepBuild mesh_record_graphics(const GrepClasses& grep, const DecodedRecord& record,
                               CurvedFaces curved, const RecordBytes* bytes,
                               const RecordBytes* node_bytes, const NodeVisibility* tested,
                               RecentMeshLists* recent) {
  GrepBuild build;
  RecordMeshRoom& room = thread_record_mesh_room();
  const bool in_room = !room.in_use;
  if (in_room) {
    room.in_use = true;
    build.mesh = std::move(room.mesh);
  }
  if (!record.objects.empty()) {
    GraphicsWalkState state =
        in_room ? GraphicsWalkState(record, std::move(room.visited)) : GraphicsWalkState(record);
    state.hold_curved = curved == CurvedFaces::Held;
    state.bytes = bytes;
    state.node_bytes = node_bytes;
    if (record.values == ObjectValues::QuietSubtrees) state.quiet_bytes = node_bytes;
    state.tested = tested;
    walk_gnode_tree(grep, record, 0, Transform::identity(), build, 0, state);
    // Kept up to the marks of a record of some 64 K objects (8 KB), where
    // the walk keeps its face buffers too, else of one of 4 K (512 bytes):
    // the marks of a small file's record were a heap block of each.
    constexpr std::size_t kKeptMarks = std::size_t{1} << 16, kSmallFileKeptMarks = 1 << 12;
    if (in_room &&
        state.visited.capacity() <= (grep.keep_face_buffers ? kKeptMarks : kSmallFileKeptMarks))
      room.visited = std::move(state.visited);
  }
  // The scan keeps every element's build until the model is finished.
  build.diagnostics.triangles = build.mesh.indices.size() / 3;
  if (in_room && !fills_its_room(build.mesh)) {
    GeometryMesh exact = exact_copy(build.mesh, recent);
    give_back_room(room, std::move(build.mesh));
    build.mesh = std::move(exact);
  } else {
    // A mesh made to its size (a split node's, held faces drawn) is kept
    // as it is; the thread's next record grows a room of its own.
    if (in_room) room.in_use = false;
    build.mesh.shrink_to_fit();
    if (recent) {
      build.mesh.normals = recent->normals.shared_or_kept(std::move(build.mesh.normals));
      build.mesh.indices = recent->indices.shared_or_kept(std::move(build.mesh.indices));
    }
  }
  for (HeldCurvedFace& face : build.held) {
    build.diagnostics.triangles += face.indices.size() / 3 + face.after.indices.size() / 3;
    face.after.shrink_to_fit();
  }
  build.held.shrink_to_fit();
  build.instances.shrink_to_fit();
  return build;
}

void draw_held_faces(const GrepClasses& grep, GrepBuild& build) {
  if (build.held.empty()) return;
  std::vector<GeometryMesh> drawn(build.held.size());
  std::vector<std::uint64_t> triangles(build.held.size(), 0);
  RefinementSeats seats(grep.refinement_seats);
  // Isolated as a node's faces are (see triangulate_split).
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, build.held.size(), 1),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        for (std::size_t i = range.begin(); i != range.end(); ++i)
                          triangles[i] =
                              draw_held_curved_face(build.held[i], grep.tolerance, &seats,
                                                    grep.refinement_gate.get(), drawn[i]);
                      });
  });
  // The mesh gets its whole room at once and each part goes as soon as it
  // is appended: grown part by part, its room doubled past what it needs.
  std::size_t vertices = build.mesh.vertex_count(), indices = build.mesh.indices.size();
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    vertices += drawn[i].vertex_count() + build.held[i].after.vertex_count();
    indices += drawn[i].indices.size() + build.held[i].after.indices.size();
  }
  GeometryMesh mesh;
  mesh.reserve_for(vertices, indices);
  mesh.append(build.mesh);
  build.mesh = {};
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    HeldCurvedFace& face = build.held[i];
    if (face.transformed) {
      mesh.append_transformed(drawn[i], face.transform);
    } else {
      mesh.append(drawn[i]);
    }
    drawn[i] = {};
    mesh.append(face.after);
    face.after = {};
    // The face was counted with its triangles as the loops gave them.
    const std::uint64_t coarse = face.indices.size() / 3;
    SurfaceClassCount& stat = build.diagnostics.surface(face.surface_tag);
    stat.triangles = stat.triangles - coarse + triangles[i];
  }
  build.held = {};
  build.mesh = std::move(mesh);
  build.mesh.shrink_to_fit();
  build.diagnostics.triangles = build.mesh.indices.size() / 3;
}

}  // namespace quelmar
