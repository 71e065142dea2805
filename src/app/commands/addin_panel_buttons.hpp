#pragma once

// The buttons of the ribbon's Revit add-in panel, worked out from the add-ins
// found on disk: a command add-in runs from its own button; an application
// add-in offers the ribbon buttons its OnStartup made once they are known,
// and until then one button that asks the add-in host for them. An add-in
// whose assembly is missing gets none. The panel stays small beside the
// plug-in panels: at most eight buttons, and an unprobed application gets
// its "+" only while fewer than four buttons stand before it, so that the
// add-ins that can run now come first.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/plugins/addin_discovery.hpp"

namespace dorvek::commands {

inline constexpr std::size_t kAddinPanelMaxButtons = 8;
inline constexpr std::size_t kAddinPanelProbeBefore = 4;

// A command to run in the add-in host: its label and where its class lives.
struct AddinRunRequest {
  std::string label;
  std::filesystem::path assembly;
  std::string class_name;
  friend bool operator==(const AddinRunRequest&, const AddinRunRequest&) = default;
};

struct AddinPanelButton {
  std::string text;
  std::string tooltip;
  std::optional<AddinRunRequest> run;  // set for a command to run
  std::size_t probe_index = 0;         // the add-in to probe, when `run` is none
};

// In the add-ins' order, as the panel shows them.
std::vector<AddinPanelButton> addin_panel_buttons(std::span<const RevitAddin> addins);

}  // namespace dorvek::commands
