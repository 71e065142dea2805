#include "quelmar/grep_mesh/loop_byte_layout.hpp"

#include <string_view>

#include "quelmar/archive/object_field_plan.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/grep_mesh/graphics_reader_fields.hpp"

namespace quelmar {

namespace {

// The layout's places, unless a field but the next loop has no fixed size.
std::optional<LoopByteLayout::Places> fixed_places(const LoopByteLayout& layout) {
  LoopByteLayout::Places out;
  std::uint64_t at = 0;  // from the object's start, then from the pointer's end
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    const FieldStride& field = layout.fields[i];
    if (i == layout.next_loop) {
      out.next_loop = at;
      at = 0;
      continue;
    }
    if (field.counted || field.owning) return std::nullopt;
    if (i == layout.first_edge) {
      out.first_edge = at;
      out.first_edge_after = i > layout.next_loop;
    }
    at += field.bytes;
  }
  out.after_next = at;
  return out;
}

}  // namespace

std::shared_ptr<const LoopByteLayout> loop_byte_layout(const ClassTable& table) {
  const std::optional<std::uint16_t> tag = table.tag_of("GEdgeLoop");
  if (!tag) return nullptr;
  auto strides = lineage_field_strides(table, *tag, OwningPointers::Stepped);
  if (!strides) return nullptr;
  auto layout = std::make_shared<LoopByteLayout>();
  layout->fields = std::move(*strides);
  layout->loop_tags = classes_stored_alike(table, *tag);
  std::optional<std::size_t> first_edge, next_loop;
  const bool shaped = each_lineage_field(table, *tag, [&](std::size_t i, const FieldDef& fd) {
    const std::string_view name = fd.name_text();
    if (name == "m_next") return note_only_field(first_edge, i) && one_weak_ref(fd);
    if (name == "m_nextLoop") return note_only_field(next_loop, i) && one_owning_pointer(fd);
    // A reader that takes another of a loop's fields would find it gone.
    return !is_graphics_reader_field(name) || graphics_field_left_out_of_class(table, *tag, name);
  });
  if (!shaped || !first_edge || !next_loop) return nullptr;
  // What the shapes above say, checked against the strides the lineage gave.
  const FieldStride& edge = layout->fields[*first_edge];
  const FieldStride& next = layout->fields[*next_loop];
  if (edge.counted || edge.owning || edge.bytes != 4 || next.counted || !next.owning)
    return nullptr;
  layout->first_edge = *first_edge;
  layout->next_loop = *next_loop;
  layout->places = fixed_places(*layout);
  if (layout->places) layout->places->fields = layout->fields.size();
  return layout;
}

std::optional<LoopBytesRead> read_loop_bytes_stepped(const LoopByteLayout& layout,
                                                     std::span<const std::uint8_t> object) {
  LoopBytesRead out;
  const bool read =
      step_field_strides(layout.fields, object, [&](std::size_t i, const FieldPlace& place) {
        // The stepping read the pointer's index (and its tag after one not
        // null) within the bytes already.
        if (i == layout.first_edge) out.first_edge = load_u32le(object.data() + place.at);
        if (i == layout.next_loop) out.next_loop = load_u32le(object.data() + place.at);
      });
  if (!read) return std::nullopt;
  return out;
}

}  // namespace quelmar
