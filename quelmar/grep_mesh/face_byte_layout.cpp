#include "quelmar/grep_mesh/face_byte_layout.hpp"

#include <string_view>

#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/archive/object_field_plan.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/grep_mesh/graphics_reader_fields.hpp"
#include "quelmar/grep_mesh/record_bytes.hpp"

namespace quelmar {

namespace {

// An object embedded whole (no pointer, no list): its class's fields lie
// in the field's bytes.
std::optional<std::uint16_t> embedded_class(const FieldDef& fd) {
  if (container_kind(fd.type_code) != 0 || pointer_kind(fd.type_code) != 0 ||
      base_code(fd.type_code) <= 13 || fd.element || !fd.class_ref)
    return std::nullopt;
  return fd.class_ref;
}

bool plain_scalar(const FieldDef& fd, unsigned code) {
  return container_kind(fd.type_code) == 0 && pointer_kind(fd.type_code) == 0 &&
         base_code(fd.type_code) == code && !fd.element;
}

// Where the flags (an unsigned 32-bit number) and the control command (a
// signed one) lie in the graphics information's bytes, each its class's
// only field of the name, and every field of the class of a fixed size.
bool info_shape(const ClassTable& table, const FieldDef& fd, FaceByteLayout& layout) {
  const auto info = embedded_class(fd);
  if (!info) return false;
  const auto strides = lineage_field_strides(table, *info);
  if (!strides) return false;
  std::optional<std::size_t> flags, command;
  const bool shaped = each_lineage_field(table, *info, [&](std::size_t i, const FieldDef& f) {
    const std::string_view name = f.name_text();
    if (name == "m_flags") return note_only_field(flags, i) && plain_scalar(f, 5);
    if (name == "m_controlCommand") return note_only_field(command, i) && plain_scalar(f, 4);
    return true;
  });
  if (!shaped || !flags || !command) return false;
  const std::optional<FixedFieldPlaces> places = fixed_field_places(*strides);
  if (!places) return false;
  layout.flags_at = places->at[*flags];
  layout.command_at = places->at[*command];
  return true;
}

// A render style read for its first number: objects of one field each,
// embedded one in the other, down to a signed 32-bit number.
bool style_shape(const ClassTable& table, const FieldDef& fd) {
  const FieldDef* at = &fd;
  for (int depth = 0; depth < 4; ++depth) {
    const auto embedded = embedded_class(*at);
    if (!embedded) return false;
    const std::optional<ClassLineage> lineage = table.lineage_of(*embedded);
    if (!lineage || lineage->total_fields != 1) return false;
    const FieldDef* only = nullptr;
    if (!each_lineage_field(table, *embedded,
                            [&](std::size_t, const FieldDef& f) {
                              only = &f;
                              return true;
                            }) ||
        !only)
      return false;
    if (plain_scalar(*only, 4)) return true;
    at = only;
  }
  return false;
}

// The layout's fields with each run of fixed sizes joined into one step,
// the graphics information and the render style (each of a fixed size)
// found in theirs. A run stops short of 2^24 bytes, as one field does.
FaceByteLayout::Steps joined_steps(const FaceByteLayout& layout) {
  constexpr std::uint64_t kMostStepBytes = std::uint64_t{1} << 24;
  FaceByteLayout::Steps out;
  bool in_run = false;
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    const FieldStride& field = layout.fields[i];
    const bool fixed = !field.counted && !field.owning;
    const bool joins =
        fixed && in_run && out.strides.back().bytes + std::uint64_t{field.bytes} < kMostStepBytes;
    if (!joins) out.strides.push_back(fixed ? FieldStride{} : field);
    FieldStride& step = out.strides.back();
    const std::size_t at_step = out.strides.size() - 1;
    if (i == layout.info) {
      out.info = at_step;
      out.info_at = step.bytes;
    }
    if (i == layout.style) {
      out.style = at_step;
      out.style_at = step.bytes;
    }
    if (layout.links && i == layout.links->surface) out.surface = at_step;
    if (layout.links && i == layout.links->first_loop) out.first_loop = at_step;
    if (fixed) step.bytes += field.bytes;
    in_run = fixed;
  }
  return out;
}

// The layout's places, unless more of its fields than they hold have no
// fixed size.
std::optional<FaceByteLayout::Places> fixed_places(const FaceByteLayout& layout) {
  using Places = FaceByteLayout::Places;
  Places out;
  std::uint64_t at = 0;  // from the start of the run of fixed fields
  std::size_t run = 0;
  const auto close_run = [&] {
    (run == 0 ? out.lead : out.unfixed[run - 1].after) = at;
    at = 0;
  };
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    const FieldStride& field = layout.fields[i];
    if (!field.counted && !field.owning) {
      if (i == layout.info) out.info = {static_cast<std::uint8_t>(run), at};
      if (i == layout.style) out.style = {static_cast<std::uint8_t>(run), at};
      at += field.bytes;
      continue;
    }
    if (run == Places::kMostUnfixed) return std::nullopt;
    close_run();
    out.unfixed[run] = {field.bytes, field.counted, field.owning, 0};
    if (layout.links && i == layout.links->surface) out.surface = static_cast<std::uint8_t>(run);
    if (layout.links && i == layout.links->first_loop)
      out.first_loop = static_cast<std::uint8_t>(run);
    ++run;
  }
  close_run();
  out.unfixed_count = static_cast<std::uint8_t>(run);
  return out;
}

}  // namespace

