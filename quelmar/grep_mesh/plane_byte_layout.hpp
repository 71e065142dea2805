#pragma once

// Where a plane's origin and axes lie in its stored bytes, for the face
// triangulation to read a plane straight from them: a face's surface is a
// plane nearly always, a large project holds millions of them, and built as
// values (three lists of three numbers) they were a seventh of its graphics
// records' decode.
//
// Made once per class table, from its definition of the plane class's
// lineage, and only when every field of it has a fixed size or is a counted
// list of items of one fixed size, the three fields the surface read takes
// each appear once as three doubles, and no other field bears a name a
// graphics reader takes (save those the graphics pass already leaves out of
// surfaces): a plane decoded without values then differs from one decoded
// with them in these three fields alone. Any other table gets none, and its
// planes are read as values.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "quelmar/archive/fixed_field_bytes.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

struct PlaneByteLayout {
  // The plane class alone: a class derived from it is no plane to the
  // surface read.
  std::uint16_t tag = 0;
  // One per field of the lineage, in stored order.
  std::vector<FieldStride> fields;
  // Positions in `fields` of the origin and the two axes.
  std::size_t origin = 0, x_axis = 0, y_axis = 0;
  // Where those lie when no field of the lineage is counted, as in every
  // table met so far: at fixed bytes of an object `bytes` long, read
  // without stepping through its fields.
  struct Places {
    std::uint64_t origin = 0, x_axis = 0, y_axis = 0, bytes = 0;
  };
  std::optional<Places> places;
};

// None when the table has no plane class or it has another shape.
std::shared_ptr<const PlaneByteLayout> plane_byte_layout(const ClassTable& table);

using PlaneBytesRead = std::array<std::array<double, 3>, 3>;

// The three doubles of a vector's stored bytes from `p`, as its values read
// them: shared by both reads of a plane, so that they cannot read a vector
// apart. Always in line, and on a little-endian machine copied as they lie:
// left to the compiler, the surface read of every face called out for each
// of a plane's three vectors, and then for each of their numbers.
[[gnu::always_inline]] inline std::array<double, 3> plane_vector_at(const std::uint8_t* p) {
  std::array<double, 3> out;
  if constexpr (std::endian::native == std::endian::little) {
    static_assert(sizeof(out) == 24);
    std::memcpy(out.data(), p, sizeof(out));
  } else {
    out = {std::bit_cast<double>(load_u64le(p)), std::bit_cast<double>(load_u64le(p + 8)),
           std::bit_cast<double>(load_u64le(p + 16))};
  }
  return out;
}

// `read_plane_bytes` for a layout without `places`: its fields stepped
// through one by one.
std::optional<PlaneBytesRead> read_plane_bytes_stepped(const PlaneByteLayout& layout,
                                                       std::span<const std::uint8_t> object);

// The origin, the x axis and the y axis of one plane object's bytes, as
// read from their values; none where they do not hold the layout's fields
// to their last byte. Inline where the layout has its places: nearly every
// face's surface is read through it, and the call, the clearing of the
// planes it returns and their copy took more than reading them.
inline std::optional<PlaneBytesRead> read_plane_bytes(const PlaneByteLayout& layout,
                                                      std::span<const std::uint8_t> object) {
  if (!layout.places) return read_plane_bytes_stepped(layout, object);
  // What stepping through the fields finds: of fixed sizes alone, they end
  // at the object's last byte exactly when they add up to it.
  const PlaneByteLayout::Places& at = *layout.places;
  if (object.size() != at.bytes) return std::nullopt;
  const std::uint8_t* bytes = object.data();
  return PlaneBytesRead{plane_vector_at(bytes + at.origin), plane_vector_at(bytes + at.x_axis),
                        plane_vector_at(bytes + at.y_axis)};
}

}  // namespace quelmar
