#pragma once

// The bytes a stored value takes when its definition alone says so, the
// same for every object: scalars but strings and owning pointers, weak
// references, fixed-count lists and compounds of such, and objects embedded
// whole of a class whose every field is such. A reader that finds a field
// of an object by its place in the bytes, without decoding the fields
// before it, counts on these. Read as the record decoder reads without
// override lengths.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quelmar/base/endian.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// The bytes of one stored value of `field`; none when they vary.
std::optional<std::uint64_t> fixed_field_bytes(const ClassTable& table, const FieldDef& field);

// The bytes of one item of a list of `field` (a counted or a fixed-count
// one, whose count the definition or the data gives); none when they vary.
std::optional<std::uint64_t> fixed_list_item_bytes(const ClassTable& table, const FieldDef& field);

// How one field of a class's lineage is stored when its definition alone
// says where the next field begins: `bytes` of a value of fixed size, or of
// each item of a counted list (`counted`: a four-byte count, then the items).
// Or, `owning`, each item is an owning pointer: its index, and the class tag
// of its target after an index not null (`bytes` 0).
struct FieldStride {
  // Below 2^24: no fixed part is worth stepping by past that.
  std::uint32_t bytes = 0;
  bool counted = false;
  bool owning = false;
};

// Whether the strides may step over owning pointers, whose bytes the data
// tells: a reader of an object decoded without values whose pointers it
// keeps (wanted_fields.hpp) finds the fields after them so.
enum class OwningPointers : std::uint8_t { Refused, Stepped };

// One per field of the lineage of class `tag`, root base first, in stored
// order; none unless every field is of a fixed size or a counted list of
// items of one fixed size of at least one byte (items of none would let a
// count say nothing of where the list ends), or, `Stepped`, an owning
// pointer or a counted list of them.
std::optional<std::vector<FieldStride>> lineage_field_strides(
    const ClassTable& table, std::uint16_t tag, OwningPointers pointers = OwningPointers::Refused);

// Class `tag` and the classes derived from it that add no field: their
// objects are stored alike. Empty for a class the table cannot trace.
std::vector<std::uint16_t> classes_stored_alike(const ClassTable& table, std::uint16_t tag);

// Whether every field of the lineage of class `tag`, numbered as
// `lineage_field_strides` numbers them, is one `shaped(i, field)` takes;
// false for a class the table cannot trace.
template <class Shaped>
bool each_lineage_field(const ClassTable& table, std::uint16_t tag, Shaped&& shaped) {
  const std::optional<ClassLineage> lineage = table.lineage_of(tag);
  if (!lineage) return false;
  std::size_t i = 0;
  for (const std::uint16_t d : lineage->ancestry) {
    const ClassDef* cd = table.class_def(d);
    if (!cd) return false;
    for (const FieldDef& fd : cd->fields)
      if (!shaped(i++, fd)) return false;
  }
  return true;
}

// Notes field `i` as the one of its name a reader of bytes reads, unless
// one was noted before: a reader of values takes the last field of a name,
// which a second one would make another.
inline bool note_only_field(std::optional<std::size_t>& at, std::size_t i) {
  if (at) return false;
  at = i;
  return true;
}

// Where each field of an object of `strides` begins when no field of them
// but the one at `counted` is counted, and none owns a pointer: then every
// object puts a field at the same byte, moved by the items of that list
// for the fields after it, and a reader takes its fields without stepping
// through them. `at` by field, and the object's `bytes`, as an object with
// no item in the list has them (its count, four bytes, at that field's
// place). None where another field is counted or owning.
struct FixedFieldPlaces {
  std::vector<std::uint64_t> at;
  std::uint64_t bytes = 0;
};
std::optional<FixedFieldPlaces> fixed_field_places(
    std::span<const FieldStride> strides, std::optional<std::size_t> counted = std::nullopt);

// Where one field lies in an object's bytes: its first item at `at`, and
// its items (1 for a field that is not counted).
struct FieldPlace {
  std::uint64_t at = 0;
  std::uint64_t count = 1;
};

// Steps through the fields of one object's bytes by `strides`, calling
// `seen(i, place)` for field i; false, at the first field they do not hold
// or where they hold more than the fields, unless the fields end at their
// last byte. Never reads past them.
template <class Seen>
bool step_field_strides(std::span<const FieldStride> strides, std::span<const std::uint8_t> object,
                        Seen&& seen) {
  std::uint64_t at = 0;
  const std::uint64_t size = object.size();
  for (std::size_t i = 0; i < strides.size(); ++i) {
    const FieldStride& field = strides[i];
    std::uint64_t count = 1;
    if (field.counted) {
      if (size - at < 4) return false;
      count = load_u32le(object.data() + at);
      at += 4;
    }
    if (field.owning) {
      const std::uint64_t first = at;
      for (std::uint64_t k = 0; k < count; ++k) {
        if (size - at < 4) return false;
        const bool null = load_u32le(object.data() + at) == 0;
        at += 4;
        if (null) continue;
        if (size - at < 2) return false;
        at += 2;
      }
      seen(i, FieldPlace{first, count});
      continue;
    }
    // The count is below 2^32 and an item below 2^24 bytes.
    const std::uint64_t bytes = count * std::uint64_t{field.bytes};
    if (bytes > size - at) return false;
    seen(i, FieldPlace{at, count});
    at += bytes;
  }
  return at == size;
}

}  // namespace quelmar
