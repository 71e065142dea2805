#pragma once

// The rows of a multi-selection: the composition of the selection by
// category, the parameters the selected elements share (a change writes one
// edit per selected element) and the group pin action.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "src/app/properties/element_params.hpp"
#include "src/app/properties/palette_view.hpp"
#include "src/app/properties/property_edit_state.hpp"

namespace dorvek {

// "{n} шт." and a button "Только"; true when the button was clicked.
bool category_count_row(std::string_view category, std::string_view tip, std::size_t count);

// One shared parameter, by its kind: a check box, an enumeration or phase
// list, or a text field whose text waits in `texts` until it loses focus.
void multi_param_row(const CommonParamRow& row, std::span<const ElementId> selection,
                     std::span<const std::pair<ElementId, std::string>> phases, const Model& model,
                     MultiEditTexts& texts, PropertyEditState& state);

// "Закрепить (n)" and, with any pinned, "Открепить": the action clicked
// (true pins), or none.
std::optional<bool> pin_group_row(std::string_view label, std::string_view tip,
                                  std::size_t selected, std::size_t pinned);

// Keeps typed multi-selection texts only while the selection they were
// typed for is still the selection; a change of selection drops them.
void key_multi_edit_texts(MultiEditTexts& texts, std::span<const ElementId> selection);

}  // namespace dorvek
