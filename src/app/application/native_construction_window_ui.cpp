// The native element window as the tool options bar and the File menu open
// it: a door or window learned from revisions of the open project. The body
// gathers the new element's id, its wall and the revision files; the host
// checks the request against the open project in the same frame, has the
// library write the element into a copy of the project and offers that copy
// for saving as a new RVT file. A refusal shows in the error window, the
// open project and its file untouched.

#include <filesystem>

#include <imgui.h>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/file_pick_job.hpp"
#include "src/app/application/open_model.hpp"
#include "src/app/native_elements/native_element_write.hpp"
#include "src/files/safe_write.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"
#include "src/model/save/output_target.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek {
namespace {

constexpr float kWrapWidth = 440;

// A button that opens the open-file dialog for Revit projects; a chosen file
// replaces `slot`, a cancel keeps it. Beside it the chosen file's name, its
// hover text the whole path. `caption` is translated; `id` keeps the
// button's identity across languages.
void revision_picker_row(App& app, std::string_view caption, const char* id,
                         std::string NativeRevisionForm::*slot) {
  NativeConstructionWindow& window = app.native_construction;
  const std::string label = std::string(caption) + "###" + id;
  ImGui::BeginDisabled(static_cast<bool>(window.revision_pick) || !app.file_dialogs);
  if (ImGui::Button(label.c_str())) {
    FileDialogRequest request{{{std::string(tr("Проект Revit")), {"rvt"}}}, std::nullopt};
    window.revision_pick =
        start_file_pick(app.jobs, app.file_dialogs, std::move(request), app.context.request_frame,
                        [&app, slot](std::optional<std::filesystem::path> answer) {
                          if (answer) app.native_construction.revision.*slot = answer->string();
                        });
  }
  ImGui::EndDisabled();
  const std::string& chosen = window.revision.*slot;
  if (chosen.empty()) return;
  ImGui::SameLine();
  ImGui::TextUnformatted(std::filesystem::path(chosen).filename().string().c_str());
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", chosen.c_str());
}

// `caption` is translated.
void id_field(std::string_view caption, const char* id, std::string& value) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(std::string(caption).c_str());
  ImGui::SameLine(170);
  ImGui::SetNextItemWidth(200);
  char buffer[64] = {};
  value.copy(buffer, sizeof(buffer) - 1);
  if (ImGui::InputText(id, buffer, sizeof(buffer))) value = buffer;
}

// Where the two controls a user starts with lie, said at debug level when
// they move, so that a check driving the window finds them.
void note_positions(ImVec2 id_field, ImVec2 save_button) {
  static ImVec2 last_field{-1, -1}, last_button{-1, -1};
  if (id_field.x == last_field.x && id_field.y == last_field.y && save_button.x == last_button.x &&
      save_button.y == last_button.y)
    return;
  last_field = id_field;
  last_button = save_button;
  log_debug(
      "native elements window: new element id field at {:.0f} {:.0f}, save button at {:.0f} {:.0f}",
      id_field.x, id_field.y, save_button.x, save_button.y);
}

// The body; the request its save button posts, if pressed.
std::optional<NativeElementRequest> revision_body(App& app) {
  NativeConstructionWindow& window = app.native_construction;
  NativeRevisionForm& form = window.revision;
  form.kind = window.mode == kNativeDoorMode ? NativeElementKind::Door : NativeElementKind::Window;
  // No witness of this run: the revision view.
  if (!app.opening_witness) form.use_session_witness = false;
  ImGui::PushTextWrapPos(kWrapWidth);
  ImGui::TextUnformatted(
      std::string(tr("Выберите совместимые ревизии одного проекта до и после создания "
                     "элемента. Результат будет записан в отдельную копию текущего "
                     "проекта."))
          .c_str());
  ImGui::PopTextWrapPos();
  const ImVec2 field = ImGui::GetCursorScreenPos();
  id_field(tr("ID нового элемента"), "##native_new_element_id", form.new_element_id_text);
  id_field(tr("ID стены"), "##native_wall_id", form.wall_id_text);
  bool along = form.along_wall;
  if (ImGui::Checkbox(std::string(tr("Указать положение вдоль стены")).c_str(), &along)) {
    form.along_wall = along;
    form.distance_mm = 0;
  }
  if (form.along_wall) {
    const std::string format =
        std::string(tr("От начала оси стены ")) + "%.0f" + std::string(tr(" мм"));
    ImGui::SetNextItemWidth(260);
    ImGui::DragScalar("##native_distance", ImGuiDataType_Double, &form.distance_mm, 10.0f, nullptr,
                      nullptr, format.c_str());
    ImGui::PushTextWrapPos(kWrapWidth);
    ImGui::TextUnformatted(
        std::string(tr("Укажите три образца одного типа проёма на одной стене. Новое "
                       "положение должно быть между крайними образцами."))
            .c_str());
    ImGui::PopTextWrapPos();
  }
  revision_picker_row(app, tr("Ревизия до создания…"), "revision_before",
                      &NativeRevisionForm::revision_before);
  revision_picker_row(app, form.along_wall ? tr("Первый образец…") : tr("Ревизия с элементом…"),
                      "revision_with_element", &NativeRevisionForm::revision_with_element);
  if (form.along_wall) {
    revision_picker_row(app, tr("Второй образец…"), "sample_2", &NativeRevisionForm::sample_2);
    revision_picker_row(app, tr("Третий образец…"), "sample_3", &NativeRevisionForm::sample_3);
  }
  const std::optional<NativeElementRequest> request = native_element_request(form);
  ImGui::BeginDisabled(!request);
  const ImVec2 button = ImGui::GetCursorScreenPos();
  const bool pressed = ImGui::Button(std::string(tr("Сохранить новую копию RVT…")).c_str());
  ImGui::EndDisabled();
  const ImVec2 size = ImGui::GetItemRectSize();
  note_positions({field.x + 270, field.y + 10}, {button.x + size.x / 2, button.y + size.y / 2});
  if (pressed && request) return request;
  return std::nullopt;
}

}  // namespace

