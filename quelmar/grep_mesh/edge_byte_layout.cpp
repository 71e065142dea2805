/*
 * Works out from a class table where an edge object's faces, next edges, end points and interior
 * points lie, and reads them by stepping through the fields. Fields are found by name, but a
 * layout is given only when their type codes, counts and sizes also match what the readers load;
 * any mismatch gives null. A finished layout may also carry fixed places, which let
 * `read_edge_bytes` skip the stepping. Without them that function falls back to the stepped reader
 * here, so both must find the same bytes.
 */
#include "quelmar/grep_mesh/edge_byte_layout.hpp"

#include <optional>
#include <string_view>

#include "quelmar/archive/fixed_field_bytes.hpp"
#include "quelmar/base/endian.hpp"

namespace quelmar {

namespace {

unsigned container_of(const FieldDef& fd) { return container_kind(fd.type_code); }
unsigned pointer_of(const FieldDef& fd) { return pointer_kind(fd.type_code); }
unsigned code_of(const FieldDef& fd) { return base_code(fd.type_code); }

bool counted(const FieldDef& fd) { return counted_in_data(fd.type_code); }

// Two weak references, read as a list of two `Ref` items.
bool two_refs(const FieldDef& fd) {
  return container_of(fd) == 1 && fd.count == 2u && pointer_of(fd) == 3 && code_of(fd) != 13;
}

// An edge point: an object of one field, two pairs of doubles, which the
// loops read as the four numbers in their stored order.
bool is_edge_point(const ClassTable& table, const FieldDef& fd) {
  if (pointer_of(fd) != 0 || code_of(fd) <= 13 || !fd.class_ref) return false;
  const std::optional<ClassLineage> lineage = table.lineage_of(*fd.class_ref);
  // The total is over the whole lineage, so an inherited field beside the pairs also refuses the
  // class: it would take up bytes the loops read as point numbers.
  if (!lineage || lineage->total_fields != 1) return false;
  const FieldDef* uv = nullptr;
  for (const std::uint16_t d : lineage->ancestry) {
    const ClassDef* cd = table.class_def(d);
    if (!cd) return false;
    for (const FieldDef& f : cd->fields) {
      if (uv) return false;
      uv = &f;
    }
  }
  if (!uv || container_of(*uv) != 1 || uv->count != 2u || pointer_of(*uv) != 0 ||
      code_of(*uv) != 13 || !uv->element)
    return false;
  // Two pairs of two eight-byte numbers make 2 * 2 * 8 = 32 bytes, which is `kEdgePointBytes`.
  const FieldDef& pair = *uv->element;
  return container_of(pair) == 1 && pair.count == 2u && pointer_of(pair) == 0 &&
         code_of(pair) == 7 && !pair.element;
}

// The layout's places, unless a field but the interior points is counted.
std::optional<EdgeByteLayout::Places> fixed_places(const EdgeByteLayout& layout) {
  const std::optional<FixedFieldPlaces> places = fixed_field_places(layout.fields, layout.interior);
  if (!places) return std::nullopt;
  EdgeByteLayout::Places out;
  out.faces = places->at[layout.faces];
  out.next = places->at[layout.next];
  out.ends = places->at[layout.ends];
  // For the interior points this is the place of their count, not of the first point:
  // `read_edge_bytes` loads four bytes here and takes the points from just after them.
  out.count = places->at[layout.interior];
  out.fixed_bytes = places->bytes;
  // Fields are stored in order, so one with a higher position than the interior points moves with
  // their number: with 3 points, a field placed at byte 40 is read at 40 + 3 * 32 = 136.
  out.faces_after = layout.faces > layout.interior;
  out.next_after = layout.next > layout.interior;
  out.ends_after = layout.ends > layout.interior;
  return out;
}

}  // namespace

std::shared_ptr<const EdgeByteLayout> edge_byte_layout(const ClassTable& table) {
  const std::optional<std::uint16_t> tag = table.tag_of("GEdge");
  if (!tag) return nullptr;
  auto layout = std::make_shared<EdgeByteLayout>();
  // The objects of a solid are of a class derived from the edge class,
  // which adds nothing to it.
  layout->edge_tags = classes_stored_alike(table, *tag);
  auto strides = lineage_field_strides(table, *tag);
  if (!strides) return nullptr;
  layout->fields = std::move(*strides);
  std::optional<std::size_t> faces, next, ends, interior;
  const bool shaped = each_lineage_field(table, *tag, [&](std::size_t i, const FieldDef& fd) {
    const std::string_view name = fd.name_text();
    if (name == "m_pFace") return note_only_field(faces, i) && two_refs(fd);
    if (name == "m_next") return note_only_field(next, i) && two_refs(fd);
    if (name == "m_firstAndLastEdgePnts")
      return note_only_field(ends, i) && container_of(fd) == 1 && fd.count == 2u &&
             is_edge_point(table, fd);
    if (name == "m_interiorEdgePnts")
      return note_only_field(interior, i) && counted(fd) && is_edge_point(table, fd);
    // Other fields may have any shape, since their strides are enough to step over them.
    return true;
  });
  if (!shaped) return nullptr;
  // The walk refuses only fields it meets, so a field the lineage lacks shows up here as an empty
  // position.
  if (!faces || !next || !ends || !interior) return nullptr;
  // What the shapes above say, checked against the sizes the lineage gave.
  if (layout->fields[*faces].bytes != 8 || layout->fields[*next].bytes != 8 ||
      layout->fields[*ends].bytes != 2 * kEdgePointBytes ||
      layout->fields[*interior].bytes != kEdgePointBytes)
    return nullptr;
  layout->faces = *faces;
  layout->next = *next;
  layout->ends = *ends;
  layout->interior = *interior;
  // Needs the four positions set just above. An empty result still leaves a usable layout, read by
  // stepping.
  layout->places = fixed_places(*layout);
  if (layout->places) layout->places->fields = layout->fields.size();
  return layout;
}

bool read_edge_bytes_stepped(const EdgeByteLayout& layout, std::span<const std::uint8_t> object,
                             EdgeBytesRead& out) {
  // The spans put in `out` view `object`'s bytes, which must outlive them.
  return step_field_strides(layout.fields, object, [&](std::size_t i, const FieldPlace& place) {
    const std::uint8_t* p = object.data() + place.at;
    if (i == layout.faces) {
      out.faces = {load_u32le(p), load_u32le(p + 4)};
    } else if (i == layout.next) {
      out.next = {load_u32le(p), load_u32le(p + 4)};
    } else if (i == layout.ends) {
      out.start = object.subspan(place.at, kEdgePointBytes);
      out.end = object.subspan(place.at + kEdgePointBytes, kEdgePointBytes);
    } else if (i == layout.interior) {
      // Here `place.at` is already the first point, past the count; with a count of zero the span
      // is empty.
      out.interior = object.subspan(place.at, place.count * kEdgePointBytes);
      out.interior_count = place.count;
    }
  });
}

}  // namespace quelmar
