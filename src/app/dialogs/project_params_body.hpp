#pragma once

// The body of the project parameters dialog: a tool row (search, the
// creation form's switch, the standard set's load, the way to the project
// information), the creation form, the counts and the grid of definitions
// with their group, data type, scope and bound categories. The body edits
// the form in place and fills its result slots; the host carries them out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quelmar/grep_mesh/element_info.hpp"
#include "src/app/dialogs/project_dialogs_state.hpp"

namespace dorvek {

// A parameter group the creation form offers: Revit's group id and its
// label (Russian source text).
struct ParamGroupChoice {
  std::int64_t group_id;
  std::string_view label;
};
std::span<const ParamGroupChoice> param_group_choices();
// The label the form's group list shows closed: the group's, or "Данные"
// for an id the list does not offer. Translated.
std::string_view param_group_choice_label(std::int64_t group_id);

// A data type the creation form offers, by row: its label (Russian source
// text) and the spec id a definition of it stores.
struct ParamSpecChoice {
  std::string_view label;
  std::string_view spec_type_id;
};
std::span<const ParamSpecChoice> param_spec_choices();
// The spec of row `index`; the text spec for a row past the list.
std::string_view param_spec_of_choice(std::size_t index);

using ParamDefinitionList = std::vector<std::pair<std::int64_t, quelmar::ParamDefMeta>>;

// One definition as the grid shows it, all texts translated where they are
// the editor's own.
struct ProjectParamGridRow {
  std::int64_t id = 0;
  std::string caption;
  std::string tooltip;     // the description, a line break and the type id
  std::string group;       // the group label of the definition's group id
  std::string data_type;   // the value kind's label
  std::string scope;       // "Семейство", "Тип" or "Экземпляр"
  std::string categories;  // the bound categories, "—" for none
  friend bool operator==(const ProjectParamGridRow&, const ProjectParamGridRow&) = default;
};

// The grid's rows for `definitions` and `bindings` in list order: with
// `only_bound`, definitions bound to nothing are left out; a `filter` that
// is not blank keeps the rows whose caption, group, categories or type id
// hold it, all compared lower-cased.
std::vector<ProjectParamGridRow> project_param_grid_rows(
    const ParamDefinitionList& definitions, std::span<const quelmar::ParamBindingMeta> bindings,
    bool only_bound, std::string_view filter);

// Whether "Добавить в проект" may be pressed: a name that is not blank and
// at least one category.
bool project_param_form_complete(const ProjectParamsForm& form);

struct ProjectParamsDialogResult {
  bool load_standard = false;
  bool create = false;
  bool project_info = false;
  bool close = false;
};

void project_params_dialog_body(ProjectParamsForm& form, const ParamDefinitionList& definitions,
                                std::span<const quelmar::ParamBindingMeta> bindings,
                                ProjectParamsDialogResult& result);

}  // namespace dorvek
