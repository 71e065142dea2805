#pragma once

// Meshing one element's graphics: a tree of graphics nodes (groups,
// filters, boundary representations, faceted meshes, symbol instances)
// walked from one node under a placement, accumulating triangles, the
// instances the record places but does not hold, and what was skipped.
// The walk never fails; refused faces and hidden nodes are counted.
//
// Bounds against hostile records: 65 levels (the root is level 0), each
// object walked at most once (a node listed twice would double its
// triangles, and repeated lists make the work exponential), at most
// kMaxNodeVisits node visits and kGraphicsWorkPerRecord loop work per record.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/grep_mesh/ear_clipping.hpp"
#include "quelmar/grep_mesh/grep_build.hpp"
#include "quelmar/grep_mesh/grep_classes.hpp"
#include "quelmar/grep_mesh/record_bytes.hpp"
#include "quelmar/grep_mesh/transform.hpp"

namespace quelmar {

struct RecentMeshLists;  // recent_mesh_lists.hpp

inline constexpr unsigned kMaxGraphicsDepth = 64;
inline constexpr std::uint64_t kMaxNodeVisits = 1 << 20;
inline constexpr std::size_t kSplitFacesFrom = 4;
// A node whose faces all lie on planes splits them from this many on.
inline constexpr std::size_t kSplitPlanarFacesFrom = 128;
// Split, a node's faces run this many at a time (see graphics_walk.cpp).
inline constexpr std::size_t kSplitFacesPerRun = 64;
// A record holds at most this many curved faces unrefined, and none once a
// node of its splits its faces: past that it is a large body, refined in
// the walk beside its decoded record alone. Held, the finish would refine
// it beside everything the scan kept, its faces and the mesh they make
// held at once, and a large body kept set the open's peak there.
inline constexpr std::size_t kMostHeldCurvedFaces = 4;

// How many of a group's nodes are looked through for one that begins a
// quiet subtree (`HiddenNodesQuiet`); those after them keep their values.
inline constexpr std::size_t kQuietNodesLookedAt = 64;

// The first nodes a group or filter of the record being decoded lists, kept
// while the decoder reads them one after another: the quiet test asks, of
// each hidden one, whether its owner lists it, and walking the owner's
// fields and counting their pointers again for each was most of what the
// test cost a group of many hidden nodes.
class FirstListedNodes {
 public:
  // Whether `position` is among the first kQuietNodesLookedAt nodes the
  // group or filter at `owner` lists, `owner` read whole in `so_far`.
  bool lists(const DecodedRecord& so_far, std::uint64_t owner, std::uint64_t position);
  // For the next record: positions of one record name other objects in the
  // next, which may be decoded where it was.
  void forget() { owner_ = kNoPosition; }

 private:
  std::uint64_t owner_ = kNoPosition;
  std::size_t count_ = 0;
  // Where the next node asked is looked for first: the decoder reads a
  // group's nodes in the order it lists them.
  std::size_t next_ = 0;
  std::array<std::uint64_t, kQuietNodesLookedAt> nodes_;
};

// The graphics-info test of a record's nodes as made while it was decoded,
// by object position: the same test of the same object the walk makes.
class NodeVisibility {
 public:
  enum class Found : std::uint8_t { Untested, Visible, Hidden };
  NodeVisibility() = default;
  // The marks may lie in the object itself: a copy would read another's.
  NodeVisibility(const NodeVisibility&) = delete;
  NodeVisibility& operator=(const NodeVisibility&) = delete;

  // Inline, with room made ahead: the decoder notes a test for every group,
  // filter and body it reads, each at the next position on, and the call
  // and the list grown by one position for each were a seventh of what the
  // quiet test cost.
  void note(std::uint64_t position, bool visible) {
    if (position >= room_) [[unlikely]]
      make_room(position);
    marks_[position] = static_cast<std::uint8_t>(
        round_ | static_cast<std::uint8_t>(visible ? Found::Visible : Found::Hidden));
  }
  Found at(std::uint64_t position) const {
    if (position >= room_) return Found::Untested;
    const std::uint8_t mark = marks_[position];
    return (mark & ~kFoundBits) == round_ ? static_cast<Found>(mark & kFoundBits) : Found::Untested;
  }
  // Emptied for the next record, the room of one of far more objects than
  // a wall's let go. Only the round is moved on: the marks of the record
  // before are of another round, untested. Emptied mark by mark, the list
  // was grown from nothing again for each record, its room filled in by
  // doublings as the record's tests went on.
  void clear() {
    listed_.forget();
    constexpr std::size_t kKeptPositions = 1 << 12;
    if (heap_.capacity() > kKeptPositions) {
      heap_ = {};
      first_.fill(0);
      marks_ = first_.data();
      room_ = first_.size();
      round_ = kFirstRound;
      return;
    }
    round_ = static_cast<std::uint8_t>(round_ + kFirstRound);
    if (round_ == 0) [[unlikely]]
      restart_rounds();
  }
  // The quiet test's, kept for the record as the marks are, forgotten with
  // them by `clear`.
  FirstListedNodes& listed_nodes() { return listed_; }

 private:
  // A mark is the round it was noted in, above what was found there; a mark
  // of 0 was never noted. A byte, as the list of what was found took: the
  // marks are set back once every 64 records, a thread's list is no larger.
  static constexpr std::uint8_t kFoundBits = 3;
  static constexpr std::uint8_t kFirstRound = kFoundBits + 1;
  // The marks of a record's first positions, held in place: where nothing
  // keeps the marks from record to record (a small file's walk), the list
  // of every record's nodes was a heap block of its own, and most records'
  // nodes lie among their first objects.
  static constexpr std::size_t kFirstPositions = 64;

