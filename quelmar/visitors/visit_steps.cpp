/*
 * Takes a reader from a run of bytes to a tested root object: spans are found, a span's tag is
 * resolved to a class, the root is decoded, and small predicates judge the result. A step that
 * fails answers null, none, false or an empty list, so callers can skip the record and go on.
 * Object pointers point into the record or root passed in and are good only as long as it lives
 * unchanged.
 */
#include "quelmar/visitors/visit_steps.hpp"

#include <algorithm>

#include "quelmar/access/record_probes.hpp"
#include "quelmar/archive/record_decoder.hpp"

namespace quelmar {

std::vector<RecordSpan> batch_records(RunBytes run, unsigned id_width) {
  return scan_tagged_records(run, id_width);
}

std::optional<std::uint16_t> span_class_tag(RunBytes run, const RecordSpan& span) {
  return record_class_tag(run, span);
}

const ClassDef* span_class(const ClassTable& classes, RunBytes run, const RecordSpan& span) {
  const auto tag = record_class_tag(run, span);
  return tag ? classes.class_def(*tag) : nullptr;
}

const ClassDef* span_class_among(const ClassTable& classes, RunBytes run, const RecordSpan& span,
                                 std::span<const std::string_view> names) {
  const auto tag = record_class_tag(run, span);
  // Tags are offset by `kFirstClassTag`, so that tag is index 0. The range is checked here because
  // the index goes straight to `name_of` below.
  if (!tag || *tag < kFirstClassTag || std::size_t{*tag} - kFirstClassTag >= classes.classes.size())
    return nullptr;
  if (std::ranges::find(names, classes.classes.name_of(*tag - kFirstClassTag)) == names.end())
    return nullptr;
  return classes.class_def(*tag);
}

// The pointer refers to the name inside the table, so the table must outlive it.
const std::string* class_name_of(const ClassTable& classes, std::uint16_t tag) {
  if (tag < kFirstClassTag) return nullptr;
  const std::size_t index = tag - kFirstClassTag;
  if (index >= classes.classes.size()) return nullptr;
  return &classes.classes[index].name;
}

const ClassDef* object_class(const ClassTable& classes, const Object& object) {
  return classes.class_def(object.tag);
}

bool object_class_is(const ClassTable& classes, const Object& object, std::string_view name) {
  const ClassDef* def = object_class(classes, object);
  return def && def->name == name;
}

std::optional<Object> decode_root_object(const ClassTable& classes, RunBytes run,
                                         const RecordSpan& span) {
  static const OverrideLengths kNoOverrides;
  const auto tag = span_class_tag(run, span);
  // The end is cut to the run and bounds the decode, which starts after the two tag bytes. With a
  // span at offset 100, decoding begins at 102, and an end of 101 gives none.
  const std::uint64_t end = span.clamped_end(run.size());
  if (!tag || end < span.offset + 2) return std::nullopt;
  std::uint64_t position = span.offset + 2;
  auto root = decode_standalone_object(classes, kNoOverrides,
                                       run.first(static_cast<std::size_t>(end)), position, *tag);
  if (!root) return std::nullopt;
  return std::move(*root);
}

bool decoded_whole(const DecodedRecord& record, const RecordSpan& span) {
  // The end must match exactly: a span at 100 with length 40 needs a decode that ends at 140.
  return record.complete() && record.end == span.offset + span.len;
}

const Object* identified_root(const DecodedRecord& record, std::int64_t id) {
  const Object* root = record.root();
  if (!root) return nullptr;
  const auto root_id = field_element_id(*root, "m_id");
  return root_id && *root_id == id ? root : nullptr;
}

bool root_is_record(const Object& root, const RecordSpan& span) {
  const auto id = field_element_id(root, "m_id");
  // The signed id is cast to unsigned to match the span's, so a negative id compares by its bit
  // pattern.
  return id && static_cast<std::uint64_t>(*id) == span.id;
}

bool is_project_level(const Object& root) {
  const auto family = field_element_id(root, "m_famId");
  return family && *family == -1;
}

bool is_moribund(const Object& root) {
  const auto flag = bool_field(root, "m_moribund");
  // A missing flag counts as not moribund, whereas a missing "m_famId" above counts as not project
  // level.
  return flag && *flag;
}

const Object* object_at(const DecodedRecord& record, std::uint64_t position) {
  // Compared at full 64-bit width before the cast to `size_t`, so a large position cannot be
  // narrowed into range.
  if (position >= record.objects.size()) return nullptr;
  return &record.objects[static_cast<std::size_t>(position)].object;
}

std::vector<const Object*> pointed_objects(const DecodedRecord& record, std::uint64_t position,
                                           std::string_view name) {
  std::vector<const Object*> out;
  if (position >= record.objects.size()) return out;
  // Targets past the record's end are dropped, so the list can be shorter than the field's own and
  // its indexes need not line up.
  for (const std::uint64_t target : record.field_pointer_targets(position, name))
    if (const Object* object = object_at(record, target)) out.push_back(object);
  return out;
}

const Object* single_pointed_object(const DecodedRecord& record, std::uint64_t position,
                                    std::string_view name) {
  if (position >= record.objects.size()) return nullptr;
  const auto target = record.single_field_pointer_target(position, name);
  return target ? object_at(record, *target) : nullptr;
}

std::optional<std::uint64_t> single_target(const DecodedRecord& record, std::uint64_t position,
                                           std::string_view name) {
  const std::vector<std::uint64_t> targets = record.field_pointer_targets(position, name);
  // Targets are counted before their range is checked: two targets give none even if only one lies
  // inside the record. The size test also has to come first because `front()` needs a non-empty
  // vector.
  if (targets.size() != 1 || targets.front() >= record.objects.size()) return std::nullopt;
  return targets.front();
}

}  // namespace quelmar
