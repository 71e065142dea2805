#pragma once

// Where the parts of a solid's face that the face triangulation reads of
// the face itself lie in its stored bytes: the flags and control command of
// its graphics information, and its render style. Built as values (two
// embedded objects, one of them two levels deep) for millions of faces, and
// looked up by name again for each face drawn.
//
// Made once per class table, from its definition of the face class's
// lineage (and of the classes derived from it that add no field), and only
// when every field of it has a fixed size, is a counted list of items of
// one fixed size, or an owning pointer or a counted list of them (which a
// face decoded without values keeps: wanted_fields.hpp), the fields read
// have the one shape they are read in, and no other field bears a name a
// graphics reader takes but those that can hold an owning pointer. Any
// other table gets none, and its faces are read as values.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/fixed_field_bytes.hpp"
#include "quelmar/base/check.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/grep_mesh/grep_classes.hpp"
#include "quelmar/grep_mesh/layout_field_shapes.hpp"
#include "quelmar/grep_mesh/record_bytes.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

struct FaceByteLayout {
  // The face class and those derived from it that add no field: their
  // objects are stored alike.
  std::vector<std::uint16_t> face_tags;
  // One per field of the lineage, in stored order.
  std::vector<FieldStride> fields;
  // Positions in `fields` of the graphics information and the render
  // style (its number the first of its bytes), and where the numbers read
  // lie within the graphics information.
  std::size_t info = 0, style = 0;
  std::uint64_t flags_at = 0, command_at = 0;
  // Positions in `fields` of the surface and the first loop, each one
  // owning pointer, where every other field bearing a name a graphics
  // reader takes is one of the above: a face's bytes then give all that
  // the face triangulation takes of it, and the graphics pass decodes
  // faces without values (`GrepClasses::is_bare`). None where they do not.
  struct Links {
    std::size_t surface = 0, first_loop = 0;
  };
  std::optional<Links> links;
  // The fields stepped through with each run of fields of a fixed size as
  // one step of their bytes (a face's three numbers before its last
  // pointer are one): the steps holding the graphics information and the
  // render style, and where in their bytes these begin. Stepped so, the
  // fields end at an object's last byte exactly when they do one by one.
  struct Steps {
    std::vector<FieldStride> strides;
    std::size_t info = 0, style = 0;
    std::uint64_t info_at = 0, style_at = 0;
    // The steps of the surface and the first loop, where `links` has them
    // (each a step of its own); past the steps where it has not.
    std::size_t surface = ~std::size_t{0}, first_loop = ~std::size_t{0};
  };
  std::optional<Steps> steps;
  // Where the fields lie when few of them have no fixed size, as in every
  // table met so far (a face's pointers and its list of regions): the
  // fixed bytes before the first such field (`lead`), then for each of
  // them its kind and the fixed bytes after it up to the next one. The
  // numbers read lie at a fixed byte of the run of fixed fields holding
  // them (run 0 the lead, run k+1 the one after field k of no fixed size),
  // the links at the first byte of their field. A face is then read with
  // one step for each field of no fixed size, not one for every run.
  struct Places {
    static constexpr std::size_t kMostUnfixed = 6;
    static constexpr std::uint8_t kNone = 0xFF;
    struct Unfixed {
      std::uint32_t item_bytes = 0;
      bool counted = false, owning = false;
      std::uint64_t after = 0;
    };
    struct At {
      std::uint8_t run = 0;
      std::uint64_t at = 0;
    };
    std::uint64_t lead = 0;
    std::array<Unfixed, kMostUnfixed> unfixed{};
    std::uint8_t unfixed_count = 0;
    At info, style;
    // Which field of no fixed size each link is, where `links` has them.
    std::uint8_t surface = kNone, first_loop = kNone;
    // The count of the layout's fields they were worked out over: a layout
    // copied and given other fields keeps places that are not theirs.
    std::size_t fields = 0;
  };
  std::optional<Places> places;

  bool reads(std::uint16_t tag) const { return layout_reads_tag(face_tags, tag); }
};

// None when the table has no face class or it has another shape.
std::shared_ptr<const FaceByteLayout> face_byte_layout(const ClassTable& table);

// What one face's bytes hold, as read from their values: the graphics
// information's flags (unsigned) and control command, and the render
// style's number; where the layout has `links`, the archive indexes the
// surface and the first loop are owned under (0 for none).
struct FaceBytesRead {
  std::int64_t flags = 0, command = 0, style = 0;
  std::uint32_t surface = 0, first_loop = 0;
};

