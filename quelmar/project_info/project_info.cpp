/*
 * Finds the ProjectInfo element in the partition streams, reads its parameter sets and tells which
 * kinds of value can be written to it. lookup_project_info loads the class table and element ids,
 * lookup_project_info_with scans stream after stream, and find_project_info tests the tagged
 * records of each run until one is accepted. The result also carries the set states and two decode
 * flags, from which project_parameter_write answers without touching the file. A missing element
 * is an empty optional, not an error.
 */
#include "quelmar/project_info/project_info.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "quelmar/access/record_accessors.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

constexpr std::string_view kProjectInfoClass = "ProjectInfo";

// For a value of another kind the result is empty and the caller leaves the entry out;
// ParamValue::Id is never produced here.
std::optional<ParamValue> parameter_value_of(const ArchiveValue& value) {
  if (const auto* text = value.get_if<av::Str>()) return ParamValue{ParamValue::Text{text->value}};
  if (const auto* integer = value.get_if<av::Int>())
    return ParamValue{ParamValue::Int{integer->value}};
  if (const auto* number = value.get_if<av::F64>())
    return ParamValue{ParamValue::Double{number->value}};
  return std::nullopt;
}

// Needs a record with at least one object, since the root is taken with front() unchecked. A
// missing field and a null pointer stay apart because only the null one leaves room for a new set.
ValueSetState value_set_state(const DecodedRecord& record, std::string_view field) {
  const ArchiveValue* pointer = record.objects.front().object.field(field);
  if (!pointer) return ValueSetState::NoField;
  if (pointer->is<av::Null>()) return ValueSetState::Empty;
  return pointer->is<av::Ptr>() ? ValueSetState::Present : ValueSetState::Other;
}

// Follows each set pointer of the root to its object and walks the entries there. Parts of another
// shape are skipped, not reported, so one odd entry does not hide the rest.
void read_parameter_values(const DecodedRecord& record, ProjectInfo& info) {
  for (const std::string_view field :
       {kTextValueSetField, kIntValueSetField, kDoubleValueSetField}) {
    for (const std::uint64_t position : record.field_pointer_targets(0, field)) {
      if (position >= record.objects.size()) continue;
      const ArchiveValue* set = record.objects[position].object.field("m_paramSet");
      const auto* entries = set ? set->get_if<av::List>() : nullptr;
      if (!entries) continue;
      for (const ArchiveValue& item : entries->items) {
        const Object* entry = item.get_if<av::Obj>();
        if (!entry) continue;
        const ArchiveValue* value = entry->field("m_value");
        const ArchiveValue* param = entry->field("m_paramId");
        if (!value || !param) continue;
        const auto param_id = element_id_of_value(*param);
        const auto read = parameter_value_of(*value);
        if (!param_id || !read) continue;
        // The three kinds share this map and are visited as text, integer, double: a project name
        // id with text "A" and also integer 5 ends as Int 5 here, while info.name keeps "A".
        info.parameters.insert_or_assign(*param_id, *read);
        // The three texts come from the text sets only.
        const auto* text = value->get_if<av::Str>();
        if (field != kTextValueSetField || !text) continue;
        if (*param_id == kProjectNameParam) info.name = text->value;
        if (*param_id == kProjectNumberParam) info.number = text->value;
        if (*param_id == kClientNameParam) info.client = text->value;
      }
    }
  }
  info.text_set = value_set_state(record, kTextValueSetField);
  info.int_set = value_set_state(record, kIntValueSetField);
  info.double_set = value_set_state(record, kDoubleValueSetField);
}

}  // namespace

