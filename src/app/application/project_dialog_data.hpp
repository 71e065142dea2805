#pragma once

// The working copies the project dialogs edit: the view settings (filters,
// view templates, annotation visibility, the filter dialog's own fields) and
// the rest of the project data (sheet formats, schedules, colours, global
// parameters, phases, units, project information). Adoption takes them from
// the model as the model stores them; `store_project_dialog_data` puts them
// back member by member.
//
// The unit labels stay the model's own texts: a label is a key that the
// dialogs translate when they show it, so a project saved in one interface
// language keeps its units when it is opened and saved in another.

#include <optional>
#include <set>
#include <string>

#include "src/app/services/view_ref.hpp"
#include "src/model/project_data/pro_model_data.hpp"

namespace dorvek {

struct Model;

// The visibility dialog's working copy: the view it edits and the
// categories it would hide there, stored into the view at "ОК" or
// "Применить" only.
struct VisibilityDraft {
  ViewRef view;
  std::set<std::string> hidden_categories;
};

struct ProjectDialogData {
  ViewFilterDialogState view_settings = default_view_state();
  // Its filters, templates and annotation visibility are not used: those
  // live in `view_settings`, the one copy the dialogs edit.
  ProModelData project_data = ProModelData::defaults();
  // The document's name before any rename, shown beside the project
  // information.
  std::string original_name;
  // While the visibility dialog is open.
  std::optional<VisibilityDraft> visibility;
};

// The working copies for `model`: its project data unchanged, except that a
// project information without a name takes the document's name.
ProjectDialogData project_dialog_data_from_model(const Model& model);

// Replaces the model's project data by the working copies; nothing merged.
void store_project_dialog_data(const ProjectDialogData& data, Model& model);

}  // namespace dorvek
