#pragma once

// The closed loops that bound one boundary-representation face, as polygons
// of parameter points (u, v) of the face's surface. Revit stores a face's
// loops as a chain of loop objects, each a cycle of edges that carry their
// points in the parameter planes of the faces on both sides; faces without
// loop objects are bounded by the edges of their node that name them.
//
// Limits against hostile records: 10000 loop objects per face, 100000 edges
// per loop, and a work budget per record (edge steps plus edge points read)
// that the caller hands to every face: a record that lists the same loops,
// faces or edges many times must not multiply these limits.

#include <array>
#include <bit>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/check.hpp"
#include "quelmar/grep_mesh/brep_surface.hpp"
#include "quelmar/grep_mesh/edge_byte_layout.hpp"
#include "quelmar/grep_mesh/loop_byte_layout.hpp"
#include "quelmar/grep_mesh/record_bytes.hpp"

namespace quelmar {

inline constexpr std::uint64_t kMaxLoopsPerFace = 10000;
inline constexpr std::uint64_t kMaxEdgesPerLoop = 100000;
// Far above what the largest real graphics record needs (a few hundred
// thousand), far below what makes a record take seconds.
inline constexpr std::uint64_t kGraphicsWorkPerRecord = 16'000'000;
inline constexpr const char* kWorkLimitText = "graphics work limit";
inline constexpr const char* kNonFiniteLoopText = "non-finite loop point";
// Faces without loop objects chain their node's edges; quadratic in them.
inline constexpr std::size_t kMaxChainedEdges = 20000;

using ParamPoint = std::array<double, 2>;
// Without a repeated closing point; used for triangulation from 3 points on.
using FaceLoop = std::vector<ParamPoint>;

struct FaceLoops {
  std::vector<FaceLoop> loops;     // in chain order, each of at least 3 points
  std::uint64_t loop_objects = 0;  // loop objects visited
  // The surface point of each of the loop's points, when the face is a
  // plane's of a single loop traced from a loop object
  // (`collect_face_loops_into`; empty for any other face): tracing lifts
  // every point to join the edges, and such a face draws these same points.
  std::vector<Vec3> surface_points;
};

// The edges of one graphics node, filled on the first face that needs them
// and shared by the node's other faces.
struct BrepEdgeList {
  std::optional<std::vector<std::uint64_t>> edges;
};

std::expected<FaceLoops, std::string> collect_face_loops(
    const DecodedRecord& record, std::uint64_t face_position, std::uint32_t face_index,
    const BrepSurface& surface, std::uint64_t node_position, BrepEdgeList& edge_list,
    std::uint64_t& work_budget);
// The same, `face` the face's object with its values (`object_with_values`);
// with `bytes`, the loops and edges the record was decoded without values
// for are read from them (record_bytes.hpp).
std::expected<FaceLoops, std::string> collect_face_loops(
    const DecodedRecord& record, std::uint64_t face_position, const Object& face,
    std::uint32_t face_index, const BrepSurface& surface, std::uint64_t node_position,
    BrepEdgeList& edge_list, std::uint64_t& work_budget, const RecordBytes* bytes);

// What the faces of one graphics node read of its edges, for the second
// face an edge bounds: each edge lies between two faces, and finding its
// object again, looking up its fields and reading its points for the second
// was some half of reading a wall's edges. An edge is given up once read
// again, so that the readings held are those of edges still waiting for
// their second face. Held in place, without the heap: a node whose waiting
// edges do not fit has the rest read again, as they were read the first time.
// Owned by one node's faces run one after another.
class EdgeReadings {
 public:
  // Per side 0 and 1: the face the edge's `m_pFace` names there, and where
  // its `m_next` leads on it.
  enum class Next : std::uint8_t { Missing, NotRef, Ref };
  struct Reading {
    std::array<std::uint32_t, 2> face{};
    std::array<bool, 2> names_face{};
    std::array<Next, 2> next_kind{Next::Missing, Next::Missing};
    std::array<std::uint32_t, 2> next{};
    // Where the edge's points lie, four numbers each (u, v on side 0, then
    // on side 1): start, interior and end; of `item_count`, at `first_item`
    // of the kept points, or where the edge was read from its bytes, in
    // them (`ends` its end points, `interior` the points between).
    std::uint32_t first_item = 0, item_count = 0;
    const std::uint8_t* ends = nullptr;
    const std::uint8_t* interior = nullptr;
    // A field added here is copied by `end_keep` and `keep_bytes` too,
    // which name each.
  };
  using Item = std::array<double, 4>;
  static constexpr std::size_t kEdges = 32, kItems = 96;