// `read_face_bytes` for a layout without `places`: its fields stepped
// through run by run.
std::optional<FaceBytesRead> read_face_bytes_stepped(const FaceByteLayout& layout,
                                                     std::span<const std::uint8_t> object);

// Reads the bytes of one face object; none where they do not hold the
// layout's fields to their last byte. Inline where the layout has its
// places: every face of every solid is read through it, hidden ones too,
// and stepping through a face's runs of fields was some 290 instructions.
inline std::optional<FaceBytesRead> read_face_bytes(const FaceByteLayout& layout,
                                                    std::span<const std::uint8_t> object) {
  if (!layout.places) return read_face_bytes_stepped(layout, object);
  QUELMAR_CHECK(layout.places->fields == layout.fields.size(),
                "a layout's places are worked out over its fields");
  // What stepping through the fields finds. Each field of no fixed size
  // checks the bytes it reads of its own; the runs of fixed size between
  // them are added unchecked, since the end only grows and is checked
  // against the size at last: where a run stepping refuses runs past the
  // bytes, so does every end after it.
  const FaceByteLayout::Places& p = *layout.places;
  const std::uint8_t* data = object.data();
  const std::uint64_t size = object.size();
  std::array<std::uint64_t, FaceByteLayout::Places::kMostUnfixed + 1> run_at;
  std::array<std::uint64_t, FaceByteLayout::Places::kMostUnfixed> field_at;
  run_at[0] = 0;
  std::uint64_t at = p.lead;
  for (std::size_t k = 0; k < p.unfixed_count; ++k) {
    const FaceByteLayout::Places::Unfixed& field = p.unfixed[k];
    std::uint64_t count = 1;
    if (field.counted) {
      if (at + 4 > size) return std::nullopt;
      count = load_u32le(data + at);
      at += 4;
    }
    field_at[k] = at;
    if (field.owning) {
      // Each pointer its index, and its class tag after an index not null.
      for (std::uint64_t i = 0; i < count; ++i) {
        if (at + 4 > size) return std::nullopt;
        at += owning_pointer_bytes(load_u32le(data + at));
      }
    } else {
      at += count * field.item_bytes;
    }
    run_at[k + 1] = at;
    at += field.after;
  }
  if (at != size) return std::nullopt;
  FaceBytesRead out;
  const std::uint8_t* info = data + run_at[p.info.run] + p.info.at;
  out.flags = load_u32le(info + layout.flags_at);
  out.command = static_cast<std::int32_t>(load_u32le(info + layout.command_at));
  out.style = static_cast<std::int32_t>(load_u32le(data + run_at[p.style.run] + p.style.at));
  if (p.surface != FaceByteLayout::Places::kNone)
    out.surface = load_u32le(data + field_at[p.surface]);
  if (p.first_loop != FaceByteLayout::Places::kNone)
    out.first_loop = load_u32le(data + field_at[p.first_loop]);
  return out;
}

// What the face triangulation reads of the face at `position` itself,
// `face` its object as `object_with_values` gave it: the test of its
// graphics information, whether it holds fields at all, and its render
// style's first number. A face decoded without values is read from `bytes`
// through `GrepClasses::face_layout`, or again whole from them where they
// do not hold the layout. None for a face whose bytes no longer read.
//
// A face the record holds without any field (`GrepClasses::is_bare`) gives
// too the first decoded targets of its surface and first loop pointers,
// as `first_pointer_targets_of` finds them over the face's values: `links`.
struct FaceOwnValues {
  // Made member by member: made as an aggregate of its first three, the
  // whole value was cleared before them, some dozen stores a face read.
  FaceOwnValues(const GraphicsInfoTest& info_of, bool any, std::optional<double> style_of)
      : info(info_of), any_fields(any), style(style_of) {}
  FaceOwnValues(const GraphicsInfoTest& info_of, bool any, std::optional<double> style_of,
                const FirstTargets& links_of)
      : info(info_of), any_fields(any), style(style_of), links(links_of) {}

  GraphicsInfoTest info;
  bool any_fields = false;
  std::optional<double> style;
  std::optional<FirstTargets> links;
};
std::optional<FaceOwnValues> face_own_values(const GrepClasses& grep, const DecodedRecord& record,
                                             std::uint64_t position, const Object& face,
                                             const RecordBytes* bytes);

}  // namespace quelmar
