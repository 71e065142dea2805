/*
 * Works out from a class table where a plane's origin and axes lie among its stored fields, and
 * reads them by stepping through those fields. `plane_byte_layout` accepts only the one expected
 * shape and gives null for any other. The reader can then copy 24 bytes per vector without looking
 * at field types again.
 */
#include "quelmar/grep_mesh/plane_byte_layout.hpp"

#include <algorithm>
#include <string_view>

#include "quelmar/grep_mesh/graphics_reader_fields.hpp"

namespace quelmar {

namespace {

constexpr std::uint64_t kVectorBytes = 24;  // three doubles

// Three doubles in a list of their own, as the surface read takes them.
bool three_doubles(const FieldDef& fd) {
  return container_kind(fd.type_code) == 1 && fd.count == 3u && pointer_kind(fd.type_code) == 0 &&
         base_code(fd.type_code) == 7 && !fd.element;
}

// The layout's places, unless a field is counted.
std::optional<PlaneByteLayout::Places> fixed_places(const PlaneByteLayout& layout) {
  // With an envelope of 32 bytes and a flag of 1 ahead of them, the vectors lie at 33, 57 and 81
  // of 105 bytes.
  const std::optional<FixedFieldPlaces> places = fixed_field_places(layout.fields);
  if (!places) return std::nullopt;
  return PlaneByteLayout::Places{places->at[layout.origin], places->at[layout.x_axis],
                                 places->at[layout.y_axis], places->bytes};
}

}  // namespace

std::shared_ptr<const PlaneByteLayout> plane_byte_layout(const ClassTable& table) {
  const std::optional<std::uint16_t> tag = table.tag_of("Plane");
  if (!tag) return nullptr;
  auto strides = lineage_field_strides(table, *tag);
  if (!strides) return nullptr;
  auto layout = std::make_shared<PlaneByteLayout>();
  layout->tag = *tag;
  layout->fields = std::move(*strides);
  std::optional<std::size_t> origin, x_axis, y_axis;
  // The index `i` must count fields in the same order as the strides, since it is used to look
  // them up in `layout->fields`.
  const bool shaped = each_lineage_field(table, *tag, [&](std::size_t i, const FieldDef& fd) {
    const std::string_view name = fd.name_text();
    // A second field of the same name anywhere in the lineage is refused, as it would leave
    // unclear which one to read.
    if (name == "m_origin") return note_only_field(origin, i) && three_doubles(fd);
    if (name == "m_xVec") return note_only_field(x_axis, i) && three_doubles(fd);
    if (name == "m_yVec") return note_only_field(y_axis, i) && three_doubles(fd);
    // A reader that takes another of a plane's fields would find it gone.
    return !is_graphics_reader_field(name) || graphics_field_left_out_of_class(table, *tag, name);
  });
  if (!shaped) return nullptr;
  // A field the lineage lacks does not fail the walk above, so its absence is caught here.
  if (!origin || !x_axis || !y_axis) return nullptr;
  // What the shapes above say, checked against the sizes the lineage gave.
  for (const std::size_t at : {*origin, *x_axis, *y_axis})
    if (layout->fields[at].counted || layout->fields[at].bytes != kVectorBytes) return nullptr;
  layout->origin = *origin;
  layout->x_axis = *x_axis;
  layout->y_axis = *y_axis;
  // Must follow the three positions, which `fixed_places` reads from the layout.
  layout->places = fixed_places(*layout);
  return layout;
}

std::optional<PlaneBytesRead> read_plane_bytes_stepped(const PlaneByteLayout& layout,
                                                       std::span<const std::uint8_t> object) {
  PlaneBytesRead out{};
  const bool read =
      step_field_strides(layout.fields, object, [&](std::size_t i, const FieldPlace& place) {
        // The place depends on the counts before it: a list of two 4-byte items after byte 33
        // takes 4 + 8 bytes and moves the origin to 45.
        if (i == layout.origin) {
          out[0] = plane_vector_at(object.data() + place.at);
        } else if (i == layout.x_axis) {
          out[1] = plane_vector_at(object.data() + place.at);
        } else if (i == layout.y_axis) {
          out[2] = plane_vector_at(object.data() + place.at);
        }
      });
  // Vectors may have been filled in before the stepping failed; they are dropped with it.
  if (!read) return std::nullopt;
  return out;
}

}  // namespace quelmar