  EdgeReadings() { where_.fill(0); }  // NOLINT: the rest is left unwritten until it is used
  EdgeReadings(const EdgeReadings&) = delete;
  EdgeReadings& operator=(const EdgeReadings&) = delete;

  // The reading of the edge under archive index `index`, taken out: it and
  // its points (`points_of`) are good until the next `keep`. None when no
  // face kept it.
  const Reading* take(std::uint32_t index);
  // Keeps the reading of an edge being read, if there is room: its points
  // one by one between `begin_keep` and `end_keep`, which keeps `reading`
  // of the edge under `index` with them.
  void begin_keep();
  void keep_item(const Item& item);
  void end_keep(std::uint32_t index, const Reading& reading);
  // Keeps `reading` of an edge read from its bytes, `edge`, if there is
  // room, its points left in those bytes: the bytes outlive the node's
  // faces, and copying every point of every edge to hold it for the
  // second face read each number twice more.
  void keep_bytes(std::uint32_t index, const Reading& reading, const EdgeBytesRead& edge);
  // The points of a reading `end_keep` kept (`Reading::ends` null).
  std::span<const Item> points_of(const Reading& reading) const;

 private:
  // The waiting edges are found by their index through an open-addressed
  // table of twice their room, so that an edge's step costs a probe or two
  // whether or not a face kept it: scanning every waiting edge, and moving
  // the one found past the others, was most of what taking one cost.
  static constexpr std::size_t kWhere = 2 * kEdges;
  // A free slot made the reading of the edge under `index`, its fields
  // but where its points lie copied from `reading`.
  Reading& keep_slot(std::uint32_t index, const Reading& reading);
  static std::size_t home_of(std::uint32_t index) {
    return (index * std::uint32_t{0x9E3779B1}) >> 26;  // the top 6 bits: 64 places
  }
  static_assert(kWhere == 64 && kEdges <= 32);

  std::size_t count_ = 0;                   // edges waiting
  std::size_t items_used_ = 0;              // of `items_`, since no edge waited
  std::size_t pending_ = 0;                 // points of the edge being kept
  std::uint32_t free_ = ~std::uint32_t{0};  // the slots of `readings_` no edge waits in
  // A reading's room without its default values: held in an array of
  // `Reading`, every body's walk wrote them all out before its first face.
  union Slot {
    Slot() {}  // NOLINT: left unwritten until an edge is kept in it
    Reading reading;
  };
  // Per place of the table: 1 + the slot of the edge there, or 0 for none.
  std::array<std::uint8_t, kWhere> where_;
  std::array<std::uint32_t, kEdges> index_;  // by slot: the index of the edge waiting there
  std::array<Slot, kEdges> readings_;
  std::array<Item, kItems> items_;
};

// Inline: an edge's step in the loops takes or keeps its reading.
inline const EdgeReadings::Reading* EdgeReadings::take(std::uint32_t index) {
  constexpr std::size_t kMask = kWhere - 1;
  std::size_t at = home_of(index);
  for (;; at = (at + 1) & kMask) {
    if (where_[at] == 0) return nullptr;
    if (index_[where_[at] - 1u] == index) break;
  }
  const std::size_t slot = where_[at] - 1u;
  // Taken out of the table, the places after it that would no longer be
  // reached from their own home are moved up into the gap.
  for (std::size_t next = (at + 1) & kMask; where_[next] != 0; next = (next + 1) & kMask) {
    const std::size_t home = home_of(index_[where_[next] - 1u]);
    // Whether `home` lies cyclically in (at, next]: then the place stays.
    const bool stays = at <= next ? (at < home && home <= next) : (at < home || home <= next);
    if (stays) continue;
    where_[at] = where_[next];
    at = next;
  }
  where_[at] = 0;
  --count_;
  // Its slot is free, and written again no sooner than the next `keep`.
  free_ |= std::uint32_t{1} << slot;
  return &readings_[slot].reading;
}

// The kept slot is never written whole, so a field of `Reading` that
// `keep_slot`, `end_keep` or `keep_bytes` does not write would be read
// unwritten by the second face.
static_assert(sizeof(EdgeReadings::Reading) == 48,
              "keep_slot, end_keep and keep_bytes write Reading field by field: add the new "
              "field there");

inline EdgeReadings::Reading& EdgeReadings::keep_slot(std::uint32_t index, const Reading& reading) {
  const auto slot = static_cast<std::size_t>(std::countr_zero(free_));
  free_ &= ~(std::uint32_t{1} << slot);
  Reading& kept = readings_[slot].reading;
  // Field by field, each as wide as the step that read the edge wrote it:
  // copied whole, the reading written a moment before was read back in
  // wider pieces than it was stored in, which waited for the stores.
  kept.face = reading.face;
  kept.names_face = reading.names_face;
  kept.next_kind = reading.next_kind;
  kept.next = reading.next;
  index_[slot] = index;
  std::size_t at = home_of(index);
  while (where_[at] != 0) at = (at + 1) & (kWhere - 1);
  where_[at] = static_cast<std::uint8_t>(slot + 1);
  ++count_;
  return kept;
}

inline void EdgeReadings::end_keep(std::uint32_t index, const Reading& reading) {
  if (count_ == kEdges || pending_ > kItems - items_used_) return;
  Reading& kept = keep_slot(index, reading);
  kept.first_item = static_cast<std::uint32_t>(items_used_);
  kept.item_count = static_cast<std::uint32_t>(pending_);
  kept.ends = nullptr;
  kept.interior = nullptr;
  items_used_ += pending_;
}

inline void EdgeReadings::keep_bytes(std::uint32_t index, const Reading& reading,
                                     const EdgeBytesRead& edge) {
  if (count_ == kEdges) return;
  QUELMAR_CHECK(edge.end.data() == edge.start.data() + kEdgePointBytes,
                "an edge's end point follows its start in its bytes");
  Reading& kept = keep_slot(index, reading);
  kept.first_item = 0;
  // The interior points' count is bounded by the edge's own bytes, and
  // the edge's steps by the work budget long before 2^32.
  kept.item_count = static_cast<std::uint32_t>(2 + edge.interior_count);
  kept.ends = edge.start.data();
  kept.interior = edge.interior.data();
}

// Loops a thread's earlier faces gave up, emptied, so that the loops of
// its next faces are traced into their room: a face's loop and the list of
// its loops were two of the few allocations of a wall's face.
struct FaceLoopRoom {
  std::vector<FaceLoop> spare;

