#pragma once

// The ribbon as data: fifteen tabs, each a row of titled panels of buttons
// (text, icon, command). Built anew for every frame from the tab alone;
// whether a button is enabled or highlighted is decided when it is drawn.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/app/commands/command.hpp"
#include "src/ui/icon.hpp"

namespace dorvek::commands {

enum class RibbonTab : std::uint8_t {
  Architecture = 0,
  Comments = 1,
  Structure = 2,
  Steel = 3,
  Precast = 4,
  Systems = 5,
  Insert = 6,
  Annotate = 7,
  Analyze = 8,
  MassingSite = 9,
  Collaborate = 10,
  View = 11,
  Manage = 12,
  Plugins = 13,
  Modify = 14,
};
inline constexpr int kRibbonTabCount = 15;

struct RibbonTabName {
  RibbonTab tab;
  std::string_view name;  // Russian source text
};
// The tab strip's order: (tab, name) for every tab.
std::span<const RibbonTabName> ribbon_tab_names();

struct RibbonButton {
  std::string text;  // translated; "\n" breaks it into two lines
  Icon icon = Icon::Select;
  Command command;
};

struct RibbonPanel {
  std::string title;  // translated
  std::vector<RibbonButton> buttons;
};

// The panels of one tab, the "Выбор" panel first.
std::vector<RibbonPanel> build_ribbon(RibbonTab tab);

// The same content with the Russian source texts (untranslated where the
// ribbon never translates), for the checks of rows and codes.
struct RibbonSourceButton {
  std::string_view panel;
  std::string_view text;
  Icon icon;
  Command command;
  bool translated = true;
};
std::vector<RibbonSourceButton> ribbon_source(RibbonTab tab);

}  // namespace dorvek::commands
