#include "quelmar/grep_mesh/record_bytes.hpp"

namespace quelmar {

const Object* object_with_values(const DecodedRecord& record, std::uint64_t position,
                                 const RecordBytes* bytes,
                                 std::optional<ArenaDecodedObject>& scratch) {
  if (position >= record.objects.size()) return nullptr;
  const Object& kept = record.objects[position].object;
  if (!bytes || !kept.fields.empty() || position >= record.spans.size()) return &kept;
  const ByteRange& span = record.spans[position];
  if (span.end <= span.start) return &kept;
  if (span.end > bytes->data.size()) return nullptr;
  // The graphics pass decodes its records without override lengths.
  static const OverrideLengths none;
  std::uint64_t at = span.start;
  scratch.emplace(*bytes->table, none, bytes->data.first(static_cast<std::size_t>(span.end)), at,
                  kept.tag);
  if (!scratch->object()) return nullptr;
  return &*scratch->object();
}

const Object* object_of_index_with_values(const DecodedRecord& record, std::uint32_t index,
                                          const RecordBytes* bytes,
                                          std::optional<ArenaDecodedObject>& scratch) {
  const std::optional<std::uint64_t> position = record.slot_position(index);
  if (!position) return nullptr;
  return object_with_values(record, *position, bytes, scratch);
}

}  // namespace quelmar
