// Raising or lowering a native floor against its level, and the readers of
// the reference fields the catalogue keeps for every native element.

#include <algorithm>
#include <cmath>
#include <utility>

#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/catalogue_info.hpp"
#include "src/model/edits/document_whole.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/model_edit_services.hpp"
#include "src/model/edits/undo_step.hpp"

namespace dorvek {
namespace {

constexpr std::int64_t kFloorHeightAboveLevelParam = -1001951;  // FLOOR_HEIGHTABOVELEVEL_PARAM

std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

// A missing parameter, a value of another type and a NaN or infinity all come back as none, which
// leaves callers one case to refuse.
std::optional<double> finite_double(const Element& e, std::int64_t param) {
  const ParamValue* v = find_param(e, param);
  const auto* d = v ? std::get_if<ParamValue::Double>(&v->value) : nullptr;
  if (d == nullptr || !std::isfinite(d->value)) return std::nullopt;
  return d->value;
}

}  // namespace

// Also serves as the setter's eligibility test: `set_floor_level_offset` passes on the refusals
// made here.
std::expected<double, std::string> Model::floor_level_offset(ElementId floor) const {
  if (rvt_version != 2023u || document_kind != "rvt")
    return refuse("Изменение смещения доступно для файлов RVT 2023.");
  const Element* e = element(floor);
  const auto* geometry = catalog.geometry.get();
  // Without geometry this is an empty iterator that must not be compared; the null test below has
  // to stay ahead of the comparison with `end()`.
  const auto cls = geometry ? geometry->classes.find(floor) : decltype(geometry->classes.end()){};
  if (e == nullptr || floor < 1 || e->parts.empty() || geometry == nullptr ||
      cls == geometry->classes.end() || cls->second != "Floor")
    return refuse("Выберите нативное перекрытие Revit с геометрией.");
  const auto offset = finite_double(*e, kFloorHeightAboveLevelParam);
  if (!offset) return refuse("Не найдено нативное смещение перекрытия от уровня.");
  return *offset;
}

// This method's own writes to the element, `floor_offsets` and the undo history come after the
// last refusal, so a refused edit leaves no half-applied offset.
std::expected<void, std::string> Model::set_floor_level_offset(ElementId floor, double offset) {
  if (!std::isfinite(offset)) return refuse("Введите конечное число для смещения перекрытия.");
  auto current = floor_level_offset(floor);
  if (!current) return std::unexpected(current.error());
  // Asking for the current value succeeds without an undo step, even on a pinned floor, because
  // the pin is tested later.
  if (offset == *current) return {};
  if (pinned.contains(floor))
    return refuse("Перекрытие закреплено. Открепите его (UP), чтобы изменить смещение.");
  const auto original = base ? base->find(floor) : decltype(base->end()){};
  if (!base || original == base->end()) return refuse("Не найдено исходное перекрытие Revit.");
  // The offset in `base`, which may differ from the current one after earlier edits. It decides
  // whether an entry is needed at all.
  const auto stored = finite_double(original->second, kFloorHeightAboveLevelParam);
  if (!stored) return refuse("Не найдено исходное смещение перекрытия от уровня.");
  // Edited as a copy, so the check can compare the proposal with a model that still holds the old
  // map.
  std::map<ElementId, double> next = floor_offsets;
  std::optional<double> old_entry;
  if (const auto it = next.find(floor); it != next.end()) {
    old_entry = it->second;
    next.erase(it);
  }
  std::optional<double> new_entry;
  // The map lists only floors that differ from their stored offset. With 1.0 stored and 1.5
  // current, asking for 2.0 replaces the entry 1.5 with 2.0, while asking for 1.0 removes it and
  // leaves `new_entry` empty.
  if (offset != *stored) {
    new_entry = offset;
    next[floor] = offset;
  }
  // Before the save's check, which judges held bytes only.
  if (auto whole = hold_document_whole(*this); !whole) return whole;
  // An offset the save could not write would be shown now and refused only
  // at the save: the save is asked first, with the new map in place.
  if (floor_offset_check)
    if (auto writable = floor_offset_check(*this, next); !writable)
      return std::unexpected(std::move(writable.error()));
  const auto present = elements.find(floor);
  if (present == elements.end()) return refuse("Перекрытие больше не доступно.");
  // The shift is counted from the original, not from the current state: stored 1.0, current 1.5
  // and asked 2.0 pass 1.0, not 0.5.
  apply_floor_offset(present->second, original->second, offset - *stored, offset);
  floor_offsets = std::move(next);
  // Empty optionals record that there was no entry, which differs from an entry of 0.
  push_undo_step(UndoStep{history::FloorOffsetChanged{old_entry, new_entry, floor}});
  return {};
}

// The first reference with this name wins; an unknown element and an absent field both give none.
std::optional<ElementId> Model::record_field_value(ElementId id, std::string_view field) const {
  const quelmar::ElementInfo* info = catalogue_info(*this, id);
  if (info == nullptr) return std::nullopt;
  for (const auto& [name, target] : info->refs)
    if (name == field) return target;
  return std::nullopt;
}

// Follows host and super-instance references backwards, to any depth. The result is empty without
// geometry or when the catalogue knows none of `ids`; otherwise each asked id has an entry,
// possibly an empty set.
std::map<ElementId, std::set<ElementId>> Model::dependent_elements(
    const std::vector<ElementId>& ids) const {
  std::map<ElementId, std::set<ElementId>> out;
  if (!catalog.geometry) return out;
  const quelmar::ModelGeometry& catalogue = *catalog.geometry;
  if (std::none_of(ids.begin(), ids.end(),
                   [&](ElementId id) { return quelmar::find_info(catalogue, id) != nullptr; }))
    return out;
  // Any element of the document may hang on one of them.
  std::map<ElementId, std::vector<ElementId>> dependents;
  // One pass turns "element refers to target" into "target has dependents", and the walks for all
  // ids share it.
  quelmar::for_each_info(
      catalogue, [](std::int64_t) { return true; },
      [&](std::int64_t element, const quelmar::ElementInfo& info) {
        for (const auto& [name, target] : info.refs)
          if (name == "m_superInstanceId" || name == "m_hostId")
            dependents[target].push_back(element);
      });
  for (ElementId id : ids) {
    std::set<ElementId>& reached = out[id];
    std::vector<ElementId> stack{id};
    while (!stack.empty()) {
      const ElementId next = stack.back();
      stack.pop_back();
      const auto it = dependents.find(next);
      if (it == dependents.end()) continue;
      // Pushing only newly inserted ids ends the walk on cyclic references, and an id never lists
      // itself. If 7 hangs on 6 and 6 on 5, asking for 5 gives {6, 7}.
      for (ElementId d : it->second)
        if (d != id && reached.insert(d).second) stack.push_back(d);
    }
  }
  return out;
}

std::set<ElementId> Model::element_ids_with_material(std::int64_t material) const {
  std::set<ElementId> out;
  for (const auto& [id, e] : elements)
    for (const MeshPlacement& part : e.parts) {
      const auto* m = mesh(part.mesh_index);
      if (m == nullptr) continue;
      // One matching run is enough, so the remaining parts of the element are skipped.
      if (std::any_of(m->material_runs.begin(), m->material_runs.end(),
                      [&](const auto& run) { return run.material_id == material; })) {
        out.insert(id);
        break;
      }
    }
  return out;
}

void Model::push_detail_line(DetailLine line) {
  // Taken before the push, the size is the index the new line will get: with four lines present, 4
  // is recorded.
  session_detail_line_indices.insert(detail_lines.size());
  detail_lines.push_back(std::move(line));
}

}  // namespace dorvek