std::shared_ptr<const FaceByteLayout> face_byte_layout(const ClassTable& table) {
  const std::optional<std::uint16_t> tag = table.tag_of("Face");
  if (!tag) return nullptr;
  auto strides = lineage_field_strides(table, *tag, OwningPointers::Stepped);
  if (!strides) return nullptr;
  auto layout = std::make_shared<FaceByteLayout>();
  layout->fields = std::move(*strides);
  layout->face_tags = classes_stored_alike(table, *tag);
  std::optional<std::size_t> info, style, surface, first_loop;
  // Whether every field a reader takes is read from the bytes.
  bool all_read = true;
  const bool shaped = each_lineage_field(table, *tag, [&](std::size_t i, const FieldDef& fd) {
    const std::string_view name = fd.name_text();
    if (name == "m_GInfo") return note_only_field(info, i) && info_shape(table, fd, *layout);
    if (name == "m_renderStyleId") return note_only_field(style, i) && style_shape(table, fd);
    if (!is_graphics_reader_field(name)) return true;
    // Read by their values where they have another shape.
    if (name == "m_pSurf" || name == "m_pFirstLoop") {
      std::optional<std::size_t>& link = name == "m_pSurf" ? surface : first_loop;
      if (!note_only_field(link, i) || !one_owning_pointer(fd)) all_read = false;
    } else {
      all_read = false;
    }
    // A face decoded without values keeps what can hold an owning pointer,
    // and a reader that takes another of its fields would find it gone.
    return field_may_own_pointer(table, fd);
  });
  if (!shaped || !info || !style) return nullptr;
  if (all_read && surface && first_loop && layout->fields[*surface].owning &&
      !layout->fields[*surface].counted && layout->fields[*first_loop].owning &&
      !layout->fields[*first_loop].counted)
    layout->links = FaceByteLayout::Links{*surface, *first_loop};
  // What the shapes above say, checked against the sizes the lineage gave.
  const FieldStride& style_stride = layout->fields[*style];
  if (layout->fields[*info].counted || layout->fields[*info].owning || style_stride.counted ||
      style_stride.owning || style_stride.bytes != 4)
    return nullptr;
  layout->info = *info;
  layout->style = *style;
  layout->steps = joined_steps(*layout);
  layout->places = fixed_places(*layout);
  if (layout->places) layout->places->fields = layout->fields.size();
  return layout;
}

std::optional<FaceBytesRead> read_face_bytes_stepped(const FaceByteLayout& layout,
                                                     std::span<const std::uint8_t> object) {
  FaceBytesRead out;
  if (layout.steps) {
    const FaceByteLayout::Steps& steps = *layout.steps;
    const bool read =
        step_field_strides(steps.strides, object, [&](std::size_t i, const FieldPlace& place) {
          if (i == steps.info) {
            const std::uint8_t* p = object.data() + place.at + steps.info_at;
            out.flags = load_u32le(p + layout.flags_at);
            out.command = static_cast<std::int32_t>(load_u32le(p + layout.command_at));
          }
          if (i == steps.style)
            out.style =
                static_cast<std::int32_t>(load_u32le(object.data() + place.at + steps.style_at));
          // The stepping read each pointer's index, and its tag after one
          // not null, within the bytes already.
          if (i == steps.surface) out.surface = load_u32le(object.data() + place.at);
          if (i == steps.first_loop) out.first_loop = load_u32le(object.data() + place.at);
        });
    if (!read) return std::nullopt;
    return out;
  }
  const bool read =
      step_field_strides(layout.fields, object, [&](std::size_t i, const FieldPlace& place) {
        const std::uint8_t* p = object.data() + place.at;
        if (i == layout.info) {
          out.flags = load_u32le(p + layout.flags_at);
          out.command = static_cast<std::int32_t>(load_u32le(p + layout.command_at));
        } else if (i == layout.style) {
          out.style = static_cast<std::int32_t>(load_u32le(p));
        } else if (layout.links && i == layout.links->surface) {
          out.surface = load_u32le(p);
        } else if (layout.links && i == layout.links->first_loop) {
          out.first_loop = load_u32le(p);
        }
      });
  if (!read) return std::nullopt;
  return out;
}

