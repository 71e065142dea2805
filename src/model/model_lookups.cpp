/*
 * Answers read-only questions about a model: names and labels, an element's level, the browser
 * tree, the building's bounds, where a view sits on its sheet, and wall types. The labels, the
 * tree and the wall lists lean on name_of and type_name_of, which ask several sources in a fixed
 * order and stop at the first hit. Nothing is cached, so a result reflects renames, elements and
 * the journal as they stand at the call. Pointers returned here aim into the model's own
 * containers and last no longer than the entry they point to.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/element_list_rows.hpp"
#include "src/model/model.hpp"
#include "src/model/model_levels.hpp"

namespace dorvek {

const Element* Model::element(ElementId id) const {
  const auto it = elements.find(id);
  return it == elements.end() ? nullptr : &it->second;
}

// A current element hides a historical one of the same id, so a caller can't tell from the result
// which of the two it got.
const Element* Model::element_or_historical(ElementId id) const {
  if (const Element* e = element(id)) return e;
  const auto it = historical_elements.find(id);
  return it == historical_elements.end() ? nullptr : &it->second;
}

std::optional<std::string> Model::name_of(ElementId id) const {
  if (const auto it = renamed.find(id); it != renamed.end()) return it->second;
  // Levels are searched for negative ids only. A native level, id 0 or above, takes its name from
  // the sources below, so level 2 listed as "native level" still answers with the text `names` or
  // the catalogue holds for 2.
  if (id < 0) {
    for (const Level& level : levels)
      if (level.id == id) return level.name;
  }
  if (const auto it = project_params.defs.find(id); it != project_params.defs.end())
    return it->second.caption;
  if (const auto it = project_params.duplicated_types.find(id);
      it != project_params.duplicated_types.end())
    return it->second.name;
  // Names given by hand (test models, older readers) stand beside the document's.
  if (const auto it = names.find(id); it != names.end()) return it->second;
  if (catalog.geometry) {
    const quelmar::ModelGeometry& g = *catalog.geometry;
    if (const std::string* name = quelmar::find_name(g, id)) return *name;
    for (const auto& [phase, name] : g.phases)
      if (phase == id) return name;
  }
  return std::nullopt;
}

std::optional<std::string> Model::type_name_of(ElementId type_id) const {
  // Asked with an element id (the id of an element, never of a type), the
  // readers that predate the type lookups want that element's type name.
  if (const auto it = catalog.element_types.find(type_id); it != catalog.element_types.end())
    return name_of(it->second);
  // The copy's family name is stored in its own record, so this answer needs no catalogue and has
  // to come before the check for one.
  if (const auto it = project_params.duplicated_types.find(type_id);
      it != project_params.duplicated_types.end())
    return it->second.family_name;
  if (!catalog.geometry) return std::nullopt;
  const quelmar::ModelGeometry& g = *catalog.geometry;
  // A family without a name does not end the search: the type can still get a wall label from its
  // compound structure.
  if (const auto family = quelmar::find_type_family(g, type_id))
    if (auto name = name_of(*family)) return name;
  if (const auto* compound = quelmar::find_compound_type(g, type_id)) {
    // A basic wall has at least one layer; a curtain wall's type stores a
    // structure without any (its panels and mullions are its build-up).
    if (compound->wall_function)
      return std::string(compound->layers.empty() ? tr("Навесная стена") : tr("Базовая стена"));
    return std::nullopt;
  }
  return std::nullopt;
}

std::string Model::element_display_name(const Element& e) const {
  if (e.type_id) {
    const auto family = type_name_of(*e.type_id);
    const auto type = name_of(*e.type_id);
    // Both names are required here. With one missing, the element's own name is used unless it is
    // empty or begins with "Element-", and after that the category label.
    if (family && type) return *family + " : " + *type;
  }
  if (!e.name.empty() && !e.name.starts_with("Element-")) return e.name;
  return std::string(category_label_for_ifc_class(e.ifc));
}

std::string Model::element_label(ElementId id) const {
  const Element* e = element_or_historical(id);
  if (e == nullptr) return {};
  const std::string category(category_label_for_ifc_class(e->ifc));
  if (e->type_id) {
    const auto family = type_name_of(*e->type_id);
    const auto type = name_of(*e->type_id);
    // The type name alone is enough here, and a family of the same name is not repeated: "Same" in
    // "Same" gives "Стены : Same".
    if (type) {
      if (family && *family != *type) return category + " : " + *family + " : " + *type;
      return category + " : " + *type;
    }
  }
  return category + " : " + element_display_name(*e);
}

const Level* Model::level_of_element(const Element& e) const {
  // A level id that matches no entry in the list is no error; the search goes on by the element's
  // lower height.
  if (e.level) {
    for (const Level& level : levels)
      if (level.id == *e.level) return &level;
  }
  // With a tolerance of 0.01 an element at 9.835 still belongs to a level at 9.84. Null comes back
  // when there are no native levels, and then the first level of the list is taken, a working
  // level.
  if (const Level* native = native_level_for_elevation(levels, e.lo[2], 0.01)) return native;
  return levels.empty() ? nullptr : &levels.front();
}

Model::BrowserTree Model::browser_tree() const {
  BrowserTree tree;
  const std::string system_family(tr("Системное семейство"));
  for (const auto& [id, e] : elements) {
    std::optional<std::string> family, type;
    if (e.type_id) {
      family = type_name_of(*e.type_id);
      type = name_of(*e.type_id);
    }
    tree[std::string(category_label_for_ifc_class(e.ifc))][family.value_or(system_family)]
        [type.value_or("\u2014")]
            .push_back(id);
  }
  return tree;
}

Model::Box Model::building_bounds() const {
  constexpr double inf = std::numeric_limits<double>::infinity();
  auto building_label = [](std::string_view label) {
    for (std::string_view l : {"Стены", "Витражи", "Перекрытия", "Крыши", "Двери", "Окна",
                               "Колонны", "Лестницы", "Потолки"})
      if (label == l) return true;
    return false;
  };
  // Each pass widens the choice: building categories, then all but topography, then everything.
  // The box starts inside out, so a pass that admits nothing leaves min[0] infinite and the next
  // one runs. Furniture at 100 with a site at -100 gives 100, from the second pass.
  for (int pass = 0; pass < 3; ++pass) {
    Box box{{inf, inf, inf}, {-inf, -inf, -inf}};
    for (const auto& [id, e] : elements) {
      const std::string_view label = category_label_for_ifc_class(e.ifc);
      const bool admitted = pass == 0   ? std::isfinite(e.lo[0]) && building_label(label)
                            : pass == 1 ? std::isfinite(e.lo[0]) && label != "Топография"
                                        : true;
      if (!admitted) continue;
      for (int k = 0; k < 3; ++k) {
        // A NaN never replaces a value already taken.
        if (e.lo[k] < box.min[k]) box.min[k] = e.lo[k];
        if (e.hi[k] > box.max[k]) box.max[k] = e.hi[k];
      }
    }
    if (std::isfinite(box.min[0])) return box;
  }
  return Box{{0, 0, 0}, {1, 1, 1}};
}

std::optional<PlacedView> Model::placed_view_position(ElementId sheet, ElementId view) const {
  const auto it = native_sheets.find(sheet);
  if (it == native_sheets.end()) return std::nullopt;
  const auto& views = it->second.views;
  const auto placed =
      std::find_if(views.begin(), views.end(), [&](const PlacedView& p) { return p.view == view; });
  if (placed == views.end()) return std::nullopt;
  PlacedView copy = *placed;
  // The journal is replayed in order, so the last move of this view wins: {5, 6} and then {7, 8}
  // ends at {7, 8}. The moves change a copy; the sheet's stored record stays as it was.
  for (const EditCommand& command : journal) {
    const auto* move = std::get_if<edit::MoveSheetViewport>(&command);
    if (move == nullptr || move->sheet != sheet || move->element != view) continue;
    // The move puts the view's label where the command says; a view whose
    // record has no label position, or a target off the coordinates, cannot
    // be shown where the journal wants it.
    if (!copy.label_position || !std::isfinite(move->offset[0]) || !std::isfinite(move->offset[1]))
      return std::nullopt;
    // Despite its name the offset is the new position itself and is not added to the old one.
    copy.label_position = PlanPoint{move->offset[0], move->offset[1]};
  }
  return copy;
}

namespace {

// Wall types (type id → a wall of it, in type id order) by display name,
// equal names keeping the type order.
std::vector<Model::DraftWallTemplate> wall_types_by_name(
    const Model& model, const std::map<ElementId, ElementId>& types) {
  const std::vector<std::pair<ElementId, std::int64_t>> entries(types.begin(), types.end());
  std::vector<Model::DraftWallTemplate> list;
  for (LabelledEntry& row : labelled_element_entries(model, entries))
    list.push_back({std::move(row.label), row.id, row.value});
  // Names compare by bytes, so capitals sort before small letters and Cyrillic after Latin. The
  // sort must be stable, since the type id order of equal names comes from the map alone.
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return a.name < b.name; });
  return list;
}

}  // namespace

std::vector<Model::DraftWallTemplate> Model::draft_wall_template_list() const {
  return wall_types_by_name(*this, draft_wall_templates);
}

// `base` is walked in ascending id and try_emplace keeps the first entry, so walls 3 and 7 of one
// type yield 3. The prefix test admits IFCWALLSTANDARDCASE but not IFCCURTAINWALL. Without a base
// the list is empty.
std::vector<Model::WallTypeEntry> Model::base_wall_types() const {
  std::map<ElementId, ElementId> first_wall;  // type → its wall of the smallest id
  if (base)
    for (const auto& [id, element] : *base)
      if (element.ifc.starts_with("IFCWALL") && element.type_id)
        first_wall.try_emplace(*element.type_id, id);
  return wall_types_by_name(*this, first_wall);
}

}  // namespace dorvek
