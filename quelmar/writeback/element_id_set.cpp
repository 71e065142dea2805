// RvtFile's cached element-id set. The slot lives in the container layer's
// RvtFile; the table reader lives here, so these methods are defined here.

#include "quelmar/writeback/element_id_set.hpp"

#include <mutex>

#include "quelmar/container/reader.hpp"

namespace quelmar {

ElementIdSet element_id_set_of(const ElementTable& table) {
  ElementIdSet out;
  for (const ElementTableEntry& e : table.entries())
    if (e.id_again > 0 && out.members.insert(e.id_again).second) out.ordered.push_back(e.id_again);
  return out;
}

RvtResult<std::shared_ptr<const ElementIdSet>> RvtFile::element_id_set() const {
  const ElementIdSlot slot = element_id_slot();
  std::lock_guard lock(slot.lock);
  if (!slot.ids) {
    auto table = read_element_table(*this);
    if (!table) return fail(std::move(table.error()));
    slot.ids = std::make_shared<const ElementIdSet>(element_id_set_of(*table));
  }
  return slot.ids;
}

RvtResult<ElementIdSet> RvtFile::element_ids() const {
  auto shared = element_id_set();
  if (!shared) return fail(std::move(shared.error()));
  return ElementIdSet(**shared);
}

}  // namespace quelmar