  // Room up to `position` at least, by doublings; the positions past the
  // last noted are untested, as those past the list are.
  void make_room(std::uint64_t position);
  // The rounds ran out: every mark is set back to never noted.
  void restart_rounds();

  std::array<std::uint8_t, kFirstPositions> first_{};
  // The marks once they outgrow `first_`, its own copied in first.
  std::vector<std::uint8_t> heap_;
  std::uint8_t* marks_ = first_.data();  // `first_` or `heap_`, `room_` of them
  std::size_t room_ = kFirstPositions;
  std::uint8_t round_ = kFirstRound;
  FirstListedNodes listed_;
};

// The working state of one record's walk: what was visited, what is left
// of the budgets.
struct GraphicsWalkState {
  std::vector<bool> visited;  // by object position
  std::uint64_t visits_left = kMaxNodeVisits;
  std::uint64_t work_budget = 0;
  // A node with at least this many faces triangulates them on all cores
  // (the result is the same either way; see graphics_walk.cpp).
  std::size_t split_faces_from = kSplitFacesFrom;
  std::size_t split_planar_faces_from = kSplitPlanarFacesFrom;
  bool hold_curved = false;  // `CurvedFaces::Held`, until the record stops holding
  // Where objects the record was decoded without values for are read again.
  const RecordBytes* bytes = nullptr;
  // Where an object of a narrowed class met as a node is read again whole
  // (see `mesh_record_graphics`).
  const RecordBytes* node_bytes = nullptr;
  // Where a face's parts are read again should the record have been decoded
  // with quiet subtrees (`HiddenNodesQuiet`) and a loop's weak references
  // lead into one: only what has no values is read again.
  const RecordBytes* quiet_bytes = nullptr;
  // The nodes tested while the record was decoded, when they were.
  const NodeVisibility* tested = nullptr;

  explicit GraphicsWalkState(const DecodedRecord& record);
  // The same, `visited` made in the room of `visited_room`.
  GraphicsWalkState(const DecodedRecord& record, std::vector<bool>&& visited_room);
};

void walk_gnode_tree(const GrepClasses& grep, const DecodedRecord& record,
                     std::uint64_t node_position, const Transform& transform, GrepBuild& build,
                     unsigned depth, GraphicsWalkState& state);

// The graphics nodes the walk tests and never enters, named to the decoder
// so that what they own is read without values: a group, filter or
// boundary representation whose graphics information hides it, met where
// the walk meets it only as a node (the record's root, one of a group's or
// filter's nodes, an instance's embedded graphics). Most of a large
// project's bodies sit under such nodes. Everything else keeps what it owns:
// filters whose conditions fail, instances, narrowed classes (tested as
// nodes once read again), any node whose owner's pointer to it the walk
// might follow as something else.
//
// Given `tested`, what the test found of each node it tested is noted there
// for the walk of the same record (`mesh_record_graphics`), which takes it
// instead of reading the node's graphics information a second time, and
// the first nodes of the group it last looked in are kept there for its
// next (`FirstListedNodes`): `tested` is cleared for each record.
class HiddenNodesQuiet final : public QuietSubtrees {
 public:
  explicit HiddenNodesQuiet(const GrepClasses& grep, NodeVisibility* tested = nullptr)
      : grep_(grep), tested_(tested) {}
  bool quiet_below(const DecodedRecord& so_far, std::uint64_t owner, std::uint64_t position,
                   const Object& object) const override;

 private:
  // `quiet_below` of a group, filter or body not of a narrowed class.
  [[gnu::noinline]] bool hidden_node_quiet(const DecodedRecord& so_far, std::uint64_t owner,
                                           std::uint64_t position, const Object& object) const;

  const GrepClasses& grep_;
  NodeVisibility* tested_;
};

// How curved faces are meshed: refined at once, or held unrefined
// (held_curved_face.hpp) for `draw_held_faces` to draw once the build is
// known to be wanted. Held, the build has geometry exactly when it has
// drawn in full, and the same instances.
enum class CurvedFaces : std::uint8_t { Refined, Held };

// The whole record from its root under the identity; `triangles` set (a
// held face counted with its unrefined triangles).
// With `bytes`, the objects the record was decoded without values for
// (its faces, loops and edges, as the graphics pass decodes them) are read
// from them. With `node_bytes`, an object of a narrowed class listed as a
// node (an edge among a group's nodes; `GrepClasses::is_narrowed`) is tested
// as a node once read again whole from them: the graphics pass decodes
// loops and edges without the graphics information that test reads
// (graphics_reader_fields.hpp). A record decoded with quiet subtrees
// (`HiddenNodesQuiet`) needs `node_bytes`: a face part reached there by a
// weak reference is read again from them. With `tested`, the nodes the
// quiet test tested while decoding the record (`HiddenNodesQuiet`) are
// taken as it found them. With `recent`, the build's normals and indices
// are those of a mesh kept before where they are the same bit for bit
// (recent_mesh_lists.hpp), and are remembered there for the next.
GrepBuild mesh_record_graphics(const GrepClasses& grep, const DecodedRecord& record,
                               CurvedFaces curved = CurvedFaces::Refined,
                               const RecordBytes* bytes = nullptr,
                               const RecordBytes* node_bytes = nullptr,
                               const NodeVisibility* tested = nullptr,
                               RecentMeshLists* recent = nullptr);

// Refines and draws the build's held faces, on the pool: the build is then
// the one meshing its record with `CurvedFaces::Refined` gives, bit for bit.
void draw_held_faces(const GrepClasses& grep, GrepBuild& build);

}  // namespace quelmar
