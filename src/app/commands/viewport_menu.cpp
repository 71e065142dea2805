/*
 * Draws the right-click menu of the plan and the 3D view as hand-painted rows and submenus, and
 * works out where the menu goes and whether its pin row pins or unpins. The input fields of the
 * context decide which rows appear, and a click fills an output field and sets `close`. Command
 * rows share one helper that also does the greying, while rows that are plain requests set their
 * own field. The submenu bodies get references to the same output fields, so the host reads one
 * result whichever level was clicked.
 */
#include "src/app/commands/viewport_menu.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "src/app/commands/command_availability.hpp"
#include "src/app/commands/view_menus.hpp"
#include "src/i18n/tr.hpp"
#include "src/ui/item_labels.hpp"
#include "src/ui/labelled_menus.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek::commands {
namespace {

using shell_colour::rgb;

constexpr ImU32 kLabel = rgb(36, 51, 63);
// Also the label colour of a disabled row.
constexpr ImU32 kHint = rgb(89, 105, 117);
constexpr ImU32 kHover = rgb(218, 234, 250);
constexpr ImU32 kAccent = rgb(0, 115, 217);

ImVec2 text_size(float size, std::string_view text) {
  // Measures at the size the text is later drawn with, not at ImGui's current font size. The end
  // pointer is needed because a string_view may lack a terminating null; FLT_MAX and 0 switch off
  // clipping and wrapping.
  return ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size());
}

// A row of a command: greyed when this build cannot run the command.
bool command_row(std::string_view label, std::string_view hint, const Command& command,
                 bool enabled, ViewportMenuContext& c) {
  const std::optional<std::string_view> reason = command_unavailable_reason(command);
  const bool clicked = menu_item_row(tr(label), hint, enabled && !reason);
  // ImGui reports a disabled item as not hovered unless this flag is given, and the tooltip is
  // wanted exactly on such rows. A row greyed only through `enabled` has no reason to show and
  // gets no tooltip.
  if (reason && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", std::string(tr(*reason)).c_str());
  if (clicked) {
    c.chosen = command;
    c.close = true;
  }
  return clicked;
}

// A submenu of commands; picking one closes the whole menu.
template <typename Rows>
void submenu(std::string_view label, Rows&& rows) {
  // The rows are run only while the submenu is open, and EndMenu may only follow a begin that
  // returned true.
  if (begin_labelled_menu(std::string(tr(label)) + "  »")) {
    rows();
    ImGui::EndMenu();
  }
}

}  // namespace

bool menu_item_row(std::string_view label, std::string_view hint, bool enabled) {
  const float width = std::max(232.0f, ImGui::GetContentRegionAvail().x);
  // Taken before the button is submitted, because that moves the cursor on to the next row.
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max{min.x + width, min.y + 22};
  // Each button is called "row", so the label is what keeps their ImGui ids apart; two rows with
  // the same label in one menu would clash.
  ImGui::PushID(label.data(), label.data() + label.size());
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::InvisibleButton("row", {width, 22});
  // Drawn by hand below: named for the window checks by its text.
  describe_item(label, enabled);
  ImGui::EndDisabled();
  const bool hovered = enabled && ImGui::IsItemHovered();
  ImGui::PopID();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  if (hovered) draw->AddRectFilled(min, max, kHover, 3);
  const ImVec2 ls = text_size(12, label);
  draw->AddText(ImGui::GetFont(), 12, {min.x + 8, min.y + (22 - ls.y) / 2},
                enabled ? kLabel : kHint, label.data(), label.data() + label.size());
  if (!hint.empty()) {
    const ImVec2 hs = text_size(10.5f, hint);
    // Placed back from the right edge: in a row 240 wide, a hint 40 wide starts at 192 and ends 8
    // short of the edge.
    draw->AddText(ImGui::GetFont(), 10.5f, {max.x - 8 - hs.x, min.y + (22 - hs.y) / 2}, kHint,
                  hint.data(), hint.data() + hint.size());
  }
  return enabled && clicked;
}

Command pin_or_unpin(const ViewportMenuContext& c) {
  if (!c.model_open || !c.pinned) return Command::of(CommandId::Pin);
  // One unpinned element decides: with 5 and 7 selected and only 5 pinned, the result is Pin. The
  // sets are borrowed pointers and may be null.
  if (c.selection)
    for (const std::int64_t id : *c.selection)
      if (!c.pinned->contains(id)) return Command::of(CommandId::Pin);
  return Command::of(CommandId::Unpin);
}

std::array<float, 2> context_menu_position(std::array<float, 2> click, float left, float top,
                                           float right, float bottom, float height) {
  // A height that is not finite falls back to 340 rather than spoiling the clamp; a height of 400
  // reserves 404.
  const float room = std::isfinite(height) ? std::max(340.0f, height + 4) : 340.0f;
  // The inner max stops the upper limit from dropping below the lower one. In a window from 0 to
  // 800, a click at 790 gives 545; in one only 200 wide the limit would be -55, so 4 is used.
  const float x = std::min(std::max(click[0], left + 4), std::max(left + 4, right - 255));
  const float y = std::min(std::max(click[1], top + 4), std::max(top + 4, bottom - room));
  return {std::max(x, left + 4), std::max(y, top + 4)};
}

