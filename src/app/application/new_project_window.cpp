// "Открыть или создать проект Revit": opening an existing project, or a new
// one named by the user. Revit 2023 and 2026 projects come from the empty
// projects the program carries; any year can come from a template .rvt the
// user picks. Either way the new project's file carries the typed name in its
// project information, and the template's own file stays untouched: the new
// project has no path, and the first save asks for one.

#include <fmt/format.h>
#include <imgui.h>

#include "quelmar/base/file_bytes.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/commands/new_project_actions.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/log/log.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

constexpr std::uint32_t kFirstYear = 2019, kLastYear = 2026;

FileDialogRequest template_request() {
  return {{{std::string(tr("Шаблон Revit")), {"rvt", "rte"}}}, std::nullopt};
}

}  // namespace

std::optional<std::string> App::create_blank_project(std::string_view name, std::uint32_t year,
                                                     bool replace_unsaved) {
  auto made = Model::new_project(name, year);
  if (!made) return made.error();
  LoadedModelPtr loaded(new LoadedModel{std::move(made->first), made->second, {}, {}});
  finish_loaded_model(*loaded);
  if (replace_unsaved)
    adopt_loaded_model(std::move(loaded));
  else
    collect_model_load("", ModelLoadMessage{std::move(loaded), {}});
  if (model && !model->path && model->name == name)
    status = tr_format("Создан проект «{0}», Revit {1}.", std::string(name), year);
  log_info("new project {} from the built-in Revit {} template", name, year);
  return std::nullopt;
}

void App::new_project_from_template(std::string name, std::optional<std::uint32_t> year) {
  if (document.template_file_pick) return;
  if (!file_dialogs) {
    status = std::string(tr("Перетащите файл .rvt в окно или укажите его при запуске."));
    return;
  }
  dialogs.pending_new_project = PendingNewProject{std::move(name), year, {}};
  document.template_file_pick =
      start_file_pick(jobs, file_dialogs, template_request(), context.request_frame,
                      [this](std::optional<std::filesystem::path> answer) {
                        // The template's path once picked: it is read as any model is.
                        if (!answer || !dialogs.pending_new_project) {
                          dialogs.pending_new_project.reset();
                          return;
                        }
                        dialogs.pending_new_project->template_path = *answer;
                        start_model_load(std::move(*answer));
                      });
}

// Run when a model was adopted: the template the new-project window chose
// becomes the new, unnamed project (or is refused for its year, and the
// model stays open as the template it is).
void finish_new_project(App& app) {
  if (!app.dialogs.pending_new_project || !app.model) return;
  PendingNewProject pending = std::move(*app.dialogs.pending_new_project);
  app.dialogs.pending_new_project.reset();
  Model& model = *app.model;
  if (!model.path || *model.path != pending.template_path) return;
  const std::uint32_t version = model.rvt_version.value_or(0);
  if (pending.year && version != *pending.year) {
    app.dialogs.report_window = ReportWindow{
        std::string(tr("Не удалось создать проект")),
        tr_format("Шаблон «{0}» сделан в Revit {1}, а выбран Revit {2}: он открыт как есть.",
                  pending.template_path.filename().string(), version, *pending.year)};
    return;
  }
  // The new project's file names the project too, as Revit's own new
  // project does: the template read as it is would keep the template's name.
  // The template was opened on demand: its bytes are read whole here (a file
  // changed on disk since it was opened gives none, and the error says so).
  auto template_bytes = quelmar::take_whole(model.source);
  if (!template_bytes) {
    app.dialogs.report_window =
        ReportWindow{std::string(tr("Не удалось создать проект")),
                     tr_format("Шаблон «{0}»: {1}", pending.template_path.filename().string(),
                               template_bytes.error().display())};
    return;
  }
  auto made = Model::create_from_template(std::move(*template_bytes), pending.name);
  if (!made) {
    app.dialogs.report_window = ReportWindow{
        std::string(tr("Не удалось создать проект")),
        tr_format("Шаблон «{0}»: {1}", pending.template_path.filename().string(), made.error())};
    return;
  }
  LoadedModelPtr loaded(new LoadedModel{std::move(made->first), made->second, {}, {}});
  finish_loaded_model(*loaded);
  app.adopt_loaded_model(std::move(loaded));
  app.status = tr_format("Создан проект «{0}» из шаблона «{1}», Revit {2}.", pending.name,
                         pending.template_path.filename().string(), version);
  log_info("new project {} from template {}", pending.name, pending.template_path.string());
}

