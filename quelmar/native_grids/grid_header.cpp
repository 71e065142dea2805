/*
 * Walks a header record's parent lists and stops at the first entry that is not an accepted
 * element id.
 */
#include "quelmar/native_grids/grid_header.hpp"

#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {

bool header_parents_only(const ClassTable& classes, const DecodedRecord& header,
                         const std::function<bool(std::int64_t)>& allowed) {
  for (const ObjectEntry& entry : header.objects) {
    if (!object_class_is(classes, entry.object, "ElementParents")) continue;
    for (const ObjectField& field : entry.object.fields) {
      const std::string& name = field.name_text();
      if (name == "m_hasNonDetermRegenChildren" || name == "m_regenWildcards") continue;
      const auto* list = field.value.get_if<av::List>();
      if (list == nullptr) continue;
      for (const ArchiveValue& item : list->items) {
        // An item that does not read as an element id is refused like a foreign one; fields that
        // are not lists are passed over, and a record without parent objects passes.
        const auto id = element_id_of_value(item);
        if (!id || !allowed(*id)) return false;
      }
    }
  }
  return true;
}

}  // namespace quelmar
