#pragma once

// One element record decoded from its object archive: the objects in decode
// order (breadth-first, the root first), who owns whom, where each object's
// bytes lie, and what stopped the decoding, if anything.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/archive/archive_value.hpp"

namespace quelmar {

// Marks an archive index without an object, and a pointer that leads to no
// decoded object.
inline constexpr std::uint64_t kNoPosition = ~std::uint64_t{0};

struct DecodeError {
  std::uint64_t at = 0;  // byte position in the data given to the decoder
  std::string msg;

  friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

struct ObjectEntry {
  std::optional<std::uint32_t> index;  // none for an owned object written without an index
  Object object;
};

struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // exclusive

  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// Which decoded objects hold their values (`decode_record_layout`); the
// others hold their class tag only. `Some`: every object holds the fields a
// reader asked for and no others (a decode given `WantedFields`); never
// asked of `decode_record_layout`. `RootAndClasses`: the root and the
// objects of the classes a reader names (`ArenaDecodedRecord` given
// `ValuedClasses`). `QuietSubtrees`: the objects below those a reader named
// (`ArenaDecodedRecord` given `QuietSubtrees`) hold their class tag only, the
// others what the rest of the decode keeps (as `Some` or `RootAndClasses`).
enum class ObjectValues : std::uint8_t { All, Root, None, Some, RootAndClasses, QuietSubtrees };

// One object's list of positions (the objects it owns, its pointers'
// targets): on the heap, or in the arena of the record it was decoded in
// (`ArenaDecodedRecord`), so that a large record's thousands of objects take
// no heap block each for them. Copies own theirs on the heap.
using PositionList = ArenaVector<std::uint64_t>;
// Positions by archive index (`DecodedRecord::slots`).
using SlotList = ArenaVector<std::uint64_t>;

// Its lists, as its objects' own, lie on the heap or in the arena of the
// record it was decoded in (`ArenaDecodedRecord`): there a graphics record's
// some eighty objects cost no heap block per list, no move of each list's
// entries when the first guess of their number falls short, and no visit of
// each entry when the record goes. A copy owns its lists on the heap.
struct DecodedRecord {
  // Copied, moved and destroyed out of line: each of these walks the whole
  // value tree, and made inline it was compiled again in every unit that
  // holds a record (most of the library and the editor).
  DecodedRecord() = default;
  DecodedRecord(const DecodedRecord& other);
  DecodedRecord(DecodedRecord&& other) noexcept;
  DecodedRecord& operator=(const DecodedRecord& other);
  DecodedRecord& operator=(DecodedRecord&& other) noexcept;
  ~DecodedRecord();

  // Entry 0 is the root; a position is an index into this list. Empty only
  // together with an `error`: use `root()` rather than `objects[0]`.
  ArenaVector<ObjectEntry> objects;
  // Per position: the positions of the objects it owns (each decoded object
  // appears once, under the pointer that introduced it).
  ArenaVector<PositionList> children;
  // Per position: one entry per non-null owning pointer of the object, in
  // pointer order, including pointers that introduce no object of their own
  // (a second pointer to an object, a blob pointer). The entry is the target's
  // position, or kNoPosition when the target was not decoded. Field lookups
  // count pointers, so they use this list and stay aligned. The list holds
  // one entry for each owning pointer whenever the walk of the object's
  // pointers finished, root-only decodes included; only the last object
  // decoded may have a list that stops short, where an error ended it.
  ArenaVector<PositionList> pointer_targets;
  // Per position: the object's bytes.
  ArenaVector<ByteRange> spans;
  // By archive index: the position decoded under it, or kNoPosition.
  SlotList slots;
  std::optional<DecodeError> error;
  std::uint64_t end = 0;  // where decoding stopped, after the last decoded object
  std::uint32_t root_index = 2;
  // Decoding stopped at an object owned through an Extensible Storage blob;
  // nothing after it was decoded. The bytes from `end` to the data end are
  // kept in `raw_tail` so that a writer can put them back unchanged.
  bool stopped_at_blob = false;
  std::vector<std::uint8_t> raw_tail;
  // Decoded for reading only: at least one long list of one-byte values was
  // stepped over and holds no items (LongByteLists::LeftOut).
  bool long_byte_lists_left_out = false;
  // Whose values were kept: a record holding fewer than all of them cannot
  // be written back whole, only its kept objects one by one.
  ObjectValues values = ObjectValues::All;

