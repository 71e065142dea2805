#pragma once

// Where the two links the face loops read of a solid's loop lie in its
// stored bytes: its first edge (a weak reference) and the loop after it (an
// owning pointer). A large project's faces hold some five million loops;
// kept with those two values, each was read field by field in the
// graphics records' decode, where decoded without values it is stepped
// over at once.
//
// Made once per class table, from its definition of the loop class's
// lineage (and of the classes derived from it that add no field), and only
// when every field of it has a fixed size, is a counted list of items of
// one fixed size, or an owning pointer or a counted list of them, the two
// links each appear once as one reference of their kind, and no other
// field bears a name a graphics reader takes (save those the graphics pass
// already leaves out of loops): a loop read from its bytes then gives the
// face loops all a loop decoded with values gives them. Any other table
// gets none, and its loops are read as values.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "quelmar/archive/fixed_field_bytes.hpp"
#include "quelmar/grep_mesh/layout_field_shapes.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

struct LoopByteLayout {
  // The loop class and those derived from it that add no field: their
  // objects are stored alike.
  std::vector<std::uint16_t> loop_tags;
  // One per field of the lineage, in stored order.
  std::vector<FieldStride> fields;
  // Positions in `fields` of the first edge and of the next loop.
  std::size_t first_edge = 0, next_loop = 0;

  bool reads(std::uint16_t tag) const { return layout_reads_tag(loop_tags, tag); }
};

// None when the table has no loop class or it has another shape.
std::shared_ptr<const LoopByteLayout> loop_byte_layout(const ClassTable& table);

// What one loop's bytes hold, as read from their values: the archive index
// its first edge refers to, and the one its next loop is owned under (0 for
// none).
struct LoopBytesRead {
  std::uint32_t first_edge = 0;
  std::uint32_t next_loop = 0;
};

// Reads the bytes of one loop object; none where they do not hold the
// layout's fields to their last byte.
std::optional<LoopBytesRead> read_loop_bytes(const LoopByteLayout& layout,
                                             std::span<const std::uint8_t> object);

}  // namespace quelmar
