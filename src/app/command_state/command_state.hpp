#pragma once

// What the window keeps of its commands between frames: the active plan
// tool with its options and the placement it puts down, the ribbon tab, the
// viewport context menu, the two-letter code being typed, the last
// repeatable command and the element clipboard. Plain data owned by the
// application object and touched only on the interface thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/app/commands/command.hpp"
#include "src/app/commands/ribbon_layout.hpp"
#include "src/app/commands/tool_options.hpp"
#include "src/app/commands/typed_code.hpp"
#include "src/app/commands/viewport_menu.hpp"
#include "src/app/place_component/component_placement.hpp"

namespace dorvek {

struct CommandState {
  // The last repeatable command with its repeat label ("Повторить: {0}").
  std::optional<std::pair<std::string, commands::Command>> last_command;
  // The active plan tool; `placement_kind` is the family of a running
  // component placement.
  commands::Tool tool;
  commands::ParametricFamilyKind placement_kind = commands::ParametricFamilyKind::Component;
  // What the placement tool puts down at its next click (reset by adoption).
  ComponentPlacement placement;
  commands::ToolOptions tool_options = commands::ToolOptions::defaults();
  commands::RibbonTab ribbon_tab = commands::RibbonTab::Architecture;
  // The selection size the ribbon strip saw at its previous frame.
  std::size_t selection_count_seen = 0;
  // The viewport context menu while it is open; the frame that opened it
  // does not count its own click as one outside the menu.
  std::optional<commands::ContextMenuState> context_menu;
  bool context_menu_just_opened = false;
  // The properties palette under the project browser ("Свойства вида /
  // палитра" in the context menu hides and shows it).
  bool show_properties_palette = true;
  // Letters of a two-letter command code being typed.
  commands::TypedCode typed_code;
  // The elements Ctrl+C took, in ascending id order (the window's own, not
  // the desktop's clipboard).
  std::vector<std::int64_t> element_clipboard;
};

}  // namespace dorvek
