/*
 * Gives readers an object with its fields, whether the record kept them or they must be decoded
 * again from the stored bytes. Lookup by index resolves to a position first, then takes the same
 * path. The pointer walk pairs an object's fields with the record's flat target list, so it needs
 * the object with its values.
 */
#include "quelmar/grep_mesh/record_bytes.hpp"

namespace quelmar {

const Object* object_with_values(const DecodedRecord& record, std::uint64_t position,
                                 const RecordBytes* bytes,
                                 std::optional<ArenaDecodedObject>& scratch) {
  if (position >= record.objects.size()) return nullptr;
  const Object& kept = record.objects[position].object;
  if (!bytes || !kept.fields.empty()) return &kept;
  return object_read_again(record, position, *bytes, scratch);
}

const Object* object_read_again(const DecodedRecord& record, std::uint64_t position,
                                const RecordBytes& bytes,
                                std::optional<ArenaDecodedObject>& scratch) {
  if (position >= record.objects.size()) return nullptr;
  const Object& kept = record.objects[position].object;
  // Without a stored span there is nothing to decode, so the record's own object is the answer,
  // not a failure.
  if (position >= record.spans.size()) return &kept;
  const ByteRange& span = record.spans[position];
  if (span.end <= span.start) return &kept;
  if (span.end > bytes.data.size()) return nullptr;
  // The graphics pass decodes its records without override lengths.
  static const OverrideLengths none;
  std::uint64_t at = span.start;
  // The bytes are cut at the span's end but keep their start, so offsets still count from the
  // record's beginning: a span of 100 to 140 passes 140 bytes, read from 100.
  scratch.emplace(*bytes.table, none, bytes.data.first(static_cast<std::size_t>(span.end)), at,
                  kept.tag);
  if (!scratch->object()) return nullptr;
  // Points into `scratch`, so the next read into the same `scratch` ends its life.
  return &*scratch->object();
}

FirstTargets first_pointer_targets_of(const DecodedRecord& record, std::uint64_t position,
                                      const Object& object, FieldName a, FieldName b) {
  FirstTargets out;
  if (position >= record.objects.size() || position >= record.pointer_targets.size()) return out;
  const PositionList& targets = record.pointer_targets[position];
  const FieldList& fields = object.fields;
  // Counted up to the last field of either name, as each name's own walk
  // counts up to its last: the pointers before a field are the same either way.
  std::size_t end = fields.size();
  while (end != 0 && fields[end - 1].name != a && fields[end - 1].name != b) --end;
  std::size_t before = 0;
  for (std::size_t f = 0; f < end && (!out.a || !out.b); ++f) {
    const ObjectField& field = fields[f];
    const std::size_t k = pointers_in(field.value);
    std::optional<std::uint64_t>* wanted = field.name == a   ? &out.a
                                           : field.name == b ? &out.b
                                                             : nullptr;
    // A field whose targets are all kNoPosition leaves its result unset, so a later field of the
    // same name can still fill it.
    if (k != 0 && wanted && !*wanted && before + k <= targets.size()) {
      for (std::size_t i = before; i < before + k; ++i)
        if (targets[i] != kNoPosition) {
          *wanted = targets[i];
          break;
        }
    }
    // Fields of other names count too: after fields holding 2 and 1 pointers, the next field's
    // targets start at 3.
    before += k;
  }
  return out;
}

const Object* object_of_index_with_values(const DecodedRecord& record, std::uint32_t index,
                                          const RecordBytes* bytes,
                                          std::optional<ArenaDecodedObject>& scratch) {
  const std::optional<std::uint64_t> position = record.slot_position(index);
  if (!position) return nullptr;
  return object_with_values(record, *position, bytes, scratch);
}

}  // namespace quelmar
