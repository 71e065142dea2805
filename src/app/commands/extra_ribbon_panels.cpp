/*
 * Draws ribbon panels for plug-ins, for add-ins and for the 2D plan, inside an ImGui frame that is
 * already open. Clicks start no work here: they are recorded in `PluginPanelsState` for the caller
 * to act on, and nothing in this code clears them again. `show_plugin_panels` draws the SDK panel,
 * then one panel per plug-in manifest, and ends with the add-in panel. The 2D plan panel stands
 * apart and works on `GuiMemory`.
 */
#include "src/app/commands/extra_ribbon_panels.hpp"

#include <imgui.h>

#include "src/app/commands/plan_cursor_coordinates.hpp"
#include "src/app/commands/ribbon_view.hpp"
#include "src/i18n/tr.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek::commands {
namespace {

// A panel's controls sit 2 points apart.
struct TightRow {
  // The push and pop of the spacing are tied to a scope, so a panel body that returns early still
  // leaves ImGui's style stack balanced. Copying is deleted because a copy would pop a second
  // time.
  TightRow() {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {2, ImGui::GetStyle().ItemSpacing.y});
  }
  ~TightRow() { ImGui::PopStyleVar(); }
  TightRow(const TightRow&) = delete;
  TightRow& operator=(const TightRow&) = delete;
};

// A plain panel button, greyed with `why` in its tooltip (or `hover` when live).
bool panel_button(const std::string& label, bool enabled, std::string_view why) {
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::Button(label.c_str(), {0, 40});
  ImGui::EndDisabled();
  report_ribbon_item_place(label);
  // ImGui does not report a disabled item as hovered unless this flag is given, and the greyed
  // button is the one whose reason has to be shown.
  if (!why.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", std::string(why).c_str());
  return enabled && clicked;
}

}  // namespace

void show_plugin_panels(PluginPanelsState& state) {
  // A button is live only when the panels are enabled and no reason speaks against it. With
  // `enabled` false and no reason given, it is greyed without a tooltip.
  const bool sdk_live = state.enabled && state.sdk_unavailable.empty();
  ImGui::SameLine(0, 5);
  show_ribbon_panel("Rust SDK", [&] {
    ribbon_panel_body("Rust SDK", [&] {
      const TightRow row;
      const std::string why =
          state.sdk_unavailable.empty() ? std::string() : std::string(tr(state.sdk_unavailable));
      if (panel_button(std::string(tr("Создать плагин на Rust…")), sdk_live, why))
        state.new_plugin_project = true;
    });
  });
  const bool commands_live = state.enabled && state.commands_unavailable.empty();
  const std::string why = state.commands_unavailable.empty()
                              ? std::string()
                              : std::string(tr(state.commands_unavailable));
  for (std::size_t i = 0; i < state.plugins.size(); ++i) {
    const PluginManifest& plugin = state.plugins[i];
    ImGui::SameLine(0, 5);
    // ImGui derives a button's identity from its label, so the indexes of the plug-in and of the
    // command are pushed to keep equal titles apart.
    ImGui::PushID(static_cast<int>(i));
    show_ribbon_panel(plugin.name, [&] {
      ribbon_panel_body(plugin.name, [&] {
        const TightRow row;
        // A manifest without commands still gets its (empty) panel.
        if (plugin.commands.empty()) ImGui::Dummy({0, 40});
        for (std::size_t k = 0; k < plugin.commands.size(); ++k) {
          const PluginCommand& command = plugin.commands[k];
          if (k > 0) ImGui::SameLine();
          ImGui::PushID(static_cast<int>(k));
          if (panel_button(command.title, commands_live, why))
            state.choice = PluginCommandChoice{plugin.id, command.id, command.title};
          ImGui::PopID();
        }
      });
    });
    ImGui::PopID();
  }
  show_addin_ribbon_panel(state);
}

void show_addin_ribbon_panel(PluginPanelsState& state) {
  // Returning before `SameLine` leaves the row's layout untouched when there is no panel to add.
  if (state.addins.empty()) return;
  const std::vector<AddinPanelButton> buttons = addin_panel_buttons(state.addins);
  const std::string caption =
      tr_format("Плагины Revit ({0}) · слежение активно", state.addins.size());
  ImGui::SameLine(0, 5);
  ImGui::PushID("revit_addins");
  show_ribbon_panel(caption, [&] {
    ribbon_panel_body(caption, [&] {
      const TightRow row;
      // Add-ins may be present without giving any button. The panel then shows a message, while
      // its caption still counts the add-ins and not the buttons.
      if (buttons.empty()) {
        ImGui::Dummy({0, 12});
        ImGui::TextUnformatted(std::string(tr("Плагины .addin не найдены")).c_str());
        ImGui::Dummy({0, 12});
        return;
      }
      for (std::size_t i = 0; i < buttons.size(); ++i) {
        const AddinPanelButton& button = buttons[i];
        if (i > 0) ImGui::SameLine();
        ImGui::PushID(static_cast<int>(i));
        // A host job of the add-ins runs while another starts: the new one
        // supersedes it, so the buttons stay live.
        if (panel_button(button.text, true, button.tooltip)) {
          // A button with something to run records that; otherwise it records the index of its
          // probe. One click sets one of the two.
          if (button.run)
            state.addin_run = button.run;
          else
            state.addin_probe = button.probe_index;
        }
        ImGui::PopID();
      }
    });
  });
  ImGui::PopID();
}

void show_plan_2d_panel(GuiMemory& memory) {
  const std::string caption(tr("План 2D"));
  show_ribbon_panel(caption, [&] {
    ribbon_panel_body(caption, [&] {
      const TightRow row;
      const std::string label(tr("Координаты курсора"));
      // The band is nearly white: the box gets a white fill and a grey rim.
      ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32_WHITE);
      ImGui::PushStyleColor(ImGuiCol_Border, shell_colour::rgb(146, 153, 159));
      ImGui::PushStyleColor(ImGuiCol_CheckMark, shell_colour::kAccent);
      ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
      // The colours and the border apply only to what is drawn between the pushes and the pops.
      // The pop counts must match: one style variable and three colours.
      plan_cursor_coordinates_setting(memory);
      ImGui::PopStyleVar();
      ImGui::PopStyleColor(3);
      report_ribbon_item_place(label);
    });
  });
}

}  // namespace dorvek::commands
