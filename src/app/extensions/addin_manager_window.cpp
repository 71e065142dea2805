// The window "Менеджер плагинов Revit (.addin / .bundle) — DORVEK Host": the
// manager's buttons, whether the add-in host program is there and which
// Revit releases are installed, the running host job or the latest outcome,
// a card per add-in found (its kind, source, class and assembly, the ribbon
// buttons a probe found, and its run or probe button), and the log. The
// window keeps nothing of its own: it reads the add-in state of the editor
// every frame and hands its requests to `apply_addin_manager_action`
// once it is drawn.

#include <algorithm>

#include <imgui.h>

#include "src/app/extensions/extensions.hpp"
#include "src/i18n/tr.hpp"
#include "src/plugins/addin_host.hpp"
#include "src/plugins/plugin_paths.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek {

namespace {

using shell_colour::rgb;

constexpr ImU32 kSuccess = rgb(22, 128, 61);
constexpr ImU32 kFailure = rgb(190, 40, 40);
constexpr ImU32 kHostFound = rgb(20, 128, 60);
constexpr ImU32 kHostMissing = rgb(185, 85, 20);
constexpr ImU32 kWeak = rgb(89, 105, 117);
constexpr float kListMaxHeight = 330;
constexpr float kLogMaxHeight = 110;

void coloured_text(ImU32 colour, const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextWrapped("%s", text.c_str());
  ImGui::PopStyleColor();
}

void weak_same_line(const std::string& text) {
  ImGui::SameLine();
  ImGui::PushStyleColor(ImGuiCol_Text, kWeak);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
}

bool tool_button(const char* source, const char* hover) {
  const bool clicked = ImGui::Button(tr_text(source));
  if (hover && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr_text(hover));
  return clicked;
}

void toolbar(AddinManagerAction& action) {
  action.refresh = tool_button("Обновить список", nullptr);
  ImGui::SameLine();
  action.prepare_folders =
      tool_button("Подготовить папки Autodesk (2019–2027)",
                  "Безопасно создаёт папки %APPDATA%\\Autodesk\\Revit\\Addins\\2019..2027 и "
                  "ApplicationPlugins + HKCU для отсутствующих версий (установленный Revit не "
                  "трогается).");
  ImGui::SameLine();
  action.import_manifest = tool_button(
      "Импорт .addin…", "Скопировать .addin и его DLL в %LOCALAPPDATA%\\dorvek\\Addins");
  ImGui::SameLine();
  action.write_hook_scripts =
      tool_button("Экспорт HKLM-хука (ModPlus / pyRevit)",
                  "Создаёт обратимые PowerShell-скрипты register_virtual_revit.ps1 и "
                  "unregister_virtual_revit.ps1 (с тегом DorvekVirtual=1 и защитой реального "
                  "Revit).");
}

void host_line() {
  const bool host = find_plugin_host().has_value();
  const std::vector<std::uint32_t> years = installed_revit_years();
  std::string installed;
  for (const std::uint32_t year : years) {
    if (!installed.empty()) installed += ", ";
    installed += std::to_string(year);
  }
  if (installed.empty()) installed = tr("нет (виртуальный режим)");
  coloured_text(host ? kHostFound : kHostMissing,
                tr_format("Хост dorvek-plugin-host: {0} · Живое слежение за папками Autodesk: "
                          "активно · Установленный Revit (не трогается): {1}",
                          tr(host ? "готов" : "не найден"), installed));
}

void addin_card(const RevitAddin& addin, bool job_running, AddinManagerAction& action) {
  ImGui::TextUnformatted(addin.name.c_str());
  weak_same_line("[" + std::string(tr(addin.is_application ? "Приложение" : "Команда")) + " · " +
                 addin.source + "]");
  if (!addin.vendor_id.empty()) weak_same_line(addin.vendor_id);
  // The action stands at the right end of the header row.
  const std::string caption(
      tr(addin.is_application ? "Загрузить кнопки (OnStartup)" : "Запустить команду"));
  const float width = ImGui::CalcTextSize(caption.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
  ImGui::SameLine(std::max(ImGui::GetContentRegionMax().x - width, ImGui::GetCursorPosX()));
  ImGui::BeginDisabled(job_running || !addin.assembly_exists);
  if (ImGui::Button(caption.c_str())) {
    if (addin.is_application)
      action.probe = addin;
    else
      action.run = commands::AddinRunRequest{addin.text.empty() ? addin.name : addin.text,
                                             addin.assembly, addin.full_class_name};
  }
  ImGui::EndDisabled();
  if (!addin.description.empty()) ImGui::TextWrapped("%s", addin.description.c_str());
  coloured_text(kWeak, tr_format("Класс: {0} · DLL: {1} {2}", addin.full_class_name,
                                 path_display(addin.assembly),
                                 addin.assembly_exists ? std::string() : tr("(файл не найден!)")));
  if (addin.ribbon_buttons.empty()) return;
  ImGui::TextUnformatted(tr_text("Кнопки ленты:"));
  for (std::size_t i = 0; i < addin.ribbon_buttons.size(); ++i) {
    const AddinRibbonButton& button = addin.ribbon_buttons[i];
    ImGui::SameLine();
    ImGui::PushID(static_cast<int>(i));
    const std::string text = "\u25B6 " + button.text + " [" + button.panel + "]";
    // A probed button runs its command even while a job runs: the new one
    // supersedes it, as on the ribbon.
    if (ImGui::Button(text.c_str()))
      action.run = commands::AddinRunRequest{button.text, button.assembly, button.class_name};
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", button.class_name.c_str());
    ImGui::PopID();
  }
}

void addin_list(const ExtensionsState& ext, AddinManagerAction& action) {
  if (ext.revit_addins.empty()) {
    ImGui::TextWrapped("%s", tr_text("Плагины .addin / .bundle не найдены. Нажмите «Подготовить "
                                     "папки Autodesk», установите плагин или выберите «Импорт "
                                     ".addin…»."));
    return;
  }
  const bool job_running = ext.addin_host_events.active();
  for (std::size_t i = 0; i < ext.revit_addins.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    ImGui::BeginGroup();
    addin_card(ext.revit_addins[i], job_running, action);
    ImGui::EndGroup();
    ImGui::Separator();
    ImGui::PopID();
  }
}

}  // namespace

void addin_manager_window_ui(ExtensionsState& ext, AppServices& services) {
  // The import's open dialog answers in the window's job poll, also after
  // the window was closed.
  if (!ext.addin_manager_open) return;
  ImGui::SetNextWindowSize({860, 580}, ImGuiCond_FirstUseEver);
  bool open = true;
  const std::string title = std::string(tr("Менеджер плагинов Revit (.addin / .bundle) — DORVEK "
                                           "Host")) +
                            "###revit-addin-manager";
  AddinManagerAction action;
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
    toolbar(action);
    host_line();
    if (ext.addin_busy_text) {
      ImGui::TextUnformatted(ext.addin_busy_text->c_str());
    } else if (ext.addin_status) {
      coloured_text(ext.addin_status->ok ? kSuccess : kFailure, ext.addin_status->text);
    }
    ImGui::Separator();
    const float list_height =
        std::min(kListMaxHeight, std::max(60.0f, ImGui::GetContentRegionAvail().y - kLogMaxHeight -
                                                     3 * ImGui::GetFrameHeightWithSpacing()));
    ImGui::BeginChild("plugins_list_scroll", {0, list_height});
    addin_list(ext, action);
    ImGui::EndChild();
    ImGui::Separator();
    ImGui::TextUnformatted(tr_text("Журнал выполнения плагинов:"));
    ImGui::BeginChild("plugins_log_scroll", {0, kLogMaxHeight});
    ImGui::PushStyleColor(ImGuiCol_Text, kWeak);
    // A host's refusal is long: a line is wrapped rather than cut off.
    for (const std::string& line : ext.addin_log) ImGui::TextWrapped("%s", line.c_str());
    ImGui::PopStyleColor();
    ImGui::EndChild();
  }
  ImGui::End();
  ext.addin_manager_open = open;
  apply_addin_manager_action(ext, services, std::move(action));
}

}  // namespace dorvek
