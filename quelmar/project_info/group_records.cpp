/*
 * Turns runs of element records into group types, groups and the memberships that members state
 * themselves. Records are first narrowed by cheap checks on id or class tag, then decoded and
 * tested field by field, and one that breaks a rule is skipped without ending the scan. Results go
 * into maps owned by the caller, which may already hold entries from earlier runs. Groups are
 * collected sequentially, whereas memberships are decoded in parallel and merged afterwards.
 */
#include "quelmar/project_info/group_records.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include <tbb/parallel_for.h>

#include "quelmar/access/record_accessors.hpp"
#include "quelmar/access/record_probes.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {
namespace {

// A missing field or a value that is no element id counts as a mismatch, so an absent owner or
// parent is not the same as a stored -1.
bool field_holds_id(const Object& object, std::string_view name, std::int64_t expected) {
  const ArchiveValue* value = object.field(name);
  if (!value) return false;
  const auto id = element_id_of_value(*value);
  return id && *id == expected;
}

// The record is a live model element of the document that names itself.
// A family document's elements name the document's own family, not -1:
// without that rule the groups and arrays of a family were never listed.
bool is_live_model_root(const Object& root, std::int64_t id, bool family_document) {
  if (!field_holds_id(root, "m_id", id)) return false;
  const ArchiveValue* fam = root.field("m_famId");
  const auto family = fam ? element_id_of_value(*fam) : std::nullopt;
  // -1 passes in both kinds of document. A family id such as 900 passes only with
  // `family_document` set, and 0 or -2 never does.
  if (!family || (*family != -1 && !(family_document && *family > 0))) return false;
  if (!field_holds_id(root, "m_ownerDBViewId", -1)) return false;
  if (!field_holds_id(root, "m_attachedParentId", -1)) return false;
  const ArchiveValue* moribund = root.field("m_moribund");
  const auto* flag = moribund ? moribund->get_if<av::Bool>() : nullptr;
  // A missing or non-boolean flag rejects the record; only an explicit false shows that the
  // element is live.
  return flag && !flag->value;
}

// An empty text is blank too. The cast is needed because isspace is undefined for negative values,
// which bytes outside ASCII can have where char is signed.
bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

// The name is not in the root but in the object that its "m_symbolInfo" pointer leads to, so a
// pointer without an object yields no type. The array flag and defining instance are optional:
// without them the entry is still made, with the flag false and no instance.
std::optional<GroupTypeEntry> group_type_of(const DecodedRecord& record, const Object& root) {
  const auto symbol = single_field_pointer_target(record, 0, "m_symbolInfo");
  if (!symbol || !symbol->object) return std::nullopt;
  const ArchiveValue* name = symbol->object->field("m_name");
  const auto* text = name ? name->get_if<av::Str>() : nullptr;
  if (!text || is_blank(text->value)) return std::nullopt;
  GroupTypeEntry entry;
  entry.name = text->value;
  const ArchiveValue* array = root.field("m_bArrayGroupType");
  const auto* flag = array ? array->get_if<av::Bool>() : nullptr;
  entry.array_group = flag && flag->value;
  entry.defining_instance = positive_field_element_id(root, "m_definingGroupInstId");
  return entry;
}

// The members by ascending stored index, or none when the list breaks a rule.
std::optional<std::vector<std::int64_t>> group_members_of(const DecodedRecord& record,
                                                          const ClassTable& classes,
                                                          std::int64_t group_id) {
  const auto helper = unique_cell_of_class(record, classes, "ElementGroupGroupHelper");
  if (!helper) return std::nullopt;
  const auto pairs = single_field_pointer_target(record, helper->position, "m_pElemIdsPairSet");
  if (!pairs || !pairs->object ||
      !class_named(classes, pairs->object->tag, "ElementIdIndexPairSet"))
    return std::nullopt;
  const ArchiveValue* data = pairs->object->field("m_data");
  const auto* items = data ? data->get_if<av::List>() : nullptr;
  if (!items || items->items.empty()) return std::nullopt;
  // The index comes first so that the plain pair sort below orders by it. Stored pairs (2, 51) and
  // (0, 53) come out as members 53, 51; gaps between indexes are allowed.
  std::vector<std::pair<std::int64_t, std::int64_t>> by_index;  // (index, member)
  by_index.reserve(items->items.size());
  for (const ArchiveValue& item : items->items) {
    const Object* pair = item.get_if<av::Obj>();
    if (!pair || !class_named(classes, pair->tag, "ElementIdPlusIndex")) return std::nullopt;
    const auto member = positive_field_element_id(*pair, "m_elementId");
    const ArchiveValue* index = pair->field("m_index");
    const auto* index_value = index ? index->get_if<av::Int>() : nullptr;
    // One bad item rejects the whole list, since a shortened list would pass for the complete
    // group.
    if (!member || !index_value || index_value->value < 0 || *member == group_id)
      return std::nullopt;
    by_index.emplace_back(index_value->value, *member);
  }
  std::sort(by_index.begin(), by_index.end());
  std::vector<std::int64_t> members;
  members.reserve(by_index.size());
  for (std::size_t i = 0; i < by_index.size(); ++i) {
    // After sorting, equal indexes are neighbours, so comparing with the previous entry finds
    // every repeat.
    if (i > 0 && by_index[i].first == by_index[i - 1].first) return std::nullopt;
    members.push_back(by_index[i].second);
  }
  // Repeated members are looked for in a sorted copy, because `members` has to keep its index
  // order. A member listed at indexes 0 and 3 passes the index check and is caught only here.
  std::vector<std::int64_t> sorted = members;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return std::nullopt;
  return members;
}

// "m_groupId" is read from two different cells: in "GroupAssocMembership" it gives the group's
// type, in "ElementGroupMembership" the group that contains this one. The type and the member list
// are required; level, parent and array membership may be absent.
std::optional<ModelGroup> group_of(const DecodedRecord& record, const Object& root,
                                   const ClassTable& classes, std::int64_t id) {
  const auto assoc = unique_cell_of_class(record, classes, "GroupAssocMembership");
  if (!assoc || !assoc->object) return std::nullopt;
  const auto type_id = positive_field_element_id(*assoc->object, "m_groupId");
  if (!type_id) return std::nullopt;
  auto members = group_members_of(record, classes, id);
  if (!members) return std::nullopt;
  ModelGroup group;
  group.id = id;
  group.type_id = *type_id;
  group.level_id = positive_field_element_id(root, "m_assocLevelId");
  group.members = std::move(*members);
  const auto membership = unique_cell_of_class(record, classes, "ElementGroupMembership");
  if (membership && membership->object)
    group.parent_group = positive_field_element_id(*membership->object, "m_groupId");
  group.part_of_array = unique_cell_of_class(record, classes, "BaseArrayMembership").has_value();
  return group;
}

}  // namespace

