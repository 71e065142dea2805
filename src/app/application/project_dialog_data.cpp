#include "src/app/application/project_dialog_data.hpp"

#include "src/app/application/app.hpp"
#include "src/app/application/view_dialogs_host.hpp"
#include "src/model/model.hpp"

namespace dorvek {

void App::store_project_data_in_model() {
  if (!model) return;
  project_dialogs.project_data.view_categories = stored_view_categories(*this);
  store_project_dialog_data(project_dialogs, *model);
}

ProjectDialogData project_dialog_data_from_model(const Model& model) {
  ProjectDialogData data;
  const ProModelData& stored = model.pro_data;
  data.view_settings.filters = stored.filters;
  data.view_settings.templates = stored.custom_templates;
  data.view_settings.annot = stored.annot;
  data.project_data = stored;
  if (data.project_data.project_info.name.empty()) data.project_data.project_info.name = model.name;
  data.original_name = model.original_name;
  return data;
}

void store_project_dialog_data(const ProjectDialogData& data, Model& model) {
  ProModelData stored = data.project_data;
  // The dialog shows the document's name where the project information has
  // none; storing that shown default back would make every save count the
  // project data as changed, so an unedited default stays absent.
  if (model.pro_data.project_info.name.empty() && stored.project_info.name == model.name)
    stored.project_info.name.clear();
  stored.filters = data.view_settings.filters;
  stored.custom_templates = data.view_settings.templates;
  stored.annot = data.view_settings.annot;
  model.pro_data = std::move(stored);
}

}  // namespace dorvek
