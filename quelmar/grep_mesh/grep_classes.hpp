#pragma once

// The graphics class context of one file: which graphics role each class
// tag plays (node, condition, surface, curve), and the settings under which
// graphics become triangles. Class tags differ from file to file, so the
// roles are found by name in the file's own class table once, and every
// later question is one bounds check and one byte read. Built once per file
// or operation, then read-only and shared by every walk on every thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/grep_mesh/transform.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

class RefinementGate;
struct EdgeByteLayout;
struct FaceByteLayout;
struct LoopByteLayout;
struct PlaneByteLayout;

// Every kind fits below `GrepClasses::kFacePartBit`.
enum class NodeKind : std::uint8_t {
  None = 0,
  // Graphics nodes and conditions: the named class and everything derived
  // from it, the nearest named ancestor deciding.
  Filter = 1,
  Group = 2,
  Brep = 3,
  PolyMesh = 4,
  Instance = 5,
  ConditionCut = 6,
  ConditionDir = 7,
  ConditionInt = 8,
  ConditionSelected = 9,
  // Surfaces and curves: exactly the named class, nothing derived from it.
  Plane = 10,
  CylSurf = 11,
  ConeSurf = 12,
  SurfRev = 13,
  RuledSurf = 14,
  HermiteSurf = 15,
  HermiteSpline = 16,
  Arc = 17,
  Line = 18,
  Ellipse = 19,
};

struct GrepClasses {
  std::shared_ptr<const ClassTable> table;
  // Per class, index tag − 12, in one byte: its kind (the low bits), and
  // whether it is a face part and whether it is narrowed:
  // - the face parts are the faces, loops and edges of solids (GFace,
  //   GEdgeLoop, GEdge and everything derived from them): the objects the
  //   face triangulation reads one at a time (record_bytes.hpp);
  // - the narrowed classes are those the graphics pass decodes without some
  //   of the fields the readers take of other classes' objects (faces,
  //   loops and edges, surfaces, fillings: `narrowed_class_names` and
  //   everything derived from them): the walk reads one it meets as a node
  //   again whole;
  // - the bare classes are those the graphics pass decodes without any
  //   value in every record: the fillings of faces (GFilling and everything
  //   derived from it), which no mesh reader takes a value of but as a node
  //   (read again whole, as narrowed), and the faces and loops of solids
  //   where the table's byte layouts of them read all the readers take
  //   (`face_layout`'s links, `loop_layout`), which are read from the
  //   record's bytes. Kept with the fields a graphics reader takes and
  //   those that may hold an owning pointer, each was read field by field
  //   where it is now stepped over at once: a large project's solids hold
  //   millions of each.
  // Worked out once per table and kept with it (`ClassTable::derived`):
  // the copies of these classes each look at the one table's bits.
  std::span<const std::uint8_t> class_bits;
  std::shared_ptr<const void> class_bits_owner;
  static constexpr std::uint8_t kKindBits = 0x1F, kFacePartBit = 0x20, kNarrowedBit = 0x40,
                                kBareBit = 0x80;
  // What `GConditionInt` conditions on parameter 3 compare against (1 to 3).
  std::uint64_t mode = 3;
  // The view direction `GConditionDir` conditions test against: (1, −1, 1)/√3.
  Vec3 direction{0.5773502691896258, -0.5773502691896258, 0.5773502691896258};
  // Chord tolerance of curved faces, feet (0.001 to 0.5).
  double tolerance = 0.01;
  // The large curved-face refinements one record runs at once
  // (refinement_seats.hpp), set from the file's size by the open and the
  // extraction.
  std::uint32_t refinement_seats = 3;
  // The places every refinement of the file shares, for a small file
  // (refinement_seats.hpp); none otherwise. Copies of these classes made
  // for one file share it.
  std::shared_ptr<RefinementGate> refinement_gate;
  // Where an edge's faces, next edges and points lie in its bytes, for
  // the face loops to read an edge decoded without values from them; none
  // for a table whose edges have another shape (edge_byte_layout.hpp).
  std::shared_ptr<const EdgeByteLayout> edge_layout;
  // Where a plane's origin and axes lie in its bytes, for the surface read
  // to read a plane decoded without values from them; none for a table
  // whose planes have another shape (plane_byte_layout.hpp).
  std::shared_ptr<const PlaneByteLayout> plane_layout;
  // Where a face's graphics information and render style lie in its
  // bytes, for the triangulation to read a face decoded without values
  // from them; none for a table whose faces have another shape
  // (face_byte_layout.hpp).
  std::shared_ptr<const FaceByteLayout> face_layout;
  // Where a loop's first edge and next loop lie in its bytes, for the face
  // loops to read a loop decoded without values from them; none for a
  // table whose loops have another shape (loop_byte_layout.hpp).
  std::shared_ptr<const LoopByteLayout> loop_layout;
  // Whether a thread keeps its face buffers (ear clipping, loop tracing)
  // from one body to the next (`keeps_face_buffers_for_file`).
  bool keep_face_buffers = true;
  // Whether a body of curved faces, too few to always split, may be split
  // over the pool; the mesh is the same either way. The open splits them at
  // every thread count: run in order on one thread, they held about a tenth
  // of the file more at a small project's peak, for under a thousandth of
  // the open's instructions. Tests clear it to hold the run in order to the
  // split.
  bool split_curved_faces = true;