ScanOutcome<ProjectInfo> find_project_info(std::span<const std::uint8_t> records,
                                           const ProjectInfoSearch& search) {
  if (search.element_ids.empty()) return ScanOutcome<ProjectInfo>::not_found();
  const OverrideLengths no_overrides;
  for (const RecordSpan& span : scan_tagged_records(records, search.id_width)) {
    const std::uint64_t end = span.clamped_end(records.size());
    // The two tag bytes must lie inside the record: with offset 100 and end 101, 102 > 101 skips
    // it, while end 102 lets bytes 100 and 101 be read.
    if (span.offset + 2 > end) continue;
    if (load_u16le(records.data() + span.offset) != search.project_info_tag) continue;
    const auto id = static_cast<std::int64_t>(span.id);
    if (!search.element_ids.contains(id)) continue;
    if (search.copies && search.copies->older_copy(span.id, kElementFrameKind, search.stream))
      continue;
    // The parameter sets hang directly off the root, so the root's own
    // objects are all that need decoding.
    const DecodedRecord record =
        decode_record_root(search.classes, no_overrides, records.first(end), span.offset + 2,
                           search.project_info_tag, kElementRootIndex);
    if (!project_owned_root(record, id)) continue;
    ProjectInfo info;
    info.element_id = id;
    read_parameter_values(record, info);
    // Whether a new value set could be added: the writer then encodes the
    // whole record again, which it can only do with every object decoded.
    const DecodedRecord whole =
        decode_record_layout(search.classes, records.first(end), span.offset + 2,
                             search.project_info_tag, kElementRootIndex, ObjectValues::None);
    // Completing is not enough: a decode that ends at 480 in a record ending at 500 leaves 20
    // bytes the decoded objects do not account for.
    info.decodes_whole = whole.complete() && whole.end == end;
    // A root pointer whose target is kNoPosition leads to an object that was not decoded before
    // the stop, so one such pointer keeps the flag false.
    info.takes_set_before_storage =
        !whole.error && whole.stopped_at_blob && !whole.pointer_targets.empty() &&
        std::ranges::none_of(whole.pointer_targets.front(),
                             [](std::uint64_t t) { return t == kNoPosition; });
    return ScanOutcome<ProjectInfo>::found(std::move(info));
  }
  return ScanOutcome<ProjectInfo>::not_found();
}

// Integer and id values share the integer set, so int_set is the default and only text and double
// replace it.
ProjectParameterWrite project_parameter_write(const ProjectInfo& info, const ParamValue& value) {
  ValueSetState state = info.int_set;
  if (std::holds_alternative<ParamValue::Text>(value.value)) state = info.text_set;
  if (std::holds_alternative<ParamValue::Double>(value.value)) state = info.double_set;
  if (state == ValueSetState::Present) return ProjectParameterWrite::Writable;
  if (state == ValueSetState::NoField) return ProjectParameterWrite::NoSetField;
  if (state == ValueSetState::Other) return ProjectParameterWrite::UnknownSetLayout;
  // Only Empty gets here, and either flag will do, as the || is evaluated before the choice. A
  // text value with text_set Empty, decodes_whole false and takes_set_before_storage true is
  // Writable.
  return info.decodes_whole || info.takes_set_before_storage ? ProjectParameterWrite::Writable
                                                             : ProjectParameterWrite::CannotAddSet;
}

RvtResult<std::optional<ProjectInfo>> lookup_project_info_with(const RvtFile& file,
                                                               const ClassTable& classes,
                                                               const ElementIdMembers& element_ids,
                                                               const RecordCapture* capture) {
  const auto tag = classes.tag_of(kProjectInfoClass);
  if (!tag) return std::optional<ProjectInfo>{};
  ProjectInfoSearch search{element_id_width(classes), *tag, element_ids, classes, nullptr, {}};
  // The project information is one element that more than one partition
  // often holds (an empty first copy and the filled current one).
  std::shared_ptr<const LiveCopies> copies;
  // The shared pointer keeps alive what search.copies points at during the scans. If
  // current_copies gives nothing, that pointer stays null and find_project_info skips no older
  // copy.
  if (auto found = current_copies(file)) copies = *found;
  search.copies = copies.get();
  const std::array<std::string_view, 1> wanted{kProjectInfoClass};
  for (const std::string& stream : partition_stream_names(file)) {
    search.stream = stream;
    auto outcome = scan_partitions_with<ProjectInfo>(
        file, stream, search.id_width, wanted, capture,
        [&](std::span<const std::uint8_t> run) { return find_project_info(run, search); });
    if (outcome.is_error()) return fail(outcome.error());
    if (outcome.is_found()) return std::optional<ProjectInfo>(std::move(outcome.value()));
  }
  return std::optional<ProjectInfo>{};
}

RvtResult<std::optional<ProjectInfo>> lookup_project_info(const RvtFile& file,
                                                          const RecordCapture* capture) {
  auto classes = quelmar::class_table(file);
  if (!classes) return fail(classes.error());
  // Tested before the element ids are loaded, so a class table without ProjectInfo gives none even
  // when the element table cannot be read.
  if (!(*classes)->tag_of(kProjectInfoClass)) return std::optional<ProjectInfo>{};
  auto element_ids = quelmar::element_id_set(file);
  if (!element_ids) return fail(element_ids.error());
  return lookup_project_info_with(file, **classes, (*element_ids)->members, capture);
}

}  // namespace quelmar
