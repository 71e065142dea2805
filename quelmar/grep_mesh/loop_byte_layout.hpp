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
#include "quelmar/base/check.hpp"
#include "quelmar/base/endian.hpp"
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
  // Where those lie when the next loop is the lineage's only field of no
  // fixed size, as in every table met so far: the next loop's index at a
  // fixed byte of the object, the first edge at one before it or at one
  // after the pointer's end (its index, and a tag after an index not null),
  // and the object ending `after_next` bytes after that end. A loop is then
  // read without stepping through its fields.
  struct Places {
    std::uint64_t first_edge = 0, next_loop = 0, after_next = 0;
    bool first_edge_after = false;
    // The count of the layout's fields they were worked out over: a layout
    // copied and given other fields keeps places that are not theirs.
    std::size_t fields = 0;
  };
  std::optional<Places> places;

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

// `read_loop_bytes` for a layout without `places`: its fields stepped
// through one by one.
std::optional<LoopBytesRead> read_loop_bytes_stepped(const LoopByteLayout& layout,
                                                     std::span<const std::uint8_t> object);

// Reads the bytes of one loop object; none where they do not hold the
// layout's fields to their last byte. Inline where the layout has its
// places: every loop of every face drawn is read through it, and stepping
// through a loop's fields was some 180 instructions a loop, a twelfth of
// tracing it.
inline std::optional<LoopBytesRead> read_loop_bytes(const LoopByteLayout& layout,
                                                    std::span<const std::uint8_t> object) {
  if (!layout.places) return read_loop_bytes_stepped(layout, object);
  QUELMAR_CHECK(layout.places->fields == layout.fields.size(),
                "a layout's places are worked out over its fields");
  // What stepping through the fields finds: the fixed fields before the
  // pointer, its index, its tag where the index is not null, the fixed
  // fields after it (the first edge among them, moved by the tag), and not
  // a byte more.
  const LoopByteLayout::Places& at = *layout.places;
  const std::uint64_t size = object.size();
  if (size < at.next_loop + 4) return std::nullopt;
  const std::uint32_t next_loop = load_u32le(object.data() + at.next_loop);
  const std::uint64_t pointer_bytes = owning_pointer_bytes(next_loop);
  if (size - at.next_loop != pointer_bytes + at.after_next) return std::nullopt;
  const std::uint64_t first_edge =
      at.first_edge_after ? at.next_loop + pointer_bytes + at.first_edge : at.first_edge;
  return LoopBytesRead{load_u32le(object.data() + first_edge), next_loop};
}

}  // namespace quelmar
