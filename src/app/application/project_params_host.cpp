/*
 * Runs the project parameters dialog and applies what its body asked for. Each call of
 * `project_params_window` reads definitions and bindings from the model, lets the body fill a
 * result, and acts on that result only after the window has ended. Loading the standard and
 * creating a parameter both go through `change_model`, so they may run later than the click that
 * asked for them. What is typed stays in the form kept in the app's dialog state, and one flag
 * there says whether the dialog is open.
 */
#include "src/app/application/project_params_host.hpp"

#include <string>
#include <vector>

#include <imgui.h>

#include "src/app/application/app.hpp"
#include "src/app/application/project_dialogs_host.hpp"
#include "src/app/dialogs/dialog_names.hpp"
#include "src/app/dialogs/project_params_body.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/model.hpp"
#include "src/model/model_params.hpp"
#include "src/model/project_param_standard.hpp"

namespace dorvek {
namespace {

// A change of the model's parameters waits for a save under way, which
// writes the model as it was.
template <typename Change>
void change_model(App& app, Change change) {
  // True means the change was held, so running it here too would apply it twice. A held change
  // outlives its caller: it must capture values, not references to the caller's locals.
  if (!app.hold_while_saving(change)) change();
}

}  // namespace

// Closing comes before the model check, so an open dialog can be closed even with no model.
void toggle_project_params(App& app) {
  bool& open = app.dialogs.project.flags.project_params;
  if (open) {
    open = false;
    return;
  }
  if (!app.model) {
    app.status = std::string(tr("Нет открытой модели."));
    return;
  }
  open = true;
}

void load_standard_params(App& app) {
  if (!app.model) return;
  change_model(app, [&app] {
    // Checked again because the model may be gone by the time a held change runs.
    if (!app.model) return;
    const std::size_t added = load_adsk_standard(*app.model);
    app.status = added > 0 ? tr_format(
                                 "Загружен стандарт ADSK (RU): добавлено {0} параметров — "
                                 "теперь видны в палитре «Свойства».",
                                 added)
                           : std::string(tr("Все стандартные параметры ADSK (RU) уже "
                                            "присутствуют в проекте."));
  });
}

void create_project_param(App& app) {
  ProjectParamsForm& form = app.dialogs.project.params_form;
  if (!app.model || !project_param_form_complete(form)) return;
  std::vector<std::string> captions;
  for (const auto& [id, def] : parameter_definitions(*app.model)) captions.push_back(def.caption);
  // A refusal returns before the form is cleared, so the typed text stays to be corrected.
  if (const NameProblem problem = dialog_name_problem(form.new_name, captions);
      problem != NameProblem::None) {
    app.status = dialog_name_refusal(problem, tr("Параметр проекта"));
    return;
  }
  // Copies, because the form's name and hint are cleared below, perhaps before a held change runs.
  // "  Отделка " becomes "Отделка".
  const std::string name(trim_unicode_whitespace(form.new_name));
  const std::string hint(trim_unicode_whitespace(form.new_hint));
  // A set keeps its ids ascending.
  const std::vector<std::int64_t> categories(form.new_categories.begin(),
                                             form.new_categories.end());
  const std::string spec(param_spec_of_choice(form.new_spec_index));
  const std::int64_t group = form.new_group_id;
  const bool instance = form.new_is_instance;
  change_model(app, [&app, name, hint, categories, spec, group, instance] {
    if (!app.model) return;
    add_project_parameter(*app.model, name, group, spec, categories, instance, hint);
    app.status =
        tr_format("Параметр проекта «{0}» создан и привязан к выбранным категориям.", name);
  });
  // Group, type, categories and the instance choice stay for the next parameter.
  form.new_name.clear();
  form.new_hint.clear();
}

void open_project_info_from_params(App& app) {
  // The parameters dialog closes even when the request is then refused in the status line.
  app.dialogs.project.flags.project_params = false;
  if (!app.model || !app.model->project_info) {
    app.status = std::string(tr("В документе не найден элемент сведений о проекте Revit."));
    return;
  }
  app.dialogs.project.flags.project_info = true;
}

void project_params_window(App& app) {
  // The properties panel's button asks for the dialog through its own state.
  if (app.properties.project_parameters_open) {
    // Taken back at once; left set, it would reopen the dialog on the next call after a close.
    app.properties.project_parameters_open = false;
    // The toggle would close a dialog that is already open.
    if (!app.dialogs.project.flags.project_params) toggle_project_params(app);
  }
  DialogFlags& flags = app.dialogs.project.flags;
  if (!flags.project_params) return;
  if (!app.model) {
    flags.project_params = false;
    return;
  }
  const ParamDefinitionList definitions = parameter_definitions(*app.model);
  const std::vector<quelmar::ParamBindingMeta> bindings = param_bindings(*app.model);
  ProjectParamsDialogResult result;
  if (begin_project_dialog(tr("Параметры проекта и общие параметры (ADSK / Shared)"), 840, 540,
                           true, result.close))
    project_params_dialog_body(app.dialogs.project.params_form, definitions, bindings, result);
  ImGui::End();
  if (result.load_standard) load_standard_params(app);
  if (result.create) create_project_param(app);
  if (result.project_info) {
    open_project_info_from_params(app);
    return;
  }
  if (result.close) flags.project_params = false;
}

}  // namespace dorvek
