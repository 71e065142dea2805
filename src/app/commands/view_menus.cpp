/*
 * Fills ImGui menus that are already open with translated entries and records a click in variables
 * the caller owns. The right-click submenus send their command entries through one helper, which
 * greys an entry or stores its command together with the flag that ends the menu. The two bar
 * menus close their own popup instead, and the style one changes the caller's style directly. Both
 * style menus take their number of entries from the same code table.
 */
#include "src/app/commands/view_menus.hpp"

#include <array>
#include <string>
#include <string_view>

#include <imgui.h>

#include "src/app/commands/command_availability.hpp"
#include "src/i18n/tr.hpp"
#include "src/ui/labelled_menus.hpp"

namespace dorvek::commands {
namespace {

// The translated text, then the typed code as it is typed: codes are not
// translated.
std::string with_code(std::string_view text, std::string_view code) {
  return std::string(text) + "  [" + std::string(code) + "]";
}

// An entry of a right-click submenu; greyed while this build cannot run its
// command.
void context_entry(const std::string& label, const Command& command,
                   std::optional<Command>& pending_command, bool& menu_done) {
  // An empty reason means the command can run, hence the negation. A click replaces any command
  // already waiting; a frame without a click leaves both slots as they were.
  if (labelled_menu_item(label, !command_unavailable_reason(command))) {
    pending_command = command;
    menu_done = true;
  }
}

// Position s belongs to VisualStyle value s, so index 2 pairs SD with the shaded style. Reordering
// the enum or this list alone would mislabel entries.
constexpr std::array<std::string_view, 4> kStyleCodes = {"WF", "HL", "SD", "RY"};
constexpr std::array<std::string_view, kSnapModeCount> kSnapCodes = {"SE", "SM", "SI",
                                                                     "SP", "SN", "SO"};

}  // namespace

void select_instances_menu_body(bool& select_visible_instances, bool& menu_done,
                                std::optional<Command>& pending_command) {
  // This entry is no command: it raises its own flag and leaves `pending_command` untouched.
  if (labelled_menu_item(std::string(tr("Видимые на виде")))) {
    select_visible_instances = true;
    menu_done = true;
  }
  context_entry(with_code(tr("Во всём проекте"), "SA"), Command::of(CommandId::SelectAllInstances),
                pending_command, menu_done);
}

void hide_in_view_menu_body(std::optional<Command>& pending_command, bool& menu_done) {
  context_entry(with_code(tr("Элементы"), "HH / EH"), Command::of(CommandId::HideInView),
                pending_command, menu_done);
  context_entry(with_code(tr("Категория"), "HC / VH"), Command::of(CommandId::HideCategory),
                pending_command, menu_done);
}

void isolate_in_view_menu_body(std::optional<Command>& pending_command, bool& menu_done) {
  context_entry(with_code(tr("Элементы"), "HI"), Command::of(CommandId::IsolateInView),
                pending_command, menu_done);
  context_entry(with_code(tr("Категория"), "IC"), Command::of(CommandId::IsolateCategory),
                pending_command, menu_done);
}

void visual_style_code_menu_body(std::optional<Command>& pending_command, bool& menu_done) {
  for (std::size_t s = 0; s < kStyleCodes.size(); ++s) {
    const auto style = static_cast<VisualStyle>(s);
    context_entry(with_code(tr(visual_style_label(style)), kStyleCodes[s]),
                  Command::visual_style(style), pending_command, menu_done);
  }
}

void snap_override_menu_body(std::optional<Command>& pending_command, bool& menu_done) {
  // Runs over the enum values from 0 (Endpoint, SE) to the last one, which turns snapping off
  // (SO).
  for (int m = 0; m < kSnapModeCount; ++m) {
    const auto mode = static_cast<SnapMode>(m);
    context_entry(with_code(snap_mode_name(mode), kSnapCodes[static_cast<std::size_t>(m)]),
                  Command::snap_override(mode), pending_command, menu_done);
  }
}

void view_bar_hide_menu_body(std::optional<Command>& pending_command) {
  struct Entry {
    std::string_view text;
    CommandId id;
  };
  // Here the code in parentheses is part of the text handed to tr, unlike the bracketed codes
  // above.
  static constexpr Entry kEntries[] = {
      {"Скрыть элемент (HH)", CommandId::HideInView},
      {"Изолировать элемент (HI)", CommandId::IsolateInView},
      {"Скрыть категорию (VH)", CommandId::HideCategory},
      {"Изолировать категорию (IC)", CommandId::IsolateCategory},
      {"Восстановить временно скрытые (HR)", CommandId::RevealHidden},
  };
  for (const Entry& e : kEntries)
    if (labelled_menu_item(std::string(tr(e.text)))) {
      pending_command = Command::of(e.id);
      ImGui::CloseCurrentPopup();
    }
}

void view_bar_style_menu_body(VisualStyle& style) {
  // Copied before the loop because a click writes `style` midway. With style 2 and a click on
  // entry 0, entry 2 still compares equal to 2 and stays marked in that frame.
  const VisualStyle current = style;
  for (std::size_t s = 0; s < kStyleCodes.size(); ++s) {
    const auto entry = static_cast<VisualStyle>(s);
    if (labelled_selectable(std::string(tr(visual_style_label(entry))), entry == current)) {
      style = entry;
      ImGui::CloseCurrentPopup();
    }
  }
}

}  // namespace dorvek::commands
