/*
 * Picks hidden element ids, a view's phase and the project's phase order out of decoded records by
 * field name. Both readers get their lists through one helper that treats a missing field and a
 * field of another form alike, but they answer bad data differently. The view reader skips what it
 * cannot use and keeps the rest, while the phase-order reader gives up the whole list at the first
 * bad entry.
 */
#include "src/model/view_visibility.hpp"

#include <algorithm>
#include <set>

#include "quelmar/archive/field_values.hpp"

namespace dorvek {
namespace {

// The built-in parameter holding a view's phase.
constexpr std::int64_t kViewPhaseParam = -1012102;  // VIEW_PHASE

// The result points into the object's own value, so it must not outlive the object. An empty list
// still gives a pointer; null means there is no list.
const quelmar::ListItems* list_of(const quelmar::Object& o, std::string_view name) {
  const quelmar::ArchiveValue* value = o.field(name);
  const auto* list = value ? value->get_if<quelmar::av::List>() : nullptr;
  return list ? &list->items : nullptr;
}

void add_ids(const quelmar::Object& o, std::string_view name, std::vector<ElementId>& out) {
  if (const auto* items = list_of(o, name))
    for (const quelmar::ArchiveValue& item : *items)
      if (const auto id = quelmar::element_id_of_value(item); id && *id > 0) out.push_back(*id);
}

}  // namespace

ViewVisibilityReading read_view_visibility(const quelmar::DecodedRecord& view) {
  ViewVisibilityReading out;
  const quelmar::Object* root = view.root();
  if (!root) return out;
  add_ids(*root, "m_explicitlyHiddenElements", out.hidden);
  for (const std::uint64_t at : view.field_pointer_targets(0, "m_oHiddenElementsViewSettings"))
    add_ids(view.objects[at].object, "m_hiddenElements", out.hidden);
  // unique drops only neighbouring equals, so the sort must come first: 40, 7 from the view and 7,
  // 12 from its settings become 7, 7, 12, 40, then 7, 12, 40.
  std::sort(out.hidden.begin(), out.hidden.end());
  out.hidden.erase(std::unique(out.hidden.begin(), out.hidden.end()), out.hidden.end());

  for (const std::uint64_t at : view.field_pointer_targets(0, "m_pParamValueSetElementId")) {
    const auto* entries = list_of(view.objects[at].object, "m_paramSet");
    if (!entries) continue;
    for (const quelmar::ArchiveValue& entry : *entries) {
      const auto* pair = entry.get_if<quelmar::av::Obj>();
      if (!pair || quelmar::field_element_id(*pair, "m_paramId") != kViewPhaseParam) continue;
      const quelmar::ArchiveValue* value = pair->field("m_value");
      // A zero or unreadable value does not end the search: entries holding 0 and then 88 give
      // phase 88.
      if (const auto id = value ? quelmar::element_id_of_value(*value) : std::nullopt;
          id && *id > 0) {
        out.phase = *id;
        return out;
      }
    }
  }
  return out;
}

std::optional<std::vector<ElementId>> read_project_phase_order(const quelmar::Object& root) {
  if (quelmar::field_element_id(root, "m_id") != 0 ||
      quelmar::field_element_id(root, "m_famId") != -1)
    return std::nullopt;
  const auto* items = list_of(root, "m_phaseIds");
  if (!items) return std::nullopt;
  std::vector<ElementId> order;
  std::set<ElementId> seen;
  for (const quelmar::ArchiveValue& item : *items) {
    const auto id = quelmar::element_id_of_value(item);
    // insert reports false for an id already seen, so 30, 31, 30 is refused at its third entry.
    if (!id || *id <= 0 || !seen.insert(*id).second) return std::nullopt;
    order.push_back(*id);
  }
  // An empty list gives an empty order, which is distinct from nullopt.
  return order;
}

}  // namespace dorvek
