#pragma once

// Objects written into a project in the layout its own class table declares.
// The layout of a class differs between Revit releases, so the DirectShape
// writers never hard-code it: they name every field's value, and the builder
// puts the values into the order of the class and its bases, refusing when
// the two sets of names differ in any way. Finished objects become archive
// bytes only after they have been decoded again whole.
//
// Every refusal is an `RvtError` of kind `MalformedData`:
//   "missing DirectShape schema class " + class   a class the writer needs is absent
//   "missing schema base"                          a base tag names no class
//   "unsupported DirectShape schema field " + class + "." + field
//                                                  the class declares a field not given
//   "different DirectShape class layout"           a value for a name the class lacks
//   "missing embedded " + class + "." + field      no such field, or it embeds no object
//   "DirectShape archive verification failed: " + decoder error (None or Some(...))

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

class RvtFile;

// The target of the DirectShape writers: the file's class table and the
// element-id width its commits use. Both readings of the width must agree,
// since an id object built for one width in a file read with the other
// would be stored as a different number.
struct DirectShapeSchema {
  const ClassTable* table = nullptr;  // owned by the caller, outlives the schema
  unsigned id_width = 4;              // 4 or 8 bytes

  const ClassTable& classes() const { return *table; }
};

// The schema of a class table whose ids the release says are `id_width`
// bytes wide. Refuses with "element id width of the release (N bytes)
// differs from its class table (M bytes)" when the table says otherwise.
RvtResult<DirectShapeSchema> direct_shape_schema(const ClassTable& table, unsigned id_width);
// The same with the width commits use for the file (`commit_id_width`).
RvtResult<DirectShapeSchema> direct_shape_schema(const RvtFile& file, const ClassTable& table);

// Field values by name, in any order; a later value of a name replaces an
// earlier one. Names are fixed texts of the writers.
using FieldValues = std::vector<std::pair<std::string_view, ArchiveValue>>;

// An object of class `tag` holding the values in the class's field order
// (root base first); the names are the class table's own texts.
[[nodiscard]] RvtResult<Object> build_schema_object(const ClassTable& table, std::uint16_t tag,
                                                    FieldValues values);

// An object of the class that field `field_name` of class `class_name` (or
// of one of its bases, the first match root base first) embeds.
[[nodiscard]] RvtResult<Object> build_embedded_object(const ClassTable& table,
                                                      std::string_view class_name,
                                                      std::string_view field_name,
                                                      FieldValues values);

// "ElementId" { "m_id": Identifier { "m_id" or "m_id64": id } }, the inner
// name by the schema's id width. −1 names no element.
[[nodiscard]] RvtResult<Object> element_id_object(const DirectShapeSchema& schema, std::int64_t id);
// The same as an archive value.
[[nodiscard]] RvtResult<ArchiveValue> element_id_value(const DirectShapeSchema& schema,
                                                       std::int64_t id);

// "GInfo" { m_tag, m_controlCommand 0, m_categoryId ElementId(−1), m_flags }.
[[nodiscard]] RvtResult<Object> ginfo_object(const DirectShapeSchema& schema,
                                             std::int64_t graphics_tag, std::int64_t flags);

// Whether the class or one of its bases declares the field; false when no
// class has that name.
bool class_has_field(const ClassTable& table, std::string_view class_name,
                     std::string_view field_name);

// The tag of the class of exactly that name.
[[nodiscard]] RvtResult<std::uint16_t> class_tag_in(const ClassTable& table,
                                                    std::string_view class_name);

// An owning pointer { index, tag of the named class }.
[[nodiscard]] RvtResult<ArchiveValue> class_pointer(const ClassTable& table,
                                                    std::string_view class_name,
                                                    std::uint32_t index);

// The archive of `objects` (the root first, at least one): the root's tag
// (two bytes, little-endian), then every object's encoding. Accepted only
// when decoding it again from the root, numbered 2 as element records are,
// reads exactly to its end, without error, into as many objects.
[[nodiscard]] RvtResult<std::vector<std::uint8_t>> encode_verified_archive(
    const ClassTable& table, std::span<const Object> objects);
// The same with the `Obj` values of `tail` encoded after `objects`: objects
// two records hold alike (a mesh's topologies) are encoded from where they
// are instead of being copied into each record's list. Refuses a tail value
// that is no object with "DirectShape topology is not an object".
[[nodiscard]] RvtResult<std::vector<std::uint8_t>> encode_verified_archive(
    const ClassTable& table, std::span<const Object> objects, std::span<const ArchiveValue> tail);

// Objects encoded ahead, in order, for records that end with them: a mesh's
// topologies are the same bytes in its element and graphics records, so
// they are encoded once and each record is still decoded whole.
struct EncodedObjects {
  std::vector<std::uint8_t> bytes;
  std::size_t count = 0;
};
// The `Obj` values of `values` encoded one after another. Each object's
// bytes depend on it alone, so they are encoded on the pool and
// joined in order: the bytes, and the first refusal, are those of one
// thread. Refuses a value that is no object as above.
[[nodiscard]] RvtResult<EncodedObjects> encode_objects(const ClassTable& table,
                                                       std::span<const ArchiveValue> values);
// `encode_verified_archive` with a tail encoded ahead; the whole archive is
// decoded again as above.
[[nodiscard]] RvtResult<std::vector<std::uint8_t>> encode_verified_archive(
    const ClassTable& table, std::span<const Object> objects, const EncodedObjects& tail);

// The index of a pointer whose object follows without a number of its own.
inline constexpr std::uint32_t kUnnumberedPointer = 0xFFFFFFFF;

}  // namespace quelmar