  const Object* root() const { return objects.empty() ? nullptr : &objects.front().object; }
  // Decoded to the end without error and without stopping at a blob.
  bool complete() const { return !error && !stopped_at_blob && !objects.empty(); }
  // Inline, as the lookups below: the mesh walk finds a face's, loop's and
  // edge's links through them, millions of times on a large open, and out
  // of line each was two calls.
  const Object* object_at(std::uint32_t index) const;
  std::optional<std::uint64_t> slot_position(std::uint32_t index) const;
  // Positions the owning pointers of the named field(s) of the object at
  // `position` lead to; targets that were not decoded are left out.
  std::vector<std::uint64_t> field_pointer_targets(std::uint64_t position,
                                                   std::string_view name) const;
  // Hands `take` each of those targets in turn until it returns false,
  // without building the list: the mesh walk looks up the pointers of
  // every node it passes.
  template <class Take>
  void for_each_field_pointer_target(std::uint64_t position, std::string_view name,
                                     Take take) const;
  // The first of those targets, found without building the list.
  std::optional<std::uint64_t> first_field_pointer_target(std::uint64_t position,
                                                          std::string_view name) const;
  // The one decoded target when the named field holds exactly one non-null
  // owning pointer.
  std::optional<std::uint64_t> single_field_pointer_target(std::uint64_t position,
                                                           std::string_view name) const;
};

// Hands `take` the decoded targets of the owning pointers of the fields
// `named` accepts of the object at `position`, in pointer order, until it
// returns false: the one walk of the lookups by a name's text and by its
// number. Counted over `fields`: the object's own, or those of the same
// object read again from its bytes where the record holds it without values.
template <class Named, class Take>
void for_each_pointer_target_of_fields(const DecodedRecord& record, std::uint64_t position,
                                       const FieldList& fields, Named named, Take take) {
  if (position >= record.objects.size() || position >= record.pointer_targets.size()) return;
  const PositionList& targets = record.pointer_targets[position];
  // Pointers are counted only up to the last field of that name: the fields
  // after it (often long lists) add nothing, and counting walks every value.
  std::size_t end = fields.size();
  while (end != 0 && !named(fields[end - 1])) --end;
  std::size_t before = 0;
  for (std::size_t f = 0; f < end; ++f) {
    const ObjectField& field = fields[f];
    const std::size_t k = pointers_in(field.value);
    if (k != 0 && named(field) && before + k <= targets.size()) {
      for (std::size_t i = before; i < before + k; ++i)
        if (targets[i] != kNoPosition && !take(targets[i])) return;
    }
    before += k;
  }
}

template <class Named, class Take>
void for_each_pointer_target_of_fields(const DecodedRecord& record, std::uint64_t position,
                                       Named named, Take take) {
  if (position >= record.objects.size()) return;
  for_each_pointer_target_of_fields(record, position, record.objects[position].object.fields, named,
                                    take);
}

template <class Take>
void DecodedRecord::for_each_field_pointer_target(std::uint64_t position, std::string_view name,
                                                  Take take) const {
  for_each_pointer_target_of_fields(
      *this, position, [name](const ObjectField& field) { return field.named(name); }, take);
}

inline std::optional<std::uint64_t> slot_position(const SlotList& slots, std::uint32_t index) {
  if (index >= slots.size() || slots[index] == kNoPosition) return std::nullopt;
  return slots[index];
}

inline std::optional<std::uint64_t> DecodedRecord::slot_position(std::uint32_t index) const {
  return quelmar::slot_position(slots, index);
}

inline const Object* DecodedRecord::object_at(std::uint32_t index) const {
  const auto position = slot_position(index);
  if (!position || *position >= objects.size()) return nullptr;
  return &objects[*position].object;
}

// Grows `slots` with kNoPosition up to `index`, then stores `position`.
void set_slot(SlotList& slots, std::uint32_t index, std::uint64_t position);

}  // namespace quelmar
