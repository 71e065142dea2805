/*
 * Puts the translated category name in place of the key that begins the model's label.
 */
#include "src/model/shown_element_label.hpp"

#include "src/i18n/tr.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/model.hpp"

namespace dorvek {

std::string shown_element_label(const Model& model, ElementId id) {
  std::string label = model.element_label(id);
  const Element* element = model.element_or_historical(id);
  if (element == nullptr) return label;
  const std::string key(category_label_for_ifc_class(element->ifc));
  // Every label starts with an empty key, so without the first test tr_text's result would be
  // prepended.
  if (!key.empty() && label.starts_with(key)) label.replace(0, key.size(), tr_text(key.c_str()));
  return label;
}

}  // namespace dorvek
