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

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/fixed_field_bytes.hpp"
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

// Reads the bytes of one face object; none where they do not hold the
// layout's fields to their last byte.
std::optional<FaceBytesRead> read_face_bytes(const FaceByteLayout& layout,
                                             std::span<const std::uint8_t> object);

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
  GraphicsInfoTest info;
  bool any_fields = false;
  std::optional<double> style;
  std::optional<FirstTargets> links;
};
std::optional<FaceOwnValues> face_own_values(const GrepClasses& grep, const DecodedRecord& record,
                                             std::uint64_t position, const Object& face,
                                             const RecordBytes* bytes);

}  // namespace quelmar