ScanOutcome<Found> collect_group_records(std::span<const std::uint8_t> records,
                                         const GroupRecordSearch& search, GroupTypeMap& types,
                                         GroupMap& groups) {
  if (search.live_ids.empty()) return ScanOutcome<Found>::not_found();
  const OverrideLengths no_overrides;
  for (const RecordSpan& span : scan_tagged_records(records, search.id_width)) {
    // The end is clamped to the buffer, and the two-byte tag must fit before it is loaded.
    const std::uint64_t end = span.clamped_end(records.size());
    if (span.offset + 2 > end) continue;
    const std::uint16_t tag = load_u16le(records.data() + span.offset);
    if (tag != search.group_tag && tag != search.group_type_tag) continue;
    const auto id = static_cast<std::int64_t>(span.id);
    if (!search.live_ids.contains(id)) continue;
    const DecodedRecord record = decode_element_record(search.classes, no_overrides, records, span);
    // complete() has to be tested first, as the root is dereferenced right after it.
    if (!record.complete() || !is_live_model_root(*record.root(), id, search.family_document))
      continue;
    if (tag == search.group_type_tag) {
      // Only a valid entry is stored, so a later record of the same id that fails the rules leaves
      // the earlier entry in place.
      if (auto entry = group_type_of(record, *record.root())) types[id] = std::move(*entry);
    } else if (auto group = group_of(record, *record.root(), search.classes, id)) {
      groups[id] = std::move(*group);
    }
  }
  return ScanOutcome<Found>::not_found();
}

std::optional<std::pair<std::int64_t, std::int64_t>> group_membership_of_record(
    std::span<const std::uint8_t> records, const RecordSpan& span, const ClassTable& classes,
    bool family_document) {
  const OverrideLengths no_overrides;
  return probe_group_membership(RecordPayload{classes, no_overrides, records}, span,
                                family_document);
}

ScanOutcome<Found> collect_group_memberships(std::span<const std::uint8_t> records,
                                             const GroupMembershipSearch& search,
                                             GroupMembershipMap& memberships) {
  if (search.wanted.empty()) return ScanOutcome<Found>::not_found();
  std::vector<RecordSpan> kept;
  for (const RecordSpan& span : scan_tagged_records(records, search.id_width))
    if (search.wanted.contains(static_cast<std::int64_t>(span.id))) kept.push_back(span);
  if (kept.empty()) return ScanOutcome<Found>::not_found();
  // One slot per kept record, sized before the loop starts, lets each task write its own element
  // without a lock. The shared map is not touched until all tasks are done.
  std::vector<std::optional<std::pair<std::int64_t, std::int64_t>>> found(kept.size());
  tbb::parallel_for(std::size_t{0}, kept.size(), [&](std::size_t i) {
    found[i] = group_membership_of_record(records, kept[i], search.classes, search.family_document);
  });
  // Merged in record order, so that the last record of an id wins as in a
  // sequential walk.
  for (const auto& pair : found)
    if (pair) memberships[pair->first] = pair->second;
  // Compares sizes only, so `memberships` must hold nothing but wanted ids. With 51 and 52 wanted,
  // a run that yields 51 is not found, and a later one that adds 52 to the same map is.
  return memberships.size() >= search.wanted.size() ? ScanOutcome<Found>::found(Found{})
                                                    : ScanOutcome<Found>::not_found();
}

}  // namespace quelmar
