/*
 * Gathers the legend's rows from the model: one pass over the elements groups them by category and
 * type name, a second function lists the materials. Areas are converted from square feet to square
 * metres in `legend_area_m2`, so totals and rooms agree.
 */
#include "src/app/application/model_legend.hpp"

#include <algorithm>
#include <variant>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"

namespace dorvek {
namespace {

constexpr std::int64_t kComputedAreaParam = -1012805;
constexpr double kSquareMetresPerSquareFoot = 0.09290304;

}  // namespace

// An area parameter that is not a double is passed over and the box is used: 10 by 20 feet gives
// 200 square feet, about 18.58 m².
double legend_area_m2(const Element& element) {
  for (const auto& [id, value] : element.params)
    if (id == kComputedAreaParam)
      if (const auto* area = std::get_if<ParamValue::Double>(&value.value))
        return area->value * kSquareMetresPerSquareFoot;
  const double width = std::max(0.0, element.hi[0] - element.lo[0]);
  const double depth = std::max(0.0, element.hi[1] - element.lo[1]);
  return width * depth * kSquareMetresPerSquareFoot;
}

ModelLegend build_model_legend(const Model& model) {
  ModelLegend legend;
  for (const auto& [id, element] : model.elements) {
    const std::string label(category_label_for_ifc_class(element.ifc));
    std::string name;
    if (element.type_id)
      if (auto type = model.name_of(*element.type_id)) name = std::move(*type);
    // The type's name comes first, then the element's own, then the category label, so elements
    // with neither name share one group per category.
    if (name.empty()) name = element.name.empty() ? label : element.name.str();
    const double area = legend_area_m2(element);
    LegendTypeTotals& group = legend.types[{label, name}];
    ++group.count;
    group.area_m2 += area;
    group.element_ids.push_back(id);
    if (label == "Помещения") legend.rooms.push_back({name, id, area});
  }
  return legend;
}

std::vector<LegendMaterialRow> legend_materials(const Model& model) {
  std::vector<LegendMaterialRow> rows;
  if (!model.catalog.geometry) return rows;
  for (const auto& [key, colour] : model.catalog.geometry->materials) {
    LegendMaterialRow row;
    row.material_key = key;
    row.name = model.name_of(key).value_or("#" + std::to_string(key));
    row.colour = colour;
    row.element_count = model.element_ids_with_material(key).size();
    rows.push_back(std::move(row));
  }
  // Materials equal in both count and name keep the geometry's order.
  std::ranges::stable_sort(rows, [](const LegendMaterialRow& a, const LegendMaterialRow& b) {
    if (a.element_count != b.element_count) return a.element_count > b.element_count;
    return a.name < b.name;
  });
  return rows;
}

std::string legend_transparency_text(std::uint8_t alpha) {
  // Integer division rounds the opacity down: alpha 128 gives 100 - 50 = "50%", and 254 already
  // gives "1%".
  return std::to_string(100 - alpha * 100 / 255) + "%";
}

}  // namespace dorvek
