/*
 * Answers questions about a model without changing it, from single look-ups to walks over its
 * elements and materials. Where a fact has two sources the look-ups pick one: the sign of the id
 * chooses the element map, and the journal goes before the stored sheet. The list builders return
 * an empty list when the catalogue has no geometry, and sort their rows last.
 */
#include "src/model/element_queries.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <variant>

#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {

std::optional<std::array<double, 4>> element_insert(const Model& model, ElementId id) {
  // Zero goes the document's way with the positive ids. An element found without an insertion
  // point gives the same empty result as an unknown id.
  if (id < 0) {
    const auto it = model.elements.find(id);
    return it == model.elements.end() ? std::nullopt : it->second.insert;
  }
  if (!model.base) return std::nullopt;
  const auto it = model.base->find(id);
  return it == model.base->end() ? std::nullopt : it->second.insert;
}

std::optional<ElementId> contains_door_window_or_subinstance(const Model& model,
                                                             std::span<const ElementId> ids) {
  for (const ElementId id : ids) {
    const auto it = model.elements.find(id);
    if (it == model.elements.end()) continue;
    const std::string& ifc = it->second.ifc;
    // The record is read only when the class has not already decided.
    if (ifc.starts_with("IFCDOOR") || ifc.starts_with("IFCWINDOW") ||
        model.record_field_value(id, "m_superInstanceId"))
      return id;
  }
  return std::nullopt;
}

std::optional<SheetTexts> sheet_texts(const Model& model, ElementId sheet) {
  // Walking back from the end makes the first match the newest one; entries of other kinds give a
  // null pointer and are passed over.
  for (auto it = model.journal.rbegin(); it != model.journal.rend(); ++it)
    if (const auto* set = std::get_if<edit::SetSheetProperties>(&*it); set && set->element == sheet)
      return SheetTexts{set->number, set->name, set->drawn_by};
  const auto own = model.native_sheets.find(sheet);
  if (own == model.native_sheets.end()) return std::nullopt;
  return SheetTexts{own->second.number, own->second.name, own->second.drawn_by};
}

std::vector<FamilyMember> family_member_types(const Model& model, ElementId family) {
  std::vector<FamilyMember> out;
  const quelmar::ModelGeometry* geometry = model.catalog.geometry.get();
  if (!geometry) return out;
  for (const std::int64_t type : geometry->types) {
    if (quelmar::find_type_family(*geometry, type) != family) continue;
    if (auto name = model.name_of(type)) out.push_back({type, std::move(*name)});
  }
  // Stable, so types with equal names keep the order in which the geometry lists them.
  std::stable_sort(out.begin(), out.end(),
                   [](const FamilyMember& a, const FamilyMember& b) { return a.name < b.name; });
  return out;
}

std::vector<MaterialUsage> material_usage(const Model& model) {
  std::vector<MaterialUsage> out;
  const quelmar::ModelGeometry* geometry = model.catalog.geometry.get();
  if (!geometry) return out;
  // A set per material counts an element once, however many of its parts or runs show it: two
  // parts with the same material add one user.
  std::map<std::int64_t, std::set<ElementId>> users;
  for (const auto& [id, element] : model.elements)
    for (const MeshPlacement& part : element.parts)
      if (const quelmar::GeometryMesh* mesh = model.mesh(part.mesh_index))
        for (const quelmar::MaterialRun& run : mesh->material_runs)
          users[run.material_id].insert(id);
  out.reserve(geometry->materials.size());
  for (const auto& [material, colour] : geometry->materials) {
    MaterialUsage usage{model.name_of(material).value_or(tr_format("Материал #{0}", material)),
                        material, colour, 0};
    // Rows follow the geometry's material list, so a material met only in mesh runs gets none.
    if (const auto found = users.find(material); found != users.end())
      usage.users = found->second.size();
    out.push_back(std::move(usage));
  }
  std::sort(out.begin(), out.end(), [](const MaterialUsage& a, const MaterialUsage& b) {
    return a.users != b.users ? a.users > b.users : a.name < b.name;
  });
  return out;
}

}  // namespace dorvek