void new_project_window_ui(App& app) {
  if (!app.dialogs.new_project_dialog_open) return;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos({viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + 120},
                          ImGuiCond_Appearing, {0.5f, 0});
  ImGui::SetNextWindowSize({440, 0}, ImGuiCond_Appearing);
  bool open = true;
  const std::string title = std::string(tr("Открыть или создать проект Revit")) + "###new_project";
  if (!ImGui::Begin(title.c_str(), &open,
                    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                        ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::End();
    app.dialogs.new_project_dialog_open = open;
    return;
  }
  NewProjectForm& form = app.dialogs.new_project_form;
  ImGui::TextUnformatted(std::string(tr("Открыть существующий проект")).c_str());
  bool open_existing = false;
  if (ImGui::Button(std::string(tr("Открыть проект Revit (.rvt / .rfa)…")).c_str(), {-1, 0}))
    open_existing = true;
  ImGui::Separator();
  ImGui::TextUnformatted(std::string(tr("Создать новый проект Revit")).c_str());
  char name[256] = {};
  form.name.copy(name, sizeof name - 1);
  ImGui::SetNextItemWidth(-1);
  if (ImGui::InputTextWithHint("##new_project_name", std::string(tr("Название проекта")).c_str(),
                               name, sizeof name))
    form.name = name;
  ImGui::TextUnformatted(tr_format("Год версии ({0}–{1}):", kFirstYear, kLastYear).c_str());
  const std::string current = tr_format("Revit {0} · из вашего шаблона .rvt", form.year);
  ImGui::SetNextItemWidth(-1);
  if (ImGui::BeginCombo("##new_project_revit_year", current.c_str())) {
    for (std::uint32_t year = kLastYear; year >= kFirstYear; --year) {
      const std::string entry = tr_format("Revit {0} · из вашего шаблона .rvt", year);
      if (ImGui::Selectable(entry.c_str(), year == form.year)) form.year = year;
    }
    ImGui::EndCombo();
  }
  ImGui::TextUnformatted(std::string(tr("Быстрый выбор:")).c_str());
  for (const std::uint32_t year : {2026u, 2023u}) {
    ImGui::SameLine();
    // A product name and a number: nothing to translate.
    if (ImGui::SmallButton(fmt::format("Revit {}", year).c_str())) form.year = year;
  }
  if (app.model && app.model->has_unsaved_changes())
    ImGui::TextColored({0.72f, 0.33f, 0.05f, 1}, "%s",
                       std::string(tr("В открытой модели есть несохранённые изменения: "
                                      "перед заменой окно спросит, сохранить ли их."))
                           .c_str());
  const bool built_in = commands::has_built_in_template(form.year);
  if (!built_in)
    ImGui::TextWrapped("%s", std::string(tr("Встроенных пустых шаблонов в этой сборке нет: проект "
                                            "создаётся из вашего шаблона .rvt выбранного года."))
                                 .c_str());
  commands::NewProjectRequests requests;
  commands::show_new_project_actions(commands::new_project_name_usable(form.name), built_in,
                                     form.year, requests);
  ImGui::End();
  app.dialogs.new_project_dialog_open = open;

  const std::string trimmed(trim_unicode_whitespace(form.name));
  if (open_existing) {
    app.dialogs.new_project_dialog_open = false;
    app.execute_command(commands::Command::of(commands::CommandId::OpenModel));
  } else if (requests.create_blank) {
    // The window has done its job once the project is made; a refusal keeps
    // it open so the name or the year can be changed and tried again.
    if (std::optional<std::string> refused = app.create_blank_project(trimmed, form.year))
      app.dialogs.report_window =
          ReportWindow{std::string(tr("Не удалось создать проект")), *refused};
    else
      app.dialogs.new_project_dialog_open = false;
  } else if (requests.own_template_for_year || requests.any_template) {
    app.dialogs.new_project_dialog_open = false;
    app.new_project_from_template(
        trimmed, requests.own_template_for_year ? std::optional(form.year) : std::nullopt);
  }
}

}  // namespace dorvek