void show_viewport_context_menu(ViewportMenuContext& c) {
  // Stays on ImGui's style stack until the PopStyleVar at the end, so an early return in between
  // would leave it unbalanced.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 2});
  ImGui::Dummy({240, 0});
  // Header.
  if (c.title) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 s = text_size(11, *c.title);
    // Text put straight into the draw list takes no layout space, so the Dummy reserves it.
    ImGui::Dummy(s);
    ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), 11, at, kAccent, c.title->c_str());
    // The same text again, half a point to the right, looks bold without a second font.
    ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), 11, {at.x + 0.5f, at.y}, kAccent,
                                        c.title->c_str());
    ImGui::Separator();
  } else if (c.plan_point) {
    // Reached only without a title. Rounds to whole millimetres, so 1234.6 reads 1235.
    const std::string text =
        tr_format("План  X {0}  Y {1} мм", static_cast<long long>(std::llround((*c.plan_point)[0])),
                  static_cast<long long>(std::llround((*c.plan_point)[1])));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(text_size(10.5f, text));
    ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), 10.5f, at, kHint, text.c_str());
    ImGui::Separator();
  }

  if (c.has_selection)
    command_row("Комментировать выделение", "",
                Command::comments(CommentCommand::AnchorToSelection), true, c);
  if (c.tool_active) {
    // Cancelling means switching to the Select tool.
    command_row("Отменить инструмент", "Esc", Command::of_tool(ToolKind::Select), true, c);
    if (!c.in_3d) {
      submenu("Переопределение привязок", [&] { snap_override_menu_body(c.chosen, c.close); });
    }
    ImGui::Separator();
  }
  if (c.last_command) {
    if (menu_item_row(tr_format("Повторить: {0}", c.last_command->first), "", true)) {
      // Goes into `repeat`, not `chosen`, so the host can tell a repeated command from a newly
      // picked one.
      c.repeat = c.last_command->second;
      c.close = true;
    }
    ImGui::Separator();
  }
  if (c.has_selection) {
    command_row("Создать аналог", "CS", Command::of(CommandId::CreateSimilar), true, c);
    // The first two arguments are both bool references, so swapping them would still compile.
    submenu("Выбрать все экземпляры",
            [&] { select_instances_menu_body(c.select_visible_instances, c.close, c.chosen); });
    ImGui::Separator();
    submenu("Скрыть на виде", [&] { hide_in_view_menu_body(c.chosen, c.close); });
    submenu("Изолировать на виде", [&] { isolate_in_view_menu_body(c.chosen, c.close); });
    command_row("Границы 3D-вида по выбору", "BX", Command::of(CommandId::SectionBoxToSelection),
                true, c);
    ImGui::Separator();
    // Move and Copy stay visible in 3D but greyed, unlike the rows that are left out when they do
    // not apply.
    command_row("Переместить", "MV", Command::of_tool(ToolKind::Move), !c.in_3d, c);
    command_row("Копировать", "CO", Command::of_tool(ToolKind::Copy), !c.in_3d, c);
    command_row("Повернуть на 90° / Перевернуть", "Space", Command::of(CommandId::RotateOrFlip),
                true, c);
    command_row("Копировать в буфер", "Ctrl+C", Command::of(CommandId::CopyToClipboard), true, c);
    // The label names both actions; which one a click leaves is worked out again on each draw.
    command_row("Закрепить / Открепить", "PN / UP", pin_or_unpin(c), true, c);
    command_row("Свойства типа…", "", Command::of(CommandId::TypeProperties), true, c);
    command_row("Удалить", "DE", Command::of(CommandId::Delete), true, c);
    if (menu_item_row(tr("Снять выделение"), "Esc", true)) {
      c.clear_selection = true;
      c.close = true;
    }
  } else {
    if (c.clipboard_filled)
      command_row("Вставить из буфера", "Ctrl+V", Command::of(CommandId::PasteFromClipboard), true,
                  c);
    command_row("Выбрать все видимые", "Ctrl+A", Command::of(CommandId::SelectAllVisible), true, c);
  }
  ImGui::Separator();
  command_row("Показать всё (вписать)", "ZF", Command::of(CommandId::ZoomToFit), true, c);
  command_row("Уменьшить масштаб 2×", "ZO", Command::of(CommandId::ZoomOut), true, c);
  command_row("Предыдущий масштаб", "ZP", Command::of(CommandId::ZoomPrevious), true, c);
  if (c.view_has_hidden)
    command_row("Показать скрытые элементы", "HR", Command::of(CommandId::RevealHidden), true, c);
  if (c.in_3d) {
    submenu("Визуальный стиль", [&] { visual_style_code_menu_body(c.chosen, c.close); });
  }
  command_row("Видимость / графика…", "VV", Command::of(CommandId::VisibilityGraphics), true, c);
  if (menu_item_row(tr("Свойства вида / палитра"), "PP", true)) {
    c.toggle_properties = true;
    c.close = true;
  }
  ImGui::PopStyleVar();
}

}  // namespace dorvek::commands
