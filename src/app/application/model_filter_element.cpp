/*
 * Answers the view filter's questions about one element by reading its record, the model around it
 * and the catalogue on each call. Nothing is cached, and the adapter holds only references, so the
 * model and the element must outlive it. Phases come from two places, the element's own parameter
 * and the catalogue: the free functions try them in that order, while the class offers each
 * separately. A value that cannot be found comes back as an empty optional or an empty list.
 */
#include "src/app/application/model_filter_element.hpp"

#include <variant>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/catalogue_info.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/model_quantities.hpp"
#include "src/model/param_text/param_info.hpp"
#include "src/model/param_text/param_value_text.hpp"

namespace dorvek {
namespace {

// The first entry with this id decides: if it holds neither an id nor an integer, the result is
// empty and no later entry is tried.
std::optional<std::int64_t> id_or_int(const Element& element, std::int64_t param) {
  for (const auto& [id, value] : element.params) {
    if (id != param) continue;
    if (const auto* v = std::get_if<ParamValue::Id>(&value.value)) return v->value;
    if (const auto* v = std::get_if<ParamValue::Int>(&value.value)) return v->value;
    return std::nullopt;
  }
  return std::nullopt;
}

const quelmar::ElementInfo* info_of(const Model& model, ElementId id) {
  return catalogue_info(model, id);
}

// Pairs each caption with its formatted value, in the order of the element's parameters. Captions
// are not made unique, so two parameters with the same caption give two pairs.
std::vector<std::pair<std::string, std::string>> parameter_texts(const Model& model,
                                                                 const Element& element) {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(element.params.size());
  for (const auto& [id, value] : element.params) {
    const ParamInfo info = param_info(model, id);
    out.emplace_back(info.caption, format_param_value(id, value, info.value_kind, model));
  }
  return out;
}

}  // namespace

std::optional<std::int64_t> element_created_phase(const Model& model, const Element& element) {
  // Tests whether a value is present, not what it is: a stored 0 or a negative id is returned and
  // the catalogue is not asked.
  if (auto phase = id_or_int(element, kPhaseCreatedParam)) return phase;
  const quelmar::ElementInfo* info = info_of(model, element.id);
  return info ? info->created_phase : std::nullopt;
}

std::optional<std::int64_t> element_demolished_phase(const Model& model, const Element& element) {
  if (auto phase = id_or_int(element, kPhaseDemolishedParam)) return phase;
  const quelmar::ElementInfo* info = info_of(model, element.id);
  return info ? info->demolished_phase() : std::nullopt;
}

std::string ModelFilterElement::category_label() const {
  return std::string(category_label_for_ifc_class(element_.ifc));
}

std::string ModelFilterElement::display_name() const { return element_.name; }

std::optional<double> ModelFilterElement::length_ft() const {
  // Length, volume and area each call `element_quantities` again and take one field from the
  // result.
  return element_quantities(model_, element_).length;
}

std::optional<double> ModelFilterElement::volume_ft3() const {
  return element_quantities(model_, element_).volume;
}

std::optional<double> ModelFilterElement::area_ft2() const {
  return element_quantities(model_, element_).area;
}

std::optional<std::int64_t> ModelFilterElement::own_phase_parameter() const {
  return id_or_int(element_, kPhaseCreatedParam);
}

std::optional<std::int64_t> ModelFilterElement::catalog_phase() const {
  const quelmar::ElementInfo* info = info_of(model_, element_.id);
  return info ? info->created_phase : std::nullopt;
}

std::string ModelFilterElement::phase_name(std::int64_t phase_id) const {
  // The qualification is needed: inside the class a bare `phase_name` finds this member, which
  // hides the free function.
  return dorvek::phase_name(model_, phase_id);
}

// Empty both for an element without a level and for a level id that the model does not list.
std::optional<std::string> ModelFilterElement::level_name() const {
  if (!element_.level) return std::nullopt;
  for (const Level& level : model_.levels)
    if (level.id == *element_.level) return level.name;
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> ModelFilterElement::own_parameters() const {
  return parameter_texts(model_, element_);
}

// Looks for the type among the model's elements first and in `extra_elements` only after that; a
// type found in neither gives an empty list, just like an element without a type.
std::vector<std::pair<std::string, std::string>> ModelFilterElement::type_parameters() const {
  if (!element_.type_id) return {};
  const Element* type = model_.element_or_historical(*element_.type_id);
  if (type == nullptr) {
    const auto it = model_.extra_elements.find(*element_.type_id);
    if (it == model_.extra_elements.end()) return {};
    type = &it->second;
  }
  return parameter_texts(model_, *type);
}

}  // namespace dorvek
