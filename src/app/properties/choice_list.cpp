/*
 * Builds drop-down lists as label/value data and draws a single entry through ImGui; the header's
 * choice_list_ui joins the two by drawing each entry and writing the clicked value.
 */
#include "src/app/properties/choice_list.hpp"

#include <imgui.h>

#include "src/i18n/tr.hpp"
#include "src/ui/drawable_text.hpp"

namespace dorvek {

bool choice_entry(std::string_view label, bool marked) {
  // ImGui derives the entry's id from its label, so labels within one list have to differ.
  return ImGui::Selectable(drawable_text(label).c_str(), marked);
}

std::vector<Choice<std::uint64_t>> cloud_budget_choices() {
  return {
      {std::string(tr("250k (лёгкий браузер)")), 250'000},
      {std::string(tr("450k (стандарт)")), 450'000},
      {std::string(tr("750k (плотный)")), 750'000},
      {std::string(tr("1.2M (высокий)")), 1'200'000},
      {std::string(tr("2.0M (ультра)")), 2'000'000},
  };
}

std::vector<Choice<std::optional<std::string>>> category_filter_choices(
    std::size_t selected, const CategoryMap& categories) {
  std::vector<Choice<std::optional<std::string>>> entries;
  // One place more than there are categories, for the unfiltered entry that goes first.
  entries.reserve(categories.size() + 1);
  entries.push_back({tr_format("Общие ({0})", selected), std::nullopt});
  // The value stays the Russian key the filter compares; the label is shown.
  for (const auto& [category, ids] : categories)
    entries.push_back(
        {std::string(tr_text(category.c_str())) + " (" + std::to_string(ids.size()) + ")",
         category});
  return entries;
}

}  // namespace dorvek