  // Takes the loops of `loops` from `from` on out of it, keeping the room
  // of each.
  void give_back(std::vector<FaceLoop>& loops, std::size_t from = 0);
  // An empty loop, with the room of one given back if there is one.
  FaceLoop take();
};

// Gives back the buffers this thread keeps from loop to loop once they
// hold room for more than `kept_points` points, for a walk that keeps only
// a small body's between bodies (`GrepClasses::keep_face_buffers`).
void release_thread_loop_buffers(std::size_t kept_points);

// Where the edges a record was decoded without any values for are read:
// straight from their bytes through `layout` (edge_byte_layout.hpp), else,
// or where the bytes do not hold the layout, again whole from them.
struct EdgeBytes {
  const RecordBytes* bytes = nullptr;
  const EdgeByteLayout* layout = nullptr;
  // Where a loop the record holds without any field is read from `bytes`
  // (loop_byte_layout.hpp); such a loop is read again whole without it.
  const LoopByteLayout* loop_layout = nullptr;
};

// `collect_face_loops` into `out` (emptied first; on a refusal it holds
// what was traced before it), its loops traced into the room of `room`,
// from `first_loop`: the target of the face's `m_pFirstLoop`, as the caller
// found it with the face's other pointers.
// With `readings`, the edges its faces read before are taken from there, and
// those it reads first are kept there for the faces after it. `bytes`, where
// given, serves the edges too; an edge read from them is kept as where its
// points lie in them, so they are to outlive every face `readings` serves
// (the record's own body, never a buffer of the caller's own).
std::expected<void, std::string> collect_face_loops_into(
    const DecodedRecord& record, std::optional<std::uint64_t> first_loop, std::uint32_t face_index,
    const BrepSurface& surface, std::uint64_t node_position, BrepEdgeList& edge_list,
    std::uint64_t& work_budget, const RecordBytes* bytes, FaceLoops& out, FaceLoopRoom& room,
    EdgeReadings* readings = nullptr, EdgeBytes edge_bytes = {});

std::expected<FaceLoop, std::string> trace_face_loop(const DecodedRecord& record,
                                                     std::uint64_t loop_position,
                                                     std::uint32_t face_index,
                                                     const BrepSurface& surface);

// Edges with non-finite points are left out and reported in `non_finite`.
std::vector<FaceLoop> loops_from_edge_list(const DecodedRecord& record,
                                           std::span<const std::uint64_t> edges,
                                           std::uint32_t face_index, const BrepSurface& surface,
                                           bool* non_finite = nullptr,
                                           const RecordBytes* bytes = nullptr);

// The edge's points on side 0 or 1, start point first.
std::optional<std::vector<ParamPoint>> edge_points_on_side(const Object& edge, unsigned side);

}  // namespace quelmar
