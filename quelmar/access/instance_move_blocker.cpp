#include "quelmar/access/instance_move_blocker.hpp"

#include <array>
#include <cstdint>
#include <string_view>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/archive/named_field_index.hpp"
#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/base/check.hpp"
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
  const ArchiveValue* cells = nullptr;

  static BlockerFields of(const Object& root) {
    const Names& names = wanted_names();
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
  // The same fields, found in an index of the root.
  static BlockerFields of(const NamedFieldIndex& root) {
    BlockerFields found;
    for (const Wanted& w : wanted_names().wanted) found.*w.place = root.last_named(w.name);
    return found;
  }

 private:
  struct Wanted {
    FieldName name;
    const ArchiveValue* BlockerFields::*place;
  };
  // Where each of `kInstanceMoveRootNames`' fields goes, in that list's
  // order: the names are written once, there, and a field added to one and
  // not the other fails to build.
  static constexpr std::size_t kWanted = 8;
  static constexpr std::array<const ArchiveValue * BlockerFields::*, kWanted> kPlaces{
      &BlockerFields::inst_origin,
      &BlockerFields::explicit_host_ids,
      &BlockerFields::refs,
      &BlockerFields::host_param,
      &BlockerFields::curve_driver,
      &BlockerFields::host_id,
      &BlockerFields::super_instance_id,
      &BlockerFields::cells,
  };
  static_assert(std::size(kInstanceMoveRootNames) == kWanted + 1 &&
                    kInstanceMoveRootNames[kWanted] == kInstanceInfoField,
                "every root field but the last has a place, the pointer to the InstanceInfo last");
  struct Names {
    std::array<Wanted, kWanted> wanted;
    // A field none of the names can be is told by one bit of its name's
    // number: most of a root's fields are passed with that test alone.
    std::uint64_t maybe = 0;
  };
  static const Names& wanted_names() {
    static const Names names = [] {
      Names made;
      for (std::size_t i = 0; i < kWanted; ++i) {
        made.wanted[i] = {FieldName::of(kInstanceMoveRootNames[i]), kPlaces[i]};
        made.maybe |= bit_of(made.wanted[i].name);
      }
      return made;
    }();
    return names;
  }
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

// Whether the cells list a member of class `membership` or one derived
// from it.
bool cells_name_membership(const ClassTable& table, const ArchiveValue* cells,
                           std::uint16_t membership) {
  const auto* list = cells ? cells->get_if<av::List>() : nullptr;
  if (!list) return false;
  for (const auto& item : list->items) {
    const auto* p = item.get_if<av::Ptr>();
    if (p && table.class_def(p->tag) && table.derives_from(p->tag, membership)) return true;
  }
  return false;
}

// The root's cells are those of `fields`, found in the root's one walk; the
// other objects are each walked for theirs.
bool in_group_membership(const ClassTable& table, const DecodedRecord& record,
                         std::optional<std::uint16_t> membership, const BlockerFields& fields) {
  if (!membership) return false;
  if (cells_name_membership(table, fields.cells, *membership)) return true;
  static const FieldName cells_name = FieldName::of(kGroupCellsField);
  for (std::size_t i = 1; i < record.objects.size(); ++i) {
    const Object& object = record.objects[i].object;
    if (object.fields.empty()) continue;
    if (cells_name_membership(table, last_field_named(object, cells_name), *membership))
      return true;
  }
  return false;
}

// The one decoded object the root's pointers to its InstanceInfo lead to;
// none when they lead to none or to more. `for_each_target` hands each
// target in turn to its argument until that returns false.
template <class ForEachTarget>
std::optional<std::uint64_t> one_instance_info(ForEachTarget for_each_target) {
  std::size_t targets = 0;
  std::uint64_t first = 0;
  for_each_target([&](std::uint64_t target) {
    if (targets == 0) first = target;
    return ++targets < 2;
  });
  if (targets != 1) return std::nullopt;
  return first;
}

const FieldName& instance_info_name() {
  static const FieldName name = FieldName::of(kInstanceInfoField);
  return name;
}

// The checks in their order, the root's fields found and its InstanceInfo
// found by `instance_info` (asked last, and only of an instance that passes
// the others).
template <class InstanceInfo>
InstanceMoveCheck checked(const ClassTable& table, const DecodedRecord& record,
                          std::optional<std::uint16_t> group_membership,
                          const BlockerFields& fields, InstanceInfo instance_info) {
  if (!fields.inst_origin) return {"not a family instance"};
  if (is_hosted_or_line_based(fields))
    return {"hosted or line-based instance: moving it needs Revit"};
  if (names_element_other_than_none(fields.super_instance_id))
    return {"nested component of another family instance: it moves with its parent"};
  if (in_group_membership(table, record, group_membership, fields))
    return {"member of a group or assembly: moving it alone would break the group"};
  const std::optional<std::uint64_t> info = instance_info();
  if (!info) return {"instance without exactly one InstanceInfo"};
  return {std::nullopt, info};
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
  return checked(table, record, group_membership, BlockerFields::of(*root), [&] {
    return one_instance_info(
        [&](auto take) { for_each_pointer_target_named(record, 0, instance_info_name(), take); });
  });
}

InstanceMoveCheck check_instance_move(const ClassTable& table, const DecodedRecord& record,
                                      std::optional<std::uint16_t> group_membership,
                                      const NamedFieldIndex& root) {
  QUELMAR_CHECK(root.over(record, 0), "the root's index is over the checked record's root");
  if (!record.root()) return {"empty record"};
  return checked(table, record, group_membership, BlockerFields::of(root), [&] {
    return one_instance_info([&](auto take) {
      root.for_each_pointer_target(root.place_of(instance_info_name()), take);
    });
  });
}

std::optional<std::string> instance_move_blocker(const ClassTable& table,
                                                 const DecodedRecord& record) {
  if (const auto text = instance_move_blocker_text(table, record)) return std::string(*text);
  return std::nullopt;
}

}  // namespace quelmar
