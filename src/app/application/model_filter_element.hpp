#pragma once

// One element of the open model as the view filter rules read it.

#include "src/app/view_filter/view_filter_rule.hpp"
#include "src/model/model.hpp"

namespace dorvek {

class ModelFilterElement final : public FilterElement {
 public:
  ModelFilterElement(const Model& model, const Element& element)
      : model_(model), element_(element) {}

  std::string category_label() const override;
  std::string display_name() const override;
  std::optional<double> length_ft() const override;
  std::optional<double> volume_ft3() const override;
  std::optional<double> area_ft2() const override;
  std::optional<std::int64_t> own_phase_parameter() const override;
  std::optional<std::int64_t> catalog_phase() const override;
  std::string phase_name(std::int64_t phase_id) const override;
  std::optional<std::string> level_name() const override;
  std::vector<std::pair<std::string, std::string>> own_parameters() const override;
  std::vector<std::pair<std::string, std::string>> type_parameters() const override;

 private:
  const Model& model_;
  const Element& element_;
};

// The element's phases: the parameter's element id when it has one (created
// -1012100, demolished -1012101), else what the document records for it.
std::optional<std::int64_t> element_created_phase(const Model& model, const Element& element);
std::optional<std::int64_t> element_demolished_phase(const Model& model, const Element& element);

}  // namespace dorvek