namespace {

FaceOwnValues own_values_of(const Object& face) {
  FaceOwnValues out(test_graphics_info(face), !face.fields.empty(), std::nullopt);
  if (const ArchiveValue* style = last_field_named(face, "m_renderStyleId"_field))
    out.style = style->first_number();
  return out;
}

// Bytes that do not hold the layout read as the record's decode read them;
// apart, because the room they are read into was set up for every face.
// A face the record holds without any field gets its links of the face
// read so too.
[[gnu::noinline]] std::optional<FaceOwnValues> own_values_read_again(const DecodedRecord& record,
                                                                     std::uint64_t position,
                                                                     const RecordBytes& bytes,
                                                                     bool bare) {
  std::optional<ArenaDecodedObject> again;
  const Object* read = object_read_again(record, position, bytes, again);
  if (!read) return std::nullopt;
  FaceOwnValues out = own_values_of(*read);
  if (bare)
    out.links =
        first_pointer_targets_of(record, position, *read, "m_pSurf"_field, "m_pFirstLoop"_field);
  return out;
}

// What a face's bytes hold, as `own_values_of` reads them of its values
// (the test `test_graphics_info` makes of the numbers), with its links
// where the face is bare. Made as the value returned, in place: built
// beside the optional the caller takes and copied there, each face waited
// on the copy reading back the parts just stored; and an optional made
// empty first, to be filled, was cleared whole (twelve words at once)
// before any of its parts were set, on every face.
template <class... Links>
std::optional<FaceOwnValues> own_values_of_bytes(const FaceBytesRead& read, const Links&... links) {
  return std::optional<FaceOwnValues>(
      std::in_place, GraphicsInfoTest{graphics_info_shows(read.flags, read.command), read.flags},
      true, static_cast<double>(read.style), links...);
}

// The pointer entries of the fields before field `field` of the layout in
// `object`, bytes the layout holds: one for each owning pointer not null, as
// `DecodedRecord::pointer_targets` lists them.
std::size_t pointer_entries_before(const FaceByteLayout& layout,
                                   std::span<const std::uint8_t> object, std::size_t field) {
  std::size_t entries = 0;
  step_field_strides(layout.fields, object, [&](std::size_t i, const FieldPlace& place) {
    if (i >= field || !layout.fields[i].owning) return;
    std::uint64_t at = place.at;
    for (std::uint64_t k = 0; k < place.count; ++k) {
      const std::uint32_t index = load_u32le(object.data() + at);
      at += owning_pointer_bytes(index);
      if (index != 0) ++entries;
    }
  });
  return entries;
}

// Where the link at field `field` of the layout, an owning pointer in
// `object` that gives its target no index, leads: as its own entry in the
// record's pointer targets places it, after one entry for each pointer
// counted before it. Read again whole for those pointers, such a face (a
// project of curtain walls has a hundred) was decoded twice, for one
// number. Apart, as the faces with such a pointer are few.
[[gnu::noinline]] std::optional<std::uint64_t> unindexed_link_target(
    const DecodedRecord& record, std::uint64_t position, const FaceByteLayout& layout,
    std::span<const std::uint8_t> object, std::size_t field) {
  if (position >= record.objects.size() || position >= record.pointer_targets.size()) return {};
  const PositionList& targets = record.pointer_targets[position];
  const std::size_t entry = pointer_entries_before(layout, object, field);
  if (entry < targets.size() && targets[entry] != kNoPosition) return targets[entry];
  return {};
}

}  // namespace

std::optional<FaceOwnValues> face_own_values(const GrepClasses& grep, const DecodedRecord& record,
                                             std::uint64_t position, const Object& face,
                                             const RecordBytes* bytes) {
  // Every way returns its value as it makes it, so that it is built where
  // the caller takes it (see `own_values_of_bytes`).
  const FaceByteLayout* layout = grep.face_layout.get();
  if (bytes && layout && layout->reads(face.tag) && position < record.spans.size() &&
      !last_field_named(face, "m_GInfo"_field)) {
    const bool bare = face.fields.empty();
    if (const auto stored = stored_bytes_of(record, position, *bytes); !stored.empty())
      if (const auto in_bytes = read_face_bytes(*layout, stored)) {
        if (!bare) return own_values_of_bytes(*in_bytes);
        if (layout->links) {
          // As `first_pointer_targets_of` finds them over the face's values.
          FirstTargets links;
          if (!owned_target_of_index(record, in_bytes->surface, links.a))
            links.a =
                unindexed_link_target(record, position, *layout, stored, layout->links->surface);
          if (!owned_target_of_index(record, in_bytes->first_loop, links.b))
            links.b =
                unindexed_link_target(record, position, *layout, stored, layout->links->first_loop);
          return own_values_of_bytes(*in_bytes, links);
        }
      }
    return own_values_read_again(record, position, *bytes, bare);
  }
  return own_values_of(face);
}

}  // namespace quelmar
