// The window "Плагины": the installed plug-in packages with a button per
// command, the running command, and the whole text of the last result (the
// status line shows only its first line). Commands run one at a time, as
// from the ribbon.

#include <filesystem>
#include <system_error>

#include <imgui.h>

#include "src/app/commands/extra_ribbon_panels.hpp"
#include "src/app/extensions/extensions.hpp"
#include "src/i18n/tr.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek {

namespace {

using shell_colour::rgb;

// Text colours for this window: a successful result, a failure or a plug-in error, and secondary
// hints.
constexpr ImU32 kSuccess = rgb(22, 138, 78);
constexpr ImU32 kFailure = rgb(190, 40, 40);
constexpr ImU32 kMuted = rgb(89, 105, 117);

}  // namespace

// Draws one frame and carries out the clicks. The toolbar buttons act at once, while a click on a
// plug-in's command is only noted in chosen and started after the window has been closed off.
void plugins_window_ui(ExtensionsState& ext, AppServices& services) {
  if (!ext.plugins_window_open) return;
  ImGui::SetNextWindowSize({690, 420}, ImGuiCond_FirstUseEver);
  bool open = true;
  // ImGui takes the window's identity from the part after "###", so its position and size survive
  // a change of the translated title.
  const std::string title = std::string(tr("Плагины")) + "###native-plugins-window";
  std::optional<commands::PluginCommandChoice> chosen;
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
    // Installing and creating wait for both a running job and an open file dialog. The command
    // buttons further down are greyed by the running job alone.
    const bool idle = !ext.plugin_job.active();
    const bool picking = ext.plugin_package_pick.active() || ext.plugin_project_pick.active();
    ImGui::BeginDisabled(!idle || picking);
    if (ImGui::Button(tr_text("Установить плагин…"))) pick_plugin_package(ext, services);
    ImGui::SameLine();
    if (ImGui::Button(tr_text("Создать плагин на Rust…")))
      create_starter_plugin_project(ext, services);
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button(tr_text("Обновить список"))) reload_plugin_commands(ext, services.data_dir());
    ImGui::SameLine();
    if (ImGui::Button(tr_text("Папка плагинов"))) open_plugins_folder(ext, services);
    ImGui::PushStyleColor(ImGuiCol_Text, kMuted);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("dorvek.exe --plugin-sdk");
    ImGui::PopStyleColor();
    ImGui::SameLine();
    if (ImGui::Button(tr_text("Скопировать команду SDK"))) {
      std::error_code error;
      // The link names the running executable. Where it cannot be read, the copied command falls
      // back to plain dorvek.exe.
      const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
      ImGui::SetClipboardText(
          plugin_sdk_copy_command(error ? std::nullopt : std::optional(self)).c_str());
    }
    ImGui::SameLine();
    if (ImGui::Button(tr_text("Надстройки Revit…"))) open_addin_manager(ext);
    ImGui::PushStyleColor(ImGuiCol_Text, kMuted);
    ImGui::TextUnformatted((services.data_dir() / "Plugins").string().c_str());
    ImGui::PopStyleColor();
    ImGui::Separator();
    ImGui::BeginChild("native-plugins-list");
    if (ext.plugin_job) ImGui::TextUnformatted(ext.plugin_job.name().c_str());
    if (ext.last_plugin_result) {
      const bool ok = ext.last_plugin_result->has_value();
      ImGui::PushStyleColor(ImGuiCol_Text, ok ? kSuccess : kFailure);
      // The text goes through "%s" because a percent sign in a plug-in's message would otherwise
      // be read as a format directive.
      ImGui::TextWrapped("%s",
                         (ok ? **ext.last_plugin_result : ext.last_plugin_result->error()).c_str());
      ImGui::PopStyleColor();
    }
    if (ext.installed_plugins.empty())
      ImGui::TextUnformatted(std::string(tr("Установленных плагинов пока нет.")).c_str());
    for (const std::string& error : ext.plugin_errors) {
      ImGui::PushStyleColor(ImGuiCol_Text, kFailure);
      ImGui::TextWrapped("%s", error.c_str());
      ImGui::PopStyleColor();
    }
    for (std::size_t i = 0; i < ext.installed_plugins.size(); ++i) {
      const PluginManifest& plugin = ext.installed_plugins[i];
      // Buttons are identified by their label within the ID stack. The plug-in's index here and
      // the command's index below keep two buttons titled "Export" apart.
      ImGui::PushID(static_cast<int>(i));
      ImGui::Separator();
      ImGui::Text("%s  %s", plugin.name.c_str(), plugin.version.c_str());
      if (!plugin.description.empty()) ImGui::TextWrapped("%s", plugin.description.c_str());
      ImGui::BeginDisabled(ext.plugin_job.active());
      for (std::size_t k = 0; k < plugin.commands.size(); ++k) {
        const PluginCommand& command = plugin.commands[k];
        ImGui::PushID(static_cast<int>(k));
        if (k > 0) ImGui::SameLine();
        if (ImGui::Button(command.title.c_str()))
          chosen = commands::PluginCommandChoice{plugin.id, command.id, command.title};
        ImGui::PopID();
      }
      ImGui::EndDisabled();
      ImGui::PopID();
    }
    // EndChild and End are called whatever their Begin returned, as ImGui requires; a collapsed or
    // clipped window must still be closed.
    ImGui::EndChild();
  }
  ImGui::End();
  // Begin clears open when the user presses the close button, so the next frame returns at the
  // top.
  ext.plugins_window_open = open;
  // Started after the loops over installed_plugins are done, so nothing the start changes in ext
  // can disturb them.
  if (chosen)
    spawn_plugin_command(ext, services, chosen->plugin_id, chosen->command_id, chosen->title);
}

}  // namespace dorvek
