#pragma once

// The ribbon panels that are not ribbon data: on "Плагины", after the tab's
// own panels, the plug-in SDK's panel and one panel per installed plug-in
// (a button per command of its manifest); on "Изменить", before the tab's
// own panels, the "План 2D" panel with its cursor-coordinates switch. Like
// every ribbon control they only record what was clicked; the host acts once
// the ribbon is drawn.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/plugins/manifest.hpp"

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
};

// "Rust SDK" and one panel per plug-in, captioned by the manifest's name.
void show_plugin_panels(PluginPanelsState& state);

// The "План 2D" panel: the "Координаты курсора" check box of the plan.
void show_plan_2d_panel(bool& cursor_coordinates);

}  // namespace dorvek::commands
