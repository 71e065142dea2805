/*
 * Builds the family, type, scope and icon shown at the head of the properties palette. An empty
 * working set is described by the active view, through view_lines and view_scope; one element that
 * the model holds is described by its own type and category; the rest go through a group path that
 * looks for a shared type, then a category. Category labels travel as untranslated keys and are
 * translated only when put into the header. Nothing is cached here: the result depends on the
 * arguments and the current interface language.
 */
#include "src/app/properties/palette_header.hpp"

#include "src/app/properties/element_params.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/ui/icon_catalogue.hpp"

namespace dorvek {
namespace {

std::string category_of(const Element& element) {
  return std::string(category_label_for_ifc_class(element.ifc));
}

// The copy gives tr_text a null-terminated key, which a string_view does not promise.
std::string translated_category(std::string_view label) {
  const std::string key(label);
  return tr_text(key.c_str());
}

// The one type all elements of the selection the model holds share.
std::optional<ElementId> shared_type(const Model& model, std::span<const ElementId> ids) {
  std::optional<ElementId> type;
  // Tells "no element seen yet" from a real mismatch, so the first type is accepted without
  // comparison. Types 500 and 500 give 500; 500 and 600 give nullopt, as does one element without
  // a type. Ids the model lacks are skipped, and if none is found the result is empty.
  bool any = false;
  for (const ElementId id : ids) {
    const Element* e = model.element(id);
    if (!e) continue;
    if (!e->type_id || (any && type != e->type_id)) return std::nullopt;
    type = e->type_id;
    any = true;
  }
  return type;
}

std::string view_scope(const PaletteView& view, bool section_box_on) {
  switch (view.kind) {
    case PaletteViewKind::None: return {};
    case PaletteViewKind::FloorPlan: return tr_format("План этажа: {0}", view.name);
    case PaletteViewKind::CeilingPlan: return tr_format("План потолков: {0}", view.name);
    case PaletteViewKind::Default3d:
    case PaletteViewKind::SavedView3d:
      // The section box is tested before the view's name, so while it is on, default and saved 3D
      // views share one scope text.
      if (section_box_on) return std::string(tr("Границы 3D вида (1)"));
      if (view.kind == PaletteViewKind::Default3d || !view.record_found)
        return tr_format("3D вид: {0}", "{3D}");
      return tr_format("3D вид: {0}", view.name);
    case PaletteViewKind::Section: return tr_format("Разрез: {0}", view.name);
    case PaletteViewKind::Elevation:
      return tr_format("Фасад: {0}", view.record_found ? view.name : std::string());
    case PaletteViewKind::Schedule: return tr_format("Ведомость: {0}", view.name);
    case PaletteViewKind::Legend: return std::string(tr("Легенда"));
    case PaletteViewKind::EditorSheet:
      if (!view.record_found) return std::string(tr("Лист А3"));
      return tr_format("Лист {0}: {1}", view.number, view.name);
    case PaletteViewKind::NativeSheet:
      if (!view.record_found) return std::string(tr("Лист Revit"));
      return view.number + " — " + view.name;
  }
  return {};
}

// Fills only the fields a kind has text for: None sets just the icon, and an active section box
// leaves the type line untouched. The scope is filled separately by view_scope, which must branch
// on the section box in the same way.
void view_lines(const PaletteView& view, bool section_box_on, PaletteHeader& h) {
  switch (view.kind) {
    case PaletteViewKind::None: h.icon = Icon::Info; return;
    case PaletteViewKind::FloorPlan:
      h.family = tr("План этажа");
      h.type = tr("План этажа");
      h.icon = Icon::FloorPlan;
      return;
    case PaletteViewKind::CeilingPlan:
      h.family = tr("План потолков (RCP)");
      h.type = tr("Отражённый план потолков (+2.3м, вверх)");
      h.icon = Icon::FloorPlan;
      return;
    case PaletteViewKind::Default3d:
    case PaletteViewKind::SavedView3d:
      if (section_box_on) {
        h.family = tr("Границы 3D вида");
        h.icon = Icon::SectionBox;
      } else {
        h.family = tr("3D вид");
        h.type = "3D View";
        h.icon = Icon::View3D;
      }
      return;
    case PaletteViewKind::Section:
      h.family = tr("Разрез");
      h.type = tr("Разрез здания");
      h.icon = Icon::Section;
      return;
    case PaletteViewKind::Elevation:
      h.family = tr("Фасад");
      h.type = tr("Фасад здания");
      h.icon = Icon::Elevation;
      return;
    case PaletteViewKind::Schedule:
      h.family = tr("Ведомость");
      h.type = tr("Спецификация");
      h.icon = Icon::Schedule;
      return;
    case PaletteViewKind::Legend:
      h.family = tr("Легенда");
      h.type = tr("Легенда модели и ГОСТ");
      h.icon = Icon::Legend;
      return;
    case PaletteViewKind::EditorSheet:
      h.family = tr("Лист");
      h.type = tr("Лист А3 (ГОСТ 21.101)");
      h.icon = Icon::Sheet;
      return;
    case PaletteViewKind::NativeSheet:
      h.family = tr("Лист");
      h.type = tr("Лист Revit");
      h.icon = Icon::Sheet;
      return;
  }
}

}  // namespace

// The keys are the raw labels, the same form apply_palette_edits compares a category pick with, so
// translating them here would break that match in other languages. Ids the model lacks are left
// out, so the lists can hold fewer ids than the selection.
CategoryMap category_map(const Model& model, const std::set<ElementId>& selection) {
  CategoryMap map;
  for (const ElementId id : selection)
    if (const Element* e = model.element(id)) map[category_of(*e)].push_back(id);
  return map;
}

PaletteHeader palette_header(const Model& model, std::span<const ElementId> working,
                             const CategoryMap& categories,
                             const std::optional<std::string>& category_filter,
                             const PaletteView& view, bool section_box_on) {
  PaletteHeader h;
  const std::size_t n = working.size();
  if (n == 0) {
    view_lines(view, section_box_on, h);
    h.scope = view_scope(view, section_box_on);
    return h;
  }
  if (n == 1) {
    // An id the model no longer holds falls through to the group path below instead of being
    // dereferenced.
    if (const Element* e = model.element(working.front())) {
      const std::string category = category_of(*e);
      const std::optional<ElementId> t = e->type_id;
      std::optional<std::string> type_name = t ? model.name_of(*t) : std::nullopt;
      // Falls back from the type's name to the element's own name, then to its category, so an
      // unnamed type still gets a line.
      h.type = type_name          ? *type_name
               : !e->name.empty() ? e->name.str()
                                  : translated_category(category);
      std::optional<std::string> family = t ? model.type_name_of(*t) : std::nullopt;
      h.family = family        ? *family
                 : is_wall(*e) ? std::string(tr("Базовая стена"))
                               : translated_category(category);
      // The icon is looked up by the untranslated label, so it does not depend on the interface
      // language.
      h.icon = category_icon(category);
      h.scope = translated_category(category) + " (1)";
      return h;
    }
  }
  h.icon = Icon::Group;
  if (const auto type = shared_type(model, working)) {
    // A shared type without a name is shown by its id, for instance 500 as "#500" after the word
    // for type.
    h.type = model.name_of(*type).value_or(tr_format("Тип #{0}", *type));
    if (auto family = model.type_name_of(*type)) {
      h.family = std::move(*family);
    } else if (const Element* first = model.element(working.front())) {
      // shared_type skips missing ids, so a type can be found although the first id has no
      // element; the last branch covers that case.
      h.family = is_wall(*first) ? std::string(tr("Базовая стена"))
                                 : translated_category(category_of(*first));
    } else {
      h.family = tr("Элементы");
    }
  } else if (categories.size() != 1 && !category_filter) {
    // The number counts working elements, not categories: three walls and two doors give 5.
    h.family = tr_format("Несколько категорий ({0})", n);
    h.type = tr("<различные типы>");
  } else {
    // Reached with a filter set or with exactly one category; the filter takes precedence over the
    // map's key.
    const std::string first =
        categories.empty() ? std::string("Элементы") : categories.begin()->first;
    h.family = translated_category(category_filter ? *category_filter : first);
    h.type = tr_format("<различные типы · {0}>", n);
  }
  // The filter and the category map hold the Russian keys; the scope shows
  // them in the interface language like the one-element header above.
  if (category_filter) {
    h.scope = translated_category(*category_filter) + " (" + std::to_string(n) + ")";
  } else if (categories.size() == 1) {
    h.scope = translated_category(categories.begin()->first) + " (" + std::to_string(n) + ")";
  } else {
    h.scope = tr_format("Общие ({0})", n);
  }
  return h;
}

}  // namespace dorvek
