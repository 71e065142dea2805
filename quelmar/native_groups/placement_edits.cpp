/*
 * Edits decoded records in place, so that a donor group placement can be written again under a new
 * id and at a new position. The three factory functions at the end wrap the work in RecordEdit
 * closures; each closure receives the class table and a decoded record and returns the positions
 * of changed objects or a refusal text. Copying renews ids first, then walks the objects and
 * shifts coordinates by class name, and compares object counts last. The other two edits insert
 * one entry into a list the record already has, shaping the new id after an id found there.
 */
#include "quelmar/native_groups/placement_edits.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "quelmar/access/record_accessors.hpp"
#include "quelmar/native_groups/group_slot.hpp"
#include "quelmar/writeback/id_renewal.hpp"
#include "quelmar/writeback/instance_record_values.hpp"

namespace quelmar {
namespace {

// Index put in the pointer value of a newly added cell. The object it leads to is recorded in the
// record's pointer_targets table, not in the value itself.
constexpr std::uint32_t kNoIndex = 0xFFFFFFFF;

std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

// A tag the table does not define gives an empty name. That matches no class below, so such an
// object is kept only if it holds no numbers.
std::string_view class_name(const ClassTable& table, std::uint16_t tag) {
  const ClassDef* def = table.class_def(tag);
  return def ? std::string_view(def->name) : std::string_view();
}

// The classes a placement's record of each kind may hold; anything else is
// something this copy would not know how to move.
bool known_class(std::uint8_t kind, std::string_view name) {
  static constexpr std::array<std::string_view, 3> kHeader{"ElementHeader", "Outline",
                                                           "ElementParents"};
  // Being listed does not mean being moved. Only Plane, ElementGroup and GroupAssocMembership have
  // a branch in the copy loop; the others, such as CellList or Face, keep their contents apart
  // from renewed ids. A class added here that stores coordinates needs a branch there too, or its
  // copy stays at the donor's place.
  static constexpr std::array<std::string_view, 10> kElement{"ElementGroup",
                                                             "GeomStepList",
                                                             "GeomTable",
                                                             "CellList",
                                                             "Face",
                                                             "GroupRefPlanesGStep",
                                                             "ElementGroupGroupHelper",
                                                             "GroupAssocMembership",
                                                             "Plane",
                                                             "ElementIdIndexPairSet"};
  static constexpr std::array<std::string_view, 3> kGraphics{"GElement", "GInstance",
                                                             "InstanceInfo"};
  // A name is known per kind: a Plane passes in an element record (1) but not in a header (0).
  switch (kind) {
    case 0: return std::ranges::find(kHeader, name) != kHeader.end();
    case 1: return std::ranges::find(kElement, name) != kElement.end();
    case 2: return std::ranges::find(kGraphics, name) != kGraphics.end();
    default: return false;
  }
}

// An absent field, or one that is not a list, counts as not empty. The caller then refuses what it
// cannot read instead of taking it for an empty list.
bool empty_list(const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  const auto* list = value ? value->get_if<av::List>() : nullptr;
  return list && list->items.empty();
}

// The "m_or" of the transform object held in `field`.
std::expected<void, std::string> translate_transform(Object& object, std::string_view field,
                                                     const GroupOffset& offset) {
  ArchiveValue* value = object.field(field);
  auto* transform = value ? value->get_if<av::Obj>() : nullptr;
  if (!transform) return refuse(fmt::format("missing {}", field));
  // Only the origin is shifted, since a pure translation leaves the rotation part of a transform
  // alone. If "m_or" is absent, the null pointer is refused by the callee.
  return translate_position(transform->field("m_or"), offset);
}

// One object can be touched by several id renewals and by a move; it is still reported once, at
// the place of its first change.
void add_once(std::vector<std::uint64_t>& positions, std::uint64_t at) {
  if (std::ranges::find(positions, at) == positions.end()) positions.push_back(at);
}

}  // namespace

// Works in two passes: sums are collected in `moved` while each coordinate is checked, then the
// list is overwritten. A null `value` is refused like one that is not a list, so callers can pass
// the result of field() straight in.
std::expected<void, std::string> translate_position(ArchiveValue* value,
                                                    const GroupOffset& offset) {
  auto* list = value ? value->get_if<av::List>() : nullptr;
  if (!list) return refuse("expected a position triplet");
  if (list->items.size() != 3) return refuse("invalid position length");
  std::array<double, 3> moved{};
  for (std::size_t k = 0; k < 3; ++k) {
    const auto* number = list->items[k].get_if<av::F64>();
    if (!number) return refuse("invalid position coordinate");
    if (!std::isfinite(number->value)) return refuse("non-finite position");
    moved[k] = number->value + offset[k];
  }
  // Checked whole before any coordinate is written.
  for (std::size_t k = 0; k < 3; ++k) list->items[k] = av::F64{moved[k]};
  return {};
}

std::expected<void, std::string> translate_box(Object& object, std::string_view name,
                                               const GroupOffset& offset) {
  ArchiveValue* value = object.field(name);
  const auto numbers = value ? value->numbers6() : std::nullopt;
  if (!numbers) return refuse(fmt::format("missing {}", name));
  // One corner's x, y, z come first, then the other's. The same offset on both keeps the box's
  // size: (0, 0, 0) and (1, 1, 1) moved by (10, -2, 0.5) become (10, -2, 0.5) and (11, -1, 1.5).
  const auto& n = *numbers;
  const Box3 moved{{n[0] + offset[0], n[1] + offset[1], n[2] + offset[2]},
                   {n[3] + offset[0], n[4] + offset[1], n[5] + offset[2]}};
  return write_box_value(value, moved);
}

// Edits the record as it goes, so a refusal can leave ids renewed and some objects moved. The
// record is fit for writing only when positions are returned.
NumbersOrRefusal copy_group_records(const ClassTable& table, DecodedRecord& record,
                                    const GroupCopy& copy) {
  std::vector<std::uint64_t> changed;
  const auto renew = [&](std::int64_t from, std::int64_t to) -> std::expected<void, std::string> {
    auto renewed = renew_ids_in_copied_objects(table, record.objects, from, to);
    if (!renewed) return refuse(renewed.error());
    for (const std::uint64_t at : *renewed) add_once(changed, at);
    return {};
  };
  // The passes run one after another over the same objects, the group's id first and then pair by
  // pair, so a later pass also sees the ids that an earlier one wrote.
  if (auto r = renew(copy.donor_id, copy.new_group_id); !r) return refuse(r.error());
  for (const auto& [donor_member, selected] : copy.pairs)
    if (auto r = renew(donor_member, selected); !r) return refuse(r.error());

  std::size_t planes = 0, infos = 0, memberships = 0;
  for (std::uint64_t at = 0; at < record.objects.size(); ++at) {
    Object& object = record.objects[at].object;
    const std::string_view name = class_name(table, object.tag);
    if (!known_class(copy.record_kind, name)) {
      // An object that holds no number at all has no coordinate to move
      // (and no id left to renew): the copy keeps it as it is.
      if (std::ranges::all_of(object.fields, [](const ObjectField& f) {
            return f.value.collect_numbers().empty();
          }))
        continue;
      return refuse(fmt::format("unsupported donor object {}", name));
    }
    // Starts as success. Branches that move something assign it; those with nothing to move leave
    // through `continue`, so their object is not reported as moved.
    std::expected<void, std::string> moved{};
    if (name == "Plane") {
      moved = translate_position(object.field("m_origin"), copy.offset);
      ++planes;
    } else if (name == "Outline") {
      moved = translate_box(object, "m_minmax", copy.offset);
    } else if (name == "GElement") {
      moved = translate_box(object, "m_bBox", copy.offset);
      // Tried only if the first box moved, so that the first refusal is the one passed on.
      if (moved) moved = translate_box(object, "m_tightbBox", copy.offset);
    } else if (name == "ElementGroup") {
      // A placement that left members out or refers to other instances
      // would carry those into the copy, where they mean nothing.
      for (const char* list : {"m_deletedIndices", "m_removedIndices", "m_excludedIndices",
                               "m_gInstRefIds", "m_memberIndexToTagMap"})
        if (!empty_list(object, list))
          return refuse("donor has exclusions or instance-specific references");
      // Nothing in the group object itself is shifted. If its id was renewed, it is in `changed`
      // already.
      continue;
    } else if (name == "InstanceInfo") {
      moved = translate_transform(object, "m_Trf", copy.offset);
      ++infos;
    } else if (name == "GroupAssocMembership") {
      const ArchiveValue* now = object.field("m_trf");
      const ArchiveValue* before = object.field("m_previousTrf");
      if (!now && !before) return refuse("missing m_trf");
      // Revit keeps the transform the group had before its last move; a
      // donor whose two differ has a move it has not settled yet.
      if (!now || !before || !(*now == *before)) return refuse("donor placement is out of date");
      moved = translate_transform(object, "m_trf", copy.offset);
      // Both transforms move by the same offset, so the copy keeps them equal and can pass the
      // comparison above when it serves as a donor later.
      if (moved) moved = translate_transform(object, "m_previousTrf", copy.offset);
      ++memberships;
    } else {
      // Known classes with nothing to shift, such as GInstance or ElementParents.
      continue;
    }
    if (!moved) return refuse(moved.error());
    add_once(changed, at);
  }
  // Decided after the walk because the counts need every object. For a donor with 4 members the
  // graphics record must hold exactly 4 InstanceInfo objects; 3 or 5 are refused. A header has no
  // count to compare.
  const bool layout = copy.record_kind == 1   ? planes == 3 && memberships == 1
                      : copy.record_kind == 2 ? infos == copy.member_count
                                              : true;
  if (!layout)
    return refuse("donor graphics or reference planes differ from the observed model group layout");
  return changed;
}

// The refusals come before the first write to the record. The writes then keep four things in
// step: the pointer in "m_cells", the object appended at the end, and the rows in pointer_targets
// and children.
NumbersOrRefusal add_group_membership(const ClassTable& table, DecodedRecord& record,
                                      std::int64_t member_id, std::int64_t new_group_id) {
  const auto slot = read_group_slot(record, table, member_id, true);
  if (slot && slot->grouped) return refuse("member is already grouped");
  if (!slot) return refuse("member is not a free native family instance");
  Object& root = record.objects.front().object;
  const ArchiveValue* own_id = root.field("m_id");
  if (!own_id) return refuse("missing native element id");
  // The cell names the group in the shape the element's own id has (32 or
  // 64 bits wide).
  ArchiveValue group_id = *own_id;
  if (auto replaced = replace_element_id_in_value(group_id, new_group_id); !replaced)
    return refuse(replaced.error());
  const auto list = single_field_pointer_target(record, 0, "m_cellList");
  if (!list || !list->object) return refuse("member does not have a native cell list");
  const std::uint64_t list_at = list->position;
  const auto tag = table.tag_of("ElementGroupMembership");
  // The cell is written with its one field, which a base class declares; a
  // layout with more would need values this edit does not have.
  const FieldDef* group_field = nullptr;
  // With exactly one field in the whole lineage it does not matter which class declares it. A
  // match also proves that `tag` holds a value, which the dereferences below rely on.
  if (const std::optional<ClassLineage> lineage = tag ? table.lineage_of(*tag) : std::nullopt;
      lineage && lineage->total_fields == 1)
    for (const std::uint16_t t : lineage->ancestry)
      if (const ClassDef* def = table.class_def(t))
        for (const FieldDef& f : def->fields)
          if (f.name_text() == "m_groupId") group_field = &f;
  if (!group_field) return refuse("missing native group membership schema");
  Object& cell_list = record.objects[list_at].object;
  // A row of pointer_targets is flat, in field order, so this count is the index of the first
  // cell's target. If earlier fields own 2 pointers, the new target goes in at index 2.
  std::size_t before_cells = 0;  // owning pointers of the fields before "m_cells"
  av::List* cells = nullptr;
  for (ObjectField& field : cell_list.fields) {
    if (field.name_text() == "m_cells") {
      cells = field.value.get_if<av::List>();
      break;
    }
    before_cells += field.value.count_pointers();
  }
  if (!cells) return refuse("invalid member cell list");
  // The three tables share one index, the object's position. Unequal lengths would attach the rows
  // appended below to the wrong object.
  if (record.pointer_targets.size() != record.objects.size() ||
      record.children.size() != record.objects.size() ||
      record.pointer_targets[list_at].size() < before_cells)
    return refuse("invalid member cell list");

  // Has to precede the push_back into record.objects, which can reallocate the vector and leave
  // `cells` and `cell_list` dangling.
  cells->items.insert(cells->items.begin(), av::Ptr{kNoIndex, *tag});
  const std::uint64_t position = record.objects.size();
  Object cell;
  cell.tag = *tag;
  cell.fields.push_back({group_field->name, std::move(group_id)});
  record.objects.push_back({std::nullopt, std::move(cell)});
  auto& targets = record.pointer_targets[list_at];
  targets.insert(targets.begin() + static_cast<std::ptrdiff_t>(before_cells), position);
  // The objects the cell list owns through its earlier fields come first.
  auto& owned = record.children[list_at];
  // Counts the children that are targets of earlier fields. With earlier targets {4} and children
  // {4, 6} the count is 1, and the children become {4, new cell, 6}.
  const auto earlier = std::ranges::count_if(owned, [&](std::uint64_t child) {
    return std::find(targets.begin(), targets.begin() + static_cast<std::ptrdiff_t>(before_cells),
                     child) != targets.begin() + static_cast<std::ptrdiff_t>(before_cells);
  });
  owned.insert(owned.begin() + earlier, position);
  // The cell owns nothing, yet it needs empty rows to keep the tables equally long. Growing them
  // can invalidate `targets` and `owned`, so this comes after their last use.
  record.pointer_targets.emplace_back();
  record.children.emplace_back();
  return std::vector<std::uint64_t>{list_at};
}

NumbersOrRefusal add_deletion_dependency(const ClassTable& table, DecodedRecord& record,
                                         std::int64_t new_group_id,
                                         std::optional<std::int64_t> only_beside) {
  const auto parents = single_field_pointer_target(record, 0, "m_parents");
  if (!parents || !parents->object) return refuse("missing native deletion dependencies");
  if (!class_named(table, parents->object->tag, "ElementParents"))
    return refuse("invalid native deletion dependencies");
  ArchiveValue* field = record.objects[parents->position].object.field("m_deletion");
  auto* list = field ? field->get_if<av::List>() : nullptr;
  if (!list) return refuse("invalid deletion list");
  auto& items = list->items;
  // An empty result is a success with nothing changed. It is returned before the order and
  // emptiness checks, so a list that does not name `only_beside` passes whatever its order.
  if (only_beside && std::ranges::none_of(items, [&](const ArchiveValue& item) {
        return element_id_of_value(item) == *only_beside;
      }))
    return std::vector<std::uint64_t>{};
  // The order must be strict, so a repeated id is refused as well. The search for the insertion
  // point below depends on it.
  for (std::size_t i = 1; i < items.size(); ++i) {
    const auto earlier = element_id_of_value(items[i - 1]);
    const auto id = element_id_of_value(items[i]);
    if (!id || !earlier || !(*earlier < *id)) return refuse("unexpected deletion ordering");
  }
  if (items.empty()) return refuse("missing dependency id schema");
  // An existing entry supplies the shape and only its id is replaced, which is why an empty list
  // cannot be extended.
  ArchiveValue entry = items.front();
  if (auto replaced = replace_element_id_in_value(entry, new_group_id); !replaced)
    return refuse(replaced.error());
  // Finds the first entry not below the new id: 1003 goes before 1005 in {1001, 1005}, and at the
  // end of {7, 9}.
  const auto at = std::ranges::find_if(items, [&](const ArchiveValue& item) {
    const auto id = element_id_of_value(item);
    return !id || *id >= new_group_id;
  });
  items.insert(at, std::move(entry));
  return std::vector<std::uint64_t>{parents->position};
}

RecordEdit group_copy_edit(GroupCopy copy, std::string label) {
  RecordEdit edit;
  // Set by this edit alone; the other two leave it at its default and name only an element and a
  // kind.
  edit.new_record_id = static_cast<std::uint64_t>(copy.new_group_id);
  edit.element_id = static_cast<std::uint64_t>(copy.donor_id);
  edit.record_kind = copy.record_kind;
  edit.label = std::move(label);
  // `copy` is moved away here, so its ids and kind have to be read above. The closure owns its
  // data and does not depend on the caller's.
  edit.edit_fn = [copy = std::move(copy)](const ClassTable& table, DecodedRecord& record) {
    return copy_group_records(table, record, copy);
  };
  return edit;
}

RecordEdit group_membership_edit(std::int64_t member_id, std::int64_t new_group_id,
                                 std::string label) {
  RecordEdit edit;
  edit.element_id = static_cast<std::uint64_t>(member_id);
  // The element record, whose first object points to the cell list.
  edit.record_kind = 1;
  edit.label = std::move(label);
  edit.edit_fn = [=](const ClassTable& table, DecodedRecord& record) {
    return add_group_membership(table, record, member_id, new_group_id);
  };
  return edit;
}

RecordEdit deletion_dependency_edit(std::int64_t element_id, std::int64_t new_group_id,
                                    std::optional<std::int64_t> only_beside, std::string label) {
  RecordEdit edit;
  edit.element_id = static_cast<std::uint64_t>(element_id);
  // The header record, whose first object leads to the dependants through "m_parents".
  edit.record_kind = 0;
  edit.label = std::move(label);
  edit.edit_fn = [=](const ClassTable& table, DecodedRecord& record) {
    return add_deletion_dependency(table, record, new_group_id, only_beside);
  };
  return edit;
}

}  // namespace quelmar
