#pragma once

// The bytes a graphics record was decoded from, for the objects its decode
// left without their values: the graphics pass decodes a record's faces,
// loops and edges that way, as their class tags and places alone, and the
// face triangulation reads each again from its bytes where it takes it. A
// large solid's faces and their parts are most of its decoded values (one
// text element's record: 516 faces, 504 loops and 1,496 edges, 1.6 of its
// 1.9 MB), held beside the rest for the whole of its meshing; read one at a
// time, each is held while one step of the triangulation reads it.

#include <cstdint>
#include <optional>
#include <span>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/grep_mesh/grep_classes.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// Which records the graphics pass decodes so. Read one at a time, a face,
// loop or edge costs some five times what building its values in the
// record's decode did (its own arena, its class's plan found again, an edge
// read once for each of its sides: a project of 223 placed elements opened
// in 13 % more instructions when every record was decoded so). Only a
// record whose whole decode, some eight times its bytes, is large beside
// the heap the open may hold (four times the file) sets the open's peak:
// one of at least a quarter of the file, and at least kReadAgainFromBytes.
inline constexpr std::uint64_t kReadAgainFromBytes = std::uint64_t{64} << 10;
// `file_bytes` 0: the file's size is not known.
inline constexpr bool read_record_parts_again(std::uint64_t record_bytes,
                                              std::uint64_t file_bytes) {
  return record_bytes >= kReadAgainFromBytes && (file_bytes == 0 || record_bytes >= file_bytes / 4);
}

// The classes the graphics pass decodes with their values: all but the
// bare ones (`GrepClasses::is_bare`), which no reader takes a value of;
// and in a record whose parts are read again from its bytes, not the
// faces, loops and edges of solids either, which the face triangulation
// reads again one at a time (`GrepClasses::is_face_part`).
class ValuedButBare final : public ValuedClasses {
 public:
  explicit ValuedButBare(const GrepClasses& grep, bool face_parts_too = false)
      : grep_(grep), face_parts_too_(face_parts_too) {}
  bool valued(std::uint16_t tag) const override {
    return !grep_.is_bare(tag) && !(face_parts_too_ && grep_.is_face_part(tag));
  }

 private:
  const GrepClasses& grep_;
  bool face_parts_too_ = false;
};

struct RecordBytes {
  const ClassTable* table = nullptr;
  // What the record was decoded from, to its end: the record's spans are
  // offsets into it.
  std::span<const std::uint8_t> data;
};

// The bytes stored for the object at `position`, as the readers of an
// object's bytes take them; empty where the record has no span for it or
// `bytes` do not hold the span whole.
inline std::span<const std::uint8_t> stored_bytes_of(const DecodedRecord& record,
                                                     std::uint64_t position,
                                                     const RecordBytes& bytes) {
  if (position >= record.spans.size()) return {};
  const ByteRange& span = record.spans[position];
  if (span.end <= span.start || span.end > bytes.data.size()) return {};
  return bytes.data.subspan(static_cast<std::size_t>(span.start),
                            static_cast<std::size_t>(span.end - span.start));
}

// The object at `position` of `record` with its values: the record's own,
// or, for one decoded without them (no fields, yet bytes stored) when
// `bytes` is given, the same object read again from its bytes into
// `scratch`. None for a position outside the record, or an object whose
// bytes no longer read (they read once, so only bytes other than the
// record's own fail). An object read again holds its whole fields, all of
// which the readers' own lookups find as in the record's.
const Object* object_with_values(const DecodedRecord& record, std::uint64_t position,
                                 const RecordBytes* bytes,
                                 std::optional<ArenaDecodedObject>& scratch);

// The object at `position` read again whole from `bytes` into `scratch`,
// whatever the record kept of it; none where `object_with_values` gives
// none, or for an object that stores no bytes (the record's own is whole).
const Object* object_read_again(const DecodedRecord& record, std::uint64_t position,
                                const RecordBytes& bytes,
                                std::optional<ArenaDecodedObject>& scratch);

// The first decoded target of the owning pointers of the field `name` of
// the object at `position`, counted over `object`: that object as
// `object_with_values` gave it.
inline std::optional<std::uint64_t> first_pointer_target_of(const DecodedRecord& record,
                                                            std::uint64_t position,
                                                            const Object& object, FieldName name) {
  std::optional<std::uint64_t> first;
  for_each_pointer_target_of_fields(
      record, position, object.fields,
      [name](const ObjectField& field) { return field.name == name; },
      [&](std::uint64_t target) {
        first = target;
        return false;
      });
  return first;
}

// The first decoded targets of the fields `a` and of the fields `b` of the
// object at `position`, counted over `object` as `first_pointer_target_of`
// counts them, in one walk of its fields instead of one for each name: a
// face's surface and first loop are both looked up for every face drawn.
struct FirstTargets {
  std::optional<std::uint64_t> a, b;
};
FirstTargets first_pointer_targets_of(const DecodedRecord& record, std::uint64_t position,
                                      const Object& object, FieldName a, FieldName b);

// The position an owning pointer of archive index `index`, read from an
// object's bytes, leads to, as the record's pointer targets hold it for the
// pointer: the object decoded under that index (a second pointer to an
// object leads where the first did), none for a null pointer or one whose
// target was not decoded. False for a pointer that gives its target no
// index, which only the pointer's own entry places.
inline bool owned_target_of_index(const DecodedRecord& record, std::uint32_t index,
                                  std::optional<std::uint64_t>& out) {
  if (index == 0xFFFFFFFF) return false;
  out = index == 0 ? std::nullopt : record.slot_position(index);
  return true;
}

// The same for the object decoded under archive index `index`.
const Object* object_of_index_with_values(const DecodedRecord& record, std::uint32_t index,
                                          const RecordBytes* bytes,
                                          std::optional<ArenaDecodedObject>& scratch);

}  // namespace quelmar
