#pragma once

// The steps every native record reader of this module shares: find the
// records of a run, name a record's class, decode it the way element records
// are decoded, and the few root tests the readers agree on. Kept small and
// inline: each reader calls them once per record.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quelmar/access/record_probes.hpp"
#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar::native_records {

using Run = std::span<const std::uint8_t>;

// The root class tag at the start of a span's body, when the body has one.
inline std::optional<std::uint16_t> span_class_tag(Run run, const RecordSpan& span) {
  return record_class_tag(run, span);
}

// The class a span's root belongs to; none for tags that name no class.
inline const ClassDef* span_class(const ClassTable& classes, Run run, const RecordSpan& span) {
  const auto tag = record_class_tag(run, span);
  return tag ? classes.class_def(*tag) : nullptr;
}

inline const ClassDef* object_class(const ClassTable& classes, const Object& object) {
  return classes.class_def(object.tag);
}

inline bool object_class_is(const ClassTable& classes, const Object& object,
                            std::string_view name) {
  const ClassDef* def = object_class(classes, object);
  return def && def->name == name;
}

// The full and the root-only decode of a span and the element id a field
// holds are the visitors' shared steps.
using quelmar::decode_span;
using quelmar::decode_span_root;
using quelmar::field_element_id;

// The root object alone, none of what it owns: enough to tell whose element
// a record is before paying for the whole decode.
inline std::optional<Object> decode_root_object(const ClassTable& classes, Run run,
                                                const RecordSpan& span) {
  static const OverrideLengths kNoOverrides;
  const auto tag = span_class_tag(run, span);
  const std::uint64_t end = span.clamped_end(run.size());
  if (!tag || end < span.offset + 2) return std::nullopt;
  std::uint64_t position = span.offset + 2;
  auto root = decode_standalone_object(classes, kNoOverrides,
                                       run.first(static_cast<std::size_t>(end)), position, *tag);
  if (!root) return std::nullopt;
  return std::move(*root);
}

// Decoded to the body's last byte, without error and without stopping at an
// Extensible Storage blob: nothing of the record was left unread.
inline bool decoded_whole(const DecodedRecord& rec, const RecordSpan& span) {
  return rec.complete() && rec.end == span.offset + span.len;
}

// The one decoded object a field of the object at `position` owns; none for
// no target or several.
inline std::optional<std::uint64_t> single_target(const DecodedRecord& rec, std::uint64_t position,
                                                  std::string_view name) {
  const std::vector<std::uint64_t> targets = rec.field_pointer_targets(position, name);
  if (targets.size() != 1 || targets.front() >= rec.objects.size()) return std::nullopt;
  return targets.front();
}

// A finite number stored as `Int`, `F32` or `F64`.
std::optional<double> finite_number(const ArchiveValue& value);

// The root's "m_id" holds the span's id.
inline bool root_is_record(const Object& root, const RecordSpan& span) {
  const auto id = field_element_id(root, "m_id");
  return id && static_cast<std::uint64_t>(*id) == span.id;
}

// The root's "m_famId" holds -1: an element of the project, not of a family.
inline bool root_is_project_element(const Object& root) {
  const auto fam = field_element_id(root, "m_famId");
  return fam && *fam == -1;
}

}  // namespace quelmar::native_records
