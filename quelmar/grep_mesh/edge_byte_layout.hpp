#pragma once

// Where the parts of a solid's edge lie in its stored bytes, for the face
// loops to read an edge's faces, next edges and points straight from them:
// built as values (two lists of two references, two embedded points of a
// list of two pairs each, a counted list of such points), an edge took
// some twenty values to be read back once, and edges are over half of a
// large project's graphics bytes.
//
// Made once per class table, from its definition of the edge class's
// lineage (and of the classes derived from it that add no field), and only
// when every field of it has a fixed size or is a counted
// list of items of one fixed size, and the fields the loops read have the
// one shape they are read in. Any other table gets none, and its edges are
// read as values.

#include <array>
#include <bit>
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

struct EdgeByteLayout {
  // The edge class and those derived from it that add no field: their
  // objects are stored alike.
  std::vector<std::uint16_t> edge_tags;
  // One per field of the lineage, in stored order.
  std::vector<FieldStride> fields;
  // Positions in `fields` of the faces, the next edges, the two end points
  // and the interior points.
  std::size_t faces = 0, next = 0, ends = 0, interior = 0;
  // Where those lie when the interior points are the lineage's only
  // counted field, as in every table met so far: each at a fixed byte of
  // the object, those after the interior points moved by their bytes, and
  // the object `fixed_bytes` long with none. An edge is then read without
  // stepping through its fields.
  struct Places {
    std::uint64_t faces = 0, next = 0, ends = 0, count = 0, fixed_bytes = 0;
    bool faces_after = false, next_after = false, ends_after = false;
    // The count of the layout's fields they were worked out over: a layout
    // copied and given other fields keeps places that are not theirs.
    std::size_t fields = 0;
  };
  std::optional<Places> places;

  bool reads(std::uint16_t tag) const { return layout_reads_tag(edge_tags, tag); }
};

// None when the table has no edge class or it has another shape.
std::shared_ptr<const EdgeByteLayout> edge_byte_layout(const ClassTable& table);

// What one edge's bytes hold, as the loops read them.
struct EdgeBytesRead {
  std::array<std::uint32_t, 2> faces{};
  std::array<std::uint32_t, 2> next{};
  // Four numbers per point (u, v on side 0, then on side 1): the start
  // point, then `interior_count` interior points, then the end point, which
  // directly follows the start in the bytes.
  std::span<const std::uint8_t> start, end, interior;
  std::uint64_t interior_count = 0;
};

// An edge point's bytes: two pairs of doubles.
inline constexpr std::uint64_t kEdgePointBytes = 32;

// Number `i` (0 to 3: u, v on side 0, then on side 1) of the point whose
// bytes start at `point`. Inline: the loops read every point of every edge
// through it.
inline double edge_point_number(const std::uint8_t* point, unsigned i) {
  return std::bit_cast<double>(load_u64le(point + 8 * i));
}

// The four numbers of the point at `item` of `points`.
inline std::array<double, 4> edge_byte_point(std::span<const std::uint8_t> points,
                                             std::uint64_t item) {
  const std::uint8_t* p = points.data() + item * kEdgePointBytes;
  return {edge_point_number(p, 0), edge_point_number(p, 1), edge_point_number(p, 2),
          edge_point_number(p, 3)};
}

// `read_edge_bytes` for a layout without `places`: its fields stepped
// through one by one.
bool read_edge_bytes_stepped(const EdgeByteLayout& layout, std::span<const std::uint8_t> object,
                             EdgeBytesRead& out);

// Reads the bytes of one edge object; false where they do not hold the
// layout's fields to their last byte. Inline where the layout has its
// places, as every table met so far: the loops read every edge they do not
// take from a face before through it, and its call was a third of it.
inline bool read_edge_bytes(const EdgeByteLayout& layout, std::span<const std::uint8_t> object,
                            EdgeBytesRead& out) {
  if (!layout.places) return read_edge_bytes_stepped(layout, object, out);
  QUELMAR_CHECK(layout.places->fields == layout.fields.size(),
                "a layout's places are worked out over its fields");
  // What stepping through the fields finds: they end at the object's
  // last byte exactly when the interior points make up what the fixed
  // fields leave of it.
  const EdgeByteLayout::Places& at = *layout.places;
  const std::uint64_t size = object.size();
  if (size < at.fixed_bytes) return false;
  const std::uint64_t count = load_u32le(object.data() + at.count);
  const std::uint64_t interior = count * kEdgePointBytes;  // below 2^37
  if (size - at.fixed_bytes != interior) return false;
  const auto place = [&](std::uint64_t first, bool after) {
    return static_cast<std::size_t>(after ? first + interior : first);
  };
  const std::uint8_t* faces = object.data() + place(at.faces, at.faces_after);
  const std::uint8_t* next = object.data() + place(at.next, at.next_after);
  out.faces = {load_u32le(faces), load_u32le(faces + 4)};
  out.next = {load_u32le(next), load_u32le(next + 4)};
  const std::size_t ends = place(at.ends, at.ends_after);
  out.start = object.subspan(ends, kEdgePointBytes);
  out.end = object.subspan(ends + kEdgePointBytes, kEdgePointBytes);
  out.interior = object.subspan(static_cast<std::size_t>(at.count + 4), interior);
  out.interior_count = count;
  return true;
}

}  // namespace quelmar
