/*
 * Answers three independent yes-or-no questions about elements and groups, without keeping any
 * state. Only the search folds case, and it folds the model's texts but not the search text, which
 * the caller must already have in lower case.
 */
#include "src/plan_view/plan_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "quelmar/project_info/model_group.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

// Lower case of ASCII and of Cyrillic letters in UTF-8 (what the search
// texts hold); other bytes stay.
std::string lower(std::string_view s) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Read as unsigned, because where char is signed the byte 0xD0 would be negative and never
    // match.
    auto& c = reinterpret_cast<unsigned char&>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<unsigned char>(c + 32);
    } else if (c == 0xD0 && i + 1 < out.size()) {
      // Both bytes are changed in place, so the length stays: П (D0 9F) becomes D0 BF, while Р (D0
      // A0) crosses to the next lead byte as D1 80.
      auto& d = reinterpret_cast<unsigned char&>(out[i + 1]);
      if (d >= 0x90 && d <= 0x9F) {
        d = static_cast<unsigned char>(d + 0x20);  // А..П -> а..п
      } else if (d >= 0xA0 && d <= 0xAF) {
        c = 0xD1, d = static_cast<unsigned char>(d - 0x20);  // Р..Я -> р..я
      } else if (d == 0x81) {
        c = 0xD1, d = 0x91;  // Ё -> ё
      }
      ++i;
    }
  }
  return out;
}

}  // namespace

bool category_is_labelled(std::optional<std::string_view> label, const Element& element) {
  const std::string_view category = category_label_for_ifc_class(element.ifc);
  // A given label replaces the default three categories and must match exactly, case included.
  if (label) return category == *label;
  return category == "Окна" || category == "Двери" || category == "Помещения";
}

bool group_has_selected_member(const std::set<std::int64_t>& selection,
                               const quelmar::ModelGroup& group) {
  if (group.id < 1 || group.part_of_array) return false;
  return std::any_of(selection.begin(), selection.end(), [&](std::int64_t id) {
    return std::find(group.members.begin(), group.members.end(), id) != group.members.end();
  });
}

bool element_matches_search(const Model& model, std::string_view text, const Element& element) {
  // An empty search text is found at position 0, so every element then matches.
  if (lower(model.element_display_name(element)).find(text) != std::string::npos) return true;
  for (const auto& [id, value] : element.params)
    if (const auto* t = std::get_if<quelmar::ParamValue::Text>(&value.value))
      if (lower(t->value).find(text) != std::string::npos) return true;
  return false;
}

}  // namespace dorvek
