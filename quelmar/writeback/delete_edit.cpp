/*
 * Builds the three edits that remove an element's records, together with the checks that can
 * refuse the removal. Both public builders go through one helper and differ only in the functions
 * they attach to its edits. A check answers with an empty list of numbers when the element may go
 * and with an error text when it may not. The element check sends walls to the cut-out test and
 * everything else to the guard for instance moves.
 */
#include "quelmar/writeback/delete_edit.hpp"

#include <array>

#include <fmt/format.h>

#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/class_queries.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/schema/free_family_categories.hpp"
#include "quelmar/writeback/instance_record_values.hpp"

namespace quelmar {
namespace {

// Walls, windows, doors, floors and structural columns: their records go
// with the element, and the commit detaches what refers to them.
constexpr std::array<std::int64_t, 5> kDeletableHostCategories = {-2000011, -2000014, -2000023,
                                                                  -2000032, -2001330};

std::vector<RecordEdit> delete_edits(std::uint64_t element_id, RecordEditFn header,
                                     RecordEditFn element, RecordEditFn graphics) {
  std::vector<RecordEdit> edits;
  // The position in this array becomes the record kind: header 0, element 1, graphics 2.
  // Reordering it would run a check against the wrong record.
  RecordEditFn fns[3] = {std::move(header), std::move(element), std::move(graphics)};
  for (std::uint8_t kind = 0; kind < 3; ++kind) {
    RecordEdit e;
    e.label = delete_label(element_id);
    e.edit_fn = std::move(fns[kind]);
    e.element_id = element_id;
    e.deletes_record = true;
    e.record_kind = kind;
    edits.push_back(std::move(e));
  }
  return edits;
}

}  // namespace

std::string delete_label(std::uint64_t element_id) {
  return fmt::format("delete element {}", element_id);
}

std::vector<RecordEdit> element_delete_edits(std::uint64_t element_id) {
  return delete_edits(element_id, no_change_edit, no_change_edit, no_change_edit);
}

std::vector<RecordEdit> delete_or_rotate_record_edit(std::uint64_t element_id) {
  return delete_edits(
      element_id, delete_header_check,
      [element_id](const ClassTable& table, DecodedRecord& record) {
        return delete_element_check(element_id, table, record);
      },
      no_change_edit);
}

NumbersOrRefusal delete_header_check(const ClassTable&, DecodedRecord& record) {
  const auto category = record_category_id(record);
  if (!category) return std::unexpected(std::string("element header without category"));
  if (const ArchiveValue* family = record.root()->field("m_familyId")) {
    // An id of -1 means no family and passes, as does a missing or unreadable field; an id such as
    // 77 is refused whatever the category.
    if (const auto id = element_id_of_value(*family); id && *id != -1)
      return std::unexpected(std::string("element of an in-place family: deleting it needs Revit"));
  }
  // A listed category is accepted before the free-family test is asked: -2000032 returns here,
  // while -2000120 falls through and is refused below.
  for (const std::int64_t c : kDeletableHostCategories)
    if (c == *category) return std::vector<std::uint64_t>{};
  if (!is_free_family_category(*category))
    return std::unexpected(std::string("instances of this category belong to their host system"));
  return std::vector<std::uint64_t>{};
}

NumbersOrRefusal delete_element_check(std::uint64_t element_id, const ClassTable& table,
                                      DecodedRecord& record) {
  // By lineage, not by name: wall types ("BasicWallType", "CurtainWallType")
  // and wall attributes carry "Wall" in their class names but are not walls,
  // and must not pass as walls without a cut-out.
  const Object* root = record.root();
  if (root && is_wall_class(table, root->tag)) {
    if (auto refusal = wall_cutout_refusal(element_id, table, record))
      return std::unexpected(std::move(*refusal));
    return std::vector<std::uint64_t>{};
  }
  if (auto guard = check_instance_movable(table, record); !guard)
    return std::unexpected(guard.error());
  return std::vector<std::uint64_t>{};
}

std::optional<std::string> wall_cutout_refusal(std::uint64_t wall_id, const ClassTable& table,
                                               const DecodedRecord& record) {
  const auto cutout = wall_cutout_object(table, record);
  if (!cutout) return std::nullopt;
  const ArchiveValue* inst = record.objects[*cutout].object.field("m_instId");
  const auto id = inst ? element_id_of_value(*inst) : std::nullopt;
  // A missing field, an unreadable id or one that is not positive, such as -1, only costs the
  // message its element number; the wall is refused either way.
  if (id && *id > 0)
    return fmt::format(
        "wall {} has a native cutout from element {}; this operation requires updating its "
        "hosted opening dependencies",
        wall_id, *id);
  return fmt::format(
      "wall {} has a native cutout; this operation requires updating its opening dependencies",
      wall_id);
}

}  // namespace quelmar
