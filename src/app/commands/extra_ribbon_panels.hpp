#pragma once

// The ribbon panels that are not ribbon data: on "Плагины", after the tab's
// own panels, the plug-in SDK's panel, one panel per installed plug-in (a
// button per command of its manifest) and the panel of the Revit add-ins
// found on disk (addin_panel_buttons.hpp); on "Изменить", before the tab's
// own panels, the "План 2D" panel with its cursor-coordinates switch. Like
// every ribbon control they only record what was clicked; the host acts once
// the ribbon is drawn.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/app/commands/addin_panel_buttons.hpp"
#include "src/plugins/manifest.hpp"
#include "src/ui/gui_memory.hpp"

namespace dorvek::commands {

// The plug-in command clicked in this frame; a later click of the same frame
// replaces an earlier one.
struct PluginCommandChoice {
  std::string plugin_id;
  std::string command_id;
  std::string title;
  friend bool operator==(const PluginCommandChoice&, const PluginCommandChoice&) = default;
};

// What the plug-in panels read and what a click leaves.
struct PluginPanelsState {
  std::span<const PluginManifest> plugins;  // in the editor's installed order
  // False while a plug-in command or installation runs: every control greyed.
  bool enabled = true;
  // Why the controls are greyed when this build cannot run them (empty: they
  // follow `enabled`); shown in their tooltips.
  std::string_view sdk_unavailable;
  std::string_view commands_unavailable;
  std::optional<PluginCommandChoice> choice;
  bool new_plugin_project = false;  // "Создать плагин на Rust…" was clicked
  // The Revit add-ins found on disk (no panel while there are none), and
  // what a click on their panel asked for: a command to run, or the add-in
  // whose ribbon buttons to probe (by its index); a later click of the
  // frame replaces an earlier one of the same kind.
  std::span<const RevitAddin> addins;
  std::optional<AddinRunRequest> addin_run;
  std::optional<std::size_t> addin_probe;
};

// "Rust SDK", one panel per plug-in, captioned by the manifest's name, and
// the add-in panel.
void show_plugin_panels(PluginPanelsState& state);
// The panel "Плагины Revit ({0}) · слежение активно" of `state.addins`.
void show_addin_ribbon_panel(PluginPanelsState& state);

// The "План 2D" panel: the "Координаты курсора" check box of the plan.
void show_plan_2d_panel(GuiMemory& memory);

}  // namespace dorvek::commands