  static GrepClasses from_class_table(std::shared_ptr<const ClassTable> table);
  static GrepClasses from_class_table(ClassTable table);
  // Over a table the caller keeps alive for as long as the result is used
  // (an edit that meshes one record): the table is not copied.
  static GrepClasses borrowing_class_table(const ClassTable& table);

  std::uint8_t bits_of(std::uint16_t tag) const {
    if (tag < kFirstClassTag || static_cast<std::size_t>(tag - kFirstClassTag) >= class_bits.size())
      return 0;
    return class_bits[tag - kFirstClassTag];
  }
  NodeKind kind_of(std::uint16_t tag) const {
    return static_cast<NodeKind>(bits_of(tag) & kKindBits);
  }
  bool is_face_part(std::uint16_t tag) const { return (bits_of(tag) & kFacePartBit) != 0; }
  bool is_narrowed(std::uint16_t tag) const { return (bits_of(tag) & kNarrowedBit) != 0; }
  bool is_bare(std::uint16_t tag) const { return (bits_of(tag) & kBareBit) != 0; }
  // The narrowed classes, by name; the graphics pass leaves fields out
  // of these alone (graphics_reader_fields.hpp).
  static std::span<const std::string_view> narrowed_class_names();

  // Evaluates one condition object under this context's mode and direction.
  bool condition_holds(const Object& condition) const;
};

// The graphics-info test of a node or face: hidden by its flags, or by a
// control command that its flags do not allow.
bool node_visible(const Object& node);

// That test with the flags it read (none without graphics info of any
// field, or without flags), for a reader that asks both of every face.
struct GraphicsInfoTest {
  bool visible = true;
  std::optional<std::int64_t> flags;
};
GraphicsInfoTest test_graphics_info(const Object& node);
// The rule of that test, for a reader that finds the numbers elsewhere:
// `command` 0 where the graphics info has no control command, which the
// rule takes as one of 0. Inline and of plain numbers: a face read from its
// bytes asks it, and the optional it took was built a byte at a time on the
// stack and read back whole, which stalled every face on the store.
inline bool graphics_info_shows(std::int64_t flags, std::int64_t command) {
  const std::uint64_t low = static_cast<std::uint64_t>(flags) & 0xFFFF;
  return (low & 0x1E0) == 0 && (command == 0 || (low & 0x4000) != 0);
}

// Every listed object of the record satisfies `condition_holds` (an empty
// list holds; positions outside the record are passed over).
bool all_conditions_hold(const GrepClasses& grep, const DecodedRecord& record,
                         std::span<const std::uint64_t> positions);

}  // namespace quelmar
