#include <imgui.h>

#include "src/app/application/app_panels.hpp"
#include "src/app/application/close_document.hpp"
#include "src/app/application/open_model.hpp"
#include "src/i18n/tr.hpp"
#include "src/ui/item_labels.hpp"

namespace dorvek {
namespace {

void error_notice_ui(App& app) {
  if (!app.dialogs.error_notice) return;
  const std::string id = app.dialogs.error_notice->title + "###error_notice";
  ImGui::OpenPopup(id.c_str());
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, {0.5f, 0.5f});
  ImGui::SetNextWindowSizeConstraints({360, 0}, {640, 480});
  if (ImGui::BeginPopupModal(
          id.c_str(), nullptr,
          ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
    ImGui::PushTextWrapPos(600);
    ImGui::TextUnformatted(app.dialogs.error_notice->detail.c_str());
    ImGui::PopTextWrapPos();
    ImGui::Dummy({0, 8});
    if (ImGui::Button(std::string(tr("ОК")).c_str(), {96, 0}) ||
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
      app.dialogs.error_notice.reset();
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
}

// A finished load while the open model has unsaved changes: the user says
// whether to open it and lose them, or keep working on the open one. Saving
// first needs the native save, which the window does not offer yet.
void unsaved_changes_ui(App& app) {
  if (!app.dialogs.unsaved_changes_prompt || !app.parked_model) return;
  const std::string id = std::string(tr("Сохранить изменения перед открытием?")) + "###unsaved";
  ImGui::OpenPopup(id.c_str());
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, {0.5f, 0.5f});
  if (ImGui::BeginPopupModal(
          id.c_str(), nullptr,
          ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
    ImGui::TextUnformatted(
        tr_format("В «{0}» есть несохранённые изменения.",
                  app.model ? std::string(model_name(*app.model)) : std::string())
            .c_str());
    ImGui::Dummy({0, 8});
    if (ImGui::Button(std::string(tr("Открыть без сохранения")).c_str())) {
      ParkedModel parked = std::move(*app.parked_model);
      app.parked_model.reset();
      app.dialogs.unsaved_changes_prompt = false;
      app.adopt_loaded_model(std::move(parked.loaded));
      ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button(std::string(tr("Отмена")).c_str())) {
      app.parked_model.reset();
      app.dialogs.unsaved_changes_prompt = false;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
}

// "Закрыть" over unsaved changes: the user says whether to close and lose
// them, or keep working. Saving first is the File menu's own entry.
void close_unsaved_ui(App& app) {
  if (!app.dialogs.close_unsaved_prompt) return;
  if (!app.model) {
    app.dialogs.close_unsaved_prompt = false;
    return;
  }
  const std::string id = std::string(tr("Закрыть без сохранения?")) + "###close_unsaved";
  ImGui::OpenPopup(id.c_str());
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, {0.5f, 0.5f});
  if (ImGui::BeginPopupModal(
          id.c_str(), nullptr,
          ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
    ImGui::TextUnformatted(
        tr_format("В «{0}» есть несохранённые изменения.", model_name(*app.model)).c_str());
    ImGui::Dummy({0, 8});
    const bool close = ImGui::Button(std::string(tr("Закрыть без сохранения")).c_str());
    describe_item(tr("Закрыть без сохранения"));
    ImGui::SameLine();
    const bool cancel = ImGui::Button(std::string(tr("Отмена")).c_str()) ||
                        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
    describe_item(tr("Отмена"));
    if (close || cancel) {
      app.dialogs.close_unsaved_prompt = false;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    if (close) close_open_document(app);
  }
}

// A report a command leaves (the model summary, the selected ids, why a
// model opened only in part): a window of its own over the view, which the
// user reads and closes; it leaves the view usable meanwhile.
void report_window_ui(App& app) {
  if (!app.dialogs.report_window) return;
  const ReportWindow& report = *app.dialogs.report_window;
  const std::string id = report.title + "###report_window";
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, {0.5f, 0.5f});
  ImGui::SetNextWindowSizeConstraints({320, 0}, {640, 560});
  bool open = true;
  if (ImGui::Begin(id.c_str(), &open,
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_NoCollapse)) {
    ImGui::PushTextWrapPos(600);
    ImGui::TextUnformatted(report.text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::Dummy({0, 8});
    if (ImGui::Button(std::string(tr("ОК")).c_str(), {96, 0})) open = false;
  }
  ImGui::End();
  if (!open) app.dialogs.report_window.reset();
}

}  // namespace

void notices_ui(App& app) {
  report_window_ui(app);
  close_unsaved_ui(app);
  unsaved_changes_ui(app);
  error_notice_ui(app);
}

}  // namespace dorvek
