/*
 * Lists what the model knows about one element as plain label, tip and value rows; nothing is
 * drawn here, so the result can be compared as data.
 */
#include "src/app/properties/model_info_rows.hpp"

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/app/properties/element_params.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/length_units.hpp"

namespace dorvek {

std::vector<ModelInfoRow> model_info_rows(const Model& model, const Element& e) {
  std::vector<ModelInfoRow> rows;
  const auto text_row = [&](std::string_view label, std::string_view tip, std::string value) {
    rows.push_back({std::string(tr(label)), std::string(tr(tip)), std::move(value)});
  };
  text_row("Код элемента", "ElementId в модели", std::to_string(e.id));
  // An element absent from the class map gets no class row at all, not an empty one.
  if (model.catalog.geometry)
    if (const auto it = model.catalog.geometry->classes.find(e.id);
        it != model.catalog.geometry->classes.end())
      text_row("Класс Revit", "Внутренний C++ класс элемента", it->second);
  text_row("Класс IFC", "Сопоставление экспорта IFC", e.ifc);
  rows.push_back({std::string(tr("Закреплено (PN)")),
                  std::string(tr("Блокировка от случайного смещения (PN / UP)")),
                  {},
                  true,
                  model.pinned.contains(e.id)});
  // The line's thickness is in feet, and 304.8 turns it into the millimetres passed to
  // format_length: 0.5 becomes 152.4. A wall without a line skips the row.
  if (is_wall(e) && e.wall_line)
    text_row("Толщина стены", "Толщина сборки стены",
             format_length(model.unit, e.wall_line->thickness * 304.8));
  return rows;
}

}  // namespace dorvek
