/*
 * Turns one decoded donor record into the copy's record, in place. Ids are renewed first, then a
 * header's dependency lists are sorted by the new ids, then the geometry is moved. For the wall's
 * graphics record a mesh taken before these steps is compared with one taken after them. The steps
 * add the positions they touched to one list, and a refusal from any of them abandons the record.
 */
#include "quelmar/native_openings/hosted_wall_copy_edit.hpp"

#include <algorithm>
#include <string_view>

#include "quelmar/grep_mesh/graphics_walk.hpp"
#include "quelmar/grep_mesh/grep_classes.hpp"
#include "quelmar/writeback/id_renewal.hpp"

namespace quelmar {
namespace {

GeometryMesh mesh_of(const GrepClasses& grep, const DecodedRecord& record) {
  return mesh_record_graphics(grep, record).mesh;
}

void append(std::vector<std::uint64_t>& to, const std::vector<std::uint64_t>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

void sort_dependency_list(Object& object, std::string_view name) {
  ArchiveValue* value = object.field(name);
  auto* list = value ? value->get_if<av::List>() : nullptr;
  if (!list || list->items.size() < 2) return;
  // Items without an id sort first: no id maps below every id.
  std::stable_sort(list->items.begin(), list->items.end(),
                   [](const ArchiveValue& a, const ArchiveValue& b) {
                     return element_id_of_value(a) < element_id_of_value(b);
                   });
}

NumbersOrRefusal hosted_wall_copy_record_edit(const HostedWallCopyEdit& edit,
                                              const ClassTable& classes, DecodedRecord& record) {
  // Both conditions matter: the opening's graphics and the wall's other records skip the meshing
  // and the rigid-move test.
  const bool wall_graphics = edit.donor_element_id == edit.donor_wall_id &&
                             edit.record_kind == static_cast<std::uint8_t>(RecordKind::Graphics);
  // Built only when meshing is needed; it borrows the class table, which must outlive it.
  std::optional<GrepClasses> grep;
  GeometryMesh before;
  if (wall_graphics) {
    grep.emplace(GrepClasses::borrowing_class_table(classes));
    // Has to be taken now, as the steps below overwrite the record.
    before = mesh_of(*grep, record);
  }

  std::vector<std::uint64_t> changed;
  if (edit.id_pairs)
    for (const auto& [donor, renewed] : *edit.id_pairs) {
      auto positions = renew_ids_in_copied_objects(classes, record.objects, donor, renewed);
      if (!positions) return std::unexpected(std::move(positions.error()));
      append(changed, *positions);
    }

  // Sorting comes after renewal because new ids change the order: with 500 renewed to 900, {40,
  // 500, 600} becomes {40, 900, 600} and is sorted to {40, 600, 900}.
  if (edit.record_kind == static_cast<std::uint8_t>(RecordKind::Header) && !record.objects.empty())
    for (const std::uint64_t at : record.field_pointer_targets(0, "m_parents")) {
      // The appearance parents keep the order Revit stored: it is not an id
      // order in the projects it writes.
      sort_dependency_list(record.objects[at].object, "m_deletion");
      sort_dependency_list(record.objects[at].object, "m_regenOnly");
      changed.push_back(at);
    }

  auto moved = translate_record_geometry(classes, record, edit.offset, edit.components.has_value());
  if (!moved) return std::unexpected(std::move(moved.error()));
  append(changed, *moved);

  // Compares the edited record's mesh with the earlier one shifted by the offset.
  if (wall_graphics && !mesh_is_plan_translation(before, mesh_of(*grep, record), edit.offset))
    return std::unexpected(std::string("wall cut geometry does not translate rigidly"));
  return changed;
}

RecordEditFn hosted_wall_copy_edit_fn(HostedWallCopyEdit edit) {
  // The closure owns its edit and passes it on as const, so repeated calls start from the same
  // state.
  return [edit = std::move(edit)](const ClassTable& classes, DecodedRecord& record) {
    return hosted_wall_copy_record_edit(edit, classes, record);
  };
}

}  // namespace quelmar
