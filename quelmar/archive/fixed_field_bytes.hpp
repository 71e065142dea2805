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
#include <utility>
#include <vector>

#include "quelmar/base/endian.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// The bytes of one stored value of `field`, a field of an object at
// embedding depth `depth` (the record's own objects are at 0); none when
// they vary, or where the decoder may refuse what they hold for other
// reasons than bytes missing (objects nested past its depth).
std::optional<std::uint64_t> fixed_field_bytes(const ClassTable& table, const FieldDef& field,
                                               int depth = 0);

// The bytes of one item of a list of `field` (a counted or a fixed-count
// one, whose count the definition or the data gives); none when they vary.
std::optional<std::uint64_t> fixed_list_item_bytes(const ClassTable& table, const FieldDef& field,
                                                   int depth = 0);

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

// The bytes an owning pointer whose index is `index` takes: the index, and
// after one not null its target's two-byte class tag.
inline constexpr std::uint64_t owning_pointer_bytes(std::uint32_t index) {
  return index == 0 ? 4 : 6;
}

// Whether the strides may step over owning pointers, whose bytes the data
// tells: a reader of an object decoded without values whose pointers it
// keeps (wanted_fields.hpp) finds the fields after them so.
enum class OwningPointers : std::uint8_t { Refused, Stepped };

// How one field of an object at embedding depth `depth` is stored: none
// unless it is of a fixed size or a counted list of items of one fixed size
// of at least one byte (items of none would let a count say nothing of
// where the list ends), or, `Stepped`, an owning pointer or a counted list
// of them.
std::optional<FieldStride> field_stride(const ClassTable& table, const FieldDef& field,
                                        OwningPointers pointers = OwningPointers::Refused,
                                        int depth = 0);

// One per field of the lineage of class `tag`, root base first, in stored
// order, as `field_stride` gives them; none unless every field has one.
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

// Steps through the fields at the start of `bytes` by `strides`, calling
// `seen(i, place)` for field i: where they end, or none at the first field
// the bytes do not hold. Never reads past them; the bytes may go on after
// the fields (an object followed by the objects it owns).
template <class Seen>
std::optional<std::uint64_t> field_strides_end(std::span<const FieldStride> strides,
                                               std::span<const std::uint8_t> bytes, Seen&& seen) {
  std::uint64_t at = 0;
  const std::uint64_t size = bytes.size();
  for (std::size_t i = 0; i < strides.size(); ++i) {
    const FieldStride& field = strides[i];
    std::uint64_t count = 1;
    if (field.counted) {
      if (size - at < 4) return std::nullopt;
      count = load_u32le(bytes.data() + at);
      at += 4;
    }
    if (field.owning) {
      const std::uint64_t first = at;
      for (std::uint64_t k = 0; k < count; ++k) {
        if (size - at < 4) return std::nullopt;
        const bool null = load_u32le(bytes.data() + at) == 0;
        at += 4;
        if (null) continue;
        if (size - at < 2) return std::nullopt;
        at += 2;
      }
      seen(i, FieldPlace{first, count});
      continue;
    }
    // The count is below 2^32 and an item below 2^24 bytes.
    const std::uint64_t fixed = count * std::uint64_t{field.bytes};
    if (fixed > size - at) return std::nullopt;
    seen(i, FieldPlace{at, count});
    at += fixed;
  }
  return at;
}

// Steps through the fields of one object's bytes by `strides`, calling
// `seen(i, place)` for field i; false, at the first field they do not hold
// or where they hold more than the fields, unless the fields end at their
// last byte. Never reads past them.
template <class Seen>
bool step_field_strides(std::span<const FieldStride> strides, std::span<const std::uint8_t> object,
                        Seen&& seen) {
  const std::optional<std::uint64_t> end =
      field_strides_end(strides, object, std::forward<Seen>(seen));
  return end && *end == object.size();
}

}  // namespace quelmar