void run_native_revision_request(App& app, const NativeElementRequest& request) {
  const auto refuse = [&app](std::string refusal) {
    log_info("native element request refused: {}", refusal);
    app.dialogs.error_notice =
        ErrorNotice{std::string(tr("Не удалось создать нативный элемент")), std::move(refusal)};
  };
  NativeProjectFacts project;
  if (app.model) {
    project.open = true;
    project.rvt_version = app.model->rvt_version;
    project.document_kind = app.model->document_kind;
    project.witness_opening_present =
        app.opening_witness && app.model->elements.contains(app.opening_witness->opening_id);
  }
  const auto checked = check_native_revision_request(
      project, request, app.native_construction.revision, app.opening_witness);
  if (!checked) return refuse(checked.error());
  // The project with the session's edits, as a save would write it: the
  // element goes into a copy of that, and the open project stays as it is.
  auto saved = save_native(*app.model);
  if (!saved) return refuse(std::move(saved.error()));
  if (std::optional<std::string> lost = app.report_unwritable_edits(saved->unwritable))
    return refuse(std::move(*lost));
  auto bytes = saved->bytes.copy();
  if (!bytes) return refuse(bytes.error().display());
  auto made = write_native_element_copy(std::move(*bytes), *checked, request,
                                        app.native_construction.revision, app.opening_witness);
  if (!made) return refuse(std::move(made.error()));

  if (!app.file_dialogs) return;
  FileDialogRequest target;
  target.filters.push_back({"Revit", {"rvt"}});
  target.suggested_name =
      tr_format("{0}_элементы_{1}", model_name(*app.model), made->element_id) + ".rvt";
  const std::optional<std::filesystem::path> path = app.file_dialogs->save_file(target);
  // A cancelled copy keeps the witness the session had.
  if (!path) return;
  if (std::optional<std::string> refusal = separate_output_refusal(
          *app.model, *path, tr("Выберите отдельный файл для нового элемента.")))
    return refuse(std::move(*refusal));
  if (auto written = write_file_atomic_new(*path, made->bytes); !written)
    return refuse(std::move(written.error()));
  if (made->learned) app.opening_witness = std::move(made->learned);
  app.status = tr_format("Нативных элементов записано: {0} · {1}", 1, path->string());
  app.native_construction.open = false;
}

void native_construction_window_ui(App& app) {
  NativeConstructionWindow& window = app.native_construction;
  if (!window.open) return;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, {0.5f, 0.5f});
  const std::string title =
      std::string(tr("Нативные элементы Revit")) + "###native_construction_window";
  std::optional<NativeElementRequest> request;
  if (ImGui::Begin(title.c_str(), &window.open,
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
    const bool door = window.mode == kNativeDoorMode;
    ImGui::TextUnformatted(std::string(tr(door ? "Нативная дверь" : "Нативное окно")).c_str());
    ImGui::TextUnformatted(tr_format("Выбрано элементов: {0}", window.seed.size()).c_str());
    request = revision_body(app);
    ImGui::SameLine();
    if (ImGui::Button(std::string(tr("Закрыть")).c_str())) window.open = false;
  }
  ImGui::End();
  if (request) run_native_revision_request(app, *request);
}

}  // namespace dorvek
