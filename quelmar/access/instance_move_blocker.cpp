#include "quelmar/access/instance_move_blocker.hpp"

#include <array>
#include <cstdint>
#include <string_view>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {
namespace {

constexpr std::uint32_t kNoIndex = 0xFFFFFFFF;

// A list naming a real host: an item that is neither null nor an unset
// pointer (index all ones).
bool lists_a_host(const ArchiveValue* value) {
  bool host = false;
  for_each_list_item(value, [&](const ArchiveValue& item) {
    const auto* p = item.get_if<av::Ptr>();
    host = !item.is<av::Null>() && !(p && p->index == kNoIndex);
    return !host;
  });
  return host;
}

bool names_element_other_than_none(const ArchiveValue* value) {
  if (!value) return false;
  const auto id = element_id_of_value(*value);
  return id && *id != -1;
}

// The root's fields the tests read, the last of each name (as
// `last_field_named` finds it), found in one walk of the root: told by their
// names' numbers, not their text, as the geometry extraction asks this of
// every family instance of a project, and each test walked a root of some
// sixty fields again.
struct BlockerFields {
  const ArchiveValue* inst_origin = nullptr;
  const ArchiveValue* explicit_host_ids = nullptr;
  const ArchiveValue* refs = nullptr;
  const ArchiveValue* host_param = nullptr;
  const ArchiveValue* curve_driver = nullptr;
  const ArchiveValue* host_id = nullptr;
  const ArchiveValue* super_instance_id = nullptr;

  static BlockerFields of(const Object& root) {
    struct Wanted {
      FieldName name;
      const ArchiveValue* BlockerFields::*place;
    };
    struct Names {
      std::array<Wanted, 7> wanted;
      // A field none of the names can be is told by one bit of its name's
      // number: most of a root's fields are passed with that test alone.
      std::uint64_t maybe = 0;
    };
    static const Names names = [] {
      Names made{{{
          {"m_instOrigin"_field, &BlockerFields::inst_origin},
          {"m_explicitHostIds"_field, &BlockerFields::explicit_host_ids},
          {"m_refs"_field, &BlockerFields::refs},
          {"m_hostParam"_field, &BlockerFields::host_param},
          {"m_pCurveDriver"_field, &BlockerFields::curve_driver},
          {"m_hostId"_field, &BlockerFields::host_id},
          {"m_superInstanceId"_field, &BlockerFields::super_instance_id},
      }}};
      for (const Wanted& w : made.wanted) made.maybe |= bit_of(w.name);
      return made;
    }();
    BlockerFields found;
    for (const ObjectField& field : root.fields) {
      const FieldName name = field.name;
      if ((names.maybe & bit_of(name)) == 0) continue;
      for (const Wanted& w : names.wanted)
        if (name == w.name) {
          found.*w.place = &field.value;
          break;
        }
    }
    return found;
  }

 private:
  // By the name's number, without the load of its text.
  static std::uint64_t bit_of(FieldName name) { return std::uint64_t{1} << (name.number() % 64); }
};

bool is_hosted_or_line_based(const BlockerFields& root) {
  if (lists_a_host(root.explicit_host_ids) || lists_a_host(root.refs)) return true;
  if (const auto* param = root.host_param) {
    // NaN counts as not 0.
    if (const auto n = number_of(*param); n && !(*n == 0)) return true;
  }
  if (const auto* driver = root.curve_driver) {
    if (const auto* p = driver->get_if<av::Ptr>(); p && p->index != kNoIndex) return true;
  }
  return names_element_other_than_none(root.host_id);
}

bool in_group_membership(const ClassTable& table, const DecodedRecord& record,
                         std::optional<std::uint16_t> membership) {
  if (!membership) return false;
  static const FieldName cells_name = FieldName::of(kGroupCellsField);
  for (const auto& entry : record.objects) {
    const auto* cells = last_field_named(entry.object, cells_name);
    const auto* list = cells ? cells->get_if<av::List>() : nullptr;
    if (!list) continue;
    for (const auto& item : list->items) {
      const auto* p = item.get_if<av::Ptr>();
      if (p && table.class_def(p->tag) && table.derives_from(p->tag, *membership)) return true;
    }
  }
  return false;
}

// The one decoded object the root's pointers to its InstanceInfo lead to;
// none when they lead to none or to more.
std::optional<std::uint64_t> one_instance_info(const DecodedRecord& record) {
  static const FieldName info_name = FieldName::of(kInstanceInfoField);
  std::size_t targets = 0;
  std::uint64_t first = 0;
  for_each_pointer_target_named(record, 0, info_name, [&](std::uint64_t target) {
    if (targets == 0) first = target;
    return ++targets < 2;
  });
  if (targets != 1) return std::nullopt;
  return first;
}

}  // namespace

std::optional<std::string_view> instance_move_blocker_text(const ClassTable& table,
                                                           const DecodedRecord& record) {
  return instance_move_blocker_text(table, record, table.tag_of("GroupMembership"));
}

std::optional<std::string_view> instance_move_blocker_text(
    const ClassTable& table, const DecodedRecord& record,
    std::optional<std::uint16_t> group_membership) {
  return check_instance_move(table, record, group_membership).blocker;
}

InstanceMoveCheck check_instance_move(const ClassTable& table, const DecodedRecord& record,
                                      std::optional<std::uint16_t> group_membership) {
  const Object* root = record.root();
  if (!root) return {"empty record"};
  const BlockerFields fields = BlockerFields::of(*root);
  if (!fields.inst_origin) return {"not a family instance"};
  if (is_hosted_or_line_based(fields))
    return {"hosted or line-based instance: moving it needs Revit"};
  if (names_element_other_than_none(fields.super_instance_id))
    return {"nested component of another family instance: it moves with its parent"};
  if (in_group_membership(table, record, group_membership))
    return {"member of a group or assembly: moving it alone would break the group"};
  const auto info = one_instance_info(record);
  if (!info) return {"instance without exactly one InstanceInfo"};
  return {std::nullopt, info};
}

std::optional<std::string> instance_move_blocker(const ClassTable& table,
                                                 const DecodedRecord& record) {
  if (const auto text = instance_move_blocker_text(table, record)) return std::string(*text);
  return std::nullopt;
}

}  // namespace quelmar
