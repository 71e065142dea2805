// The native element window as the tool options bar opens it: which native
// element it is for and over which selection. Writing a native door or
// window into the file is not in this build; the window says so instead of
// offering a button that would do nothing.

#include <imgui.h>

#include "src/app/application/app_panels.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {

void native_construction_window_ui(App& app) {
  NativeConstructionWindow& window = app.native_construction;
  if (!window.open) return;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, {0.5f, 0.5f});
  const std::string title =
      std::string(tr("Нативные элементы Revit")) + "###native_construction_window";
  if (ImGui::Begin(title.c_str(), &window.open,
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
    const bool door = window.mode == kNativeDoorMode;
    ImGui::TextUnformatted(std::string(tr(door ? "Нативная дверь" : "Нативное окно")).c_str());
    ImGui::TextUnformatted(tr_format("Выбрано элементов: {0}", window.seed.size()).c_str());
    ImGui::PushTextWrapPos(420);
    ImGui::TextUnformatted(
        std::string(tr("Запись нативных дверей и окон в RVT пока недоступна в этой сборке."))
            .c_str());
    ImGui::PopTextWrapPos();
    if (ImGui::Button(std::string(tr("Закрыть")).c_str())) window.open = false;
  }
  ImGui::End();
}

}  // namespace dorvek
