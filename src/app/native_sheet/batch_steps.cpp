/*
 * Splits a batch of bytes into record spans, names their class, and reads fields and pointer links
 * out of records that are already decoded. A visitor goes from batch and span to class tag, from
 * tag to class name, and after decoding from the record to its root and the objects linked to it.
 * Nothing is kept between calls, and whatever is absent comes back as null, none, false or an
 * empty list.
 */
#include "src/app/native_sheet/batch_steps.hpp"

#include "quelmar/access/record_probes.hpp"
#include "quelmar/archive/record_decoder.hpp"

namespace dorvek::native_sheet {

std::vector<RecordSpan> batch_records(Batch batch, unsigned id_width) {
  return quelmar::scan_tagged_records(batch, id_width);
}

std::optional<std::uint16_t> span_class_tag(Batch batch, const RecordSpan& span) {
  return quelmar::record_class_tag(batch, span);
}

const std::string* class_name_of(const ClassTable& classes, std::uint16_t tag) {
  if (tag < quelmar::kFirstClassTag) return nullptr;
  // Tags count up from the first class tag: tag 12 gives index 0, tag 14 index 2. The returned
  // name lives in `classes`, so the table must outlive the pointer.
  const std::size_t index = tag - quelmar::kFirstClassTag;
  if (index >= classes.classes.size()) return nullptr;
  return &classes.classes[index].name;
}

const Object* identified_root(const DecodedRecord& record, std::int64_t id) {
  const Object* root = record.root();
  if (!root) return nullptr;
  const auto root_id = field_element_id(*root, "m_id");
  return root_id && *root_id == id ? root : nullptr;
}

bool is_project_level(const Object& root) {
  const auto family = field_element_id(root, "m_famId");
  // An absent field answers false, as does any family id other than -1.
  return family && *family == -1;
}

bool is_moribund(const Object& root) {
  const quelmar::ArchiveValue* value = root.field("m_moribund");
  const auto* flag = value ? value->get_if<quelmar::av::Bool>() : nullptr;
  // A missing field, or one stored as something other than `Bool`, counts as not moribund.
  return flag && flag->value;
}

const Object* object_at(const DecodedRecord& record, std::uint64_t position) {
  // Compared as 64 bits before the narrowing cast, so a large position cannot wrap onto a valid
  // one. The pointer returned is into `record.objects` and lasts no longer than the record.
  if (position >= record.objects.size()) return nullptr;
  return &record.objects[static_cast<std::size_t>(position)].object;
}

std::vector<const Object*> pointed_objects(const DecodedRecord& record, std::uint64_t position,
                                           std::string_view name) {
  std::vector<const Object*> out;
  if (position >= record.objects.size()) return out;
  // Targets outside the record are dropped, so the list can be shorter than the field's own; the
  // order is kept.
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

std::optional<double> number_of(const quelmar::ArchiveValue* value) {
  if (!value) return std::nullopt;
  // Integers beyond 2^53 in magnitude may be rounded here; `int_of` keeps them exact.
  if (const auto* i = value->get_if<quelmar::av::Int>()) return static_cast<double>(i->value);
  if (const auto* f = value->get_if<quelmar::av::F32>()) return static_cast<double>(f->value);
  if (const auto* d = value->get_if<quelmar::av::F64>()) return d->value;
  return std::nullopt;
}

std::optional<std::int64_t> int_of(const quelmar::ArchiveValue* value) {
  if (!value) return std::nullopt;
  // Floating values are not converted: an `F64` of 3.0 gives none here but 3.0 from `number_of`.
  if (const auto* i = value->get_if<quelmar::av::Int>()) return i->value;
  return std::nullopt;
}

}  // namespace dorvek::native_sheet
