/*
 * Draws the check box from the flag kept in GuiMemory and writes a click back under the same id,
 * which show_plan_cursor_coordinates reads.
 */
#include "src/app/commands/plan_cursor_coordinates.hpp"

#include <string>

#include <imgui.h>

#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"

namespace dorvek::commands {

void plan_cursor_coordinates_setting(GuiMemory& memory) {
  // A local copy for ImGui to flip; it is read again from the memory on each call, so no second
  // state can drift from it.
  bool on = show_plan_cursor_coordinates(memory);
  const std::string label(tr("Координаты курсора"));
  if (ImGui::Checkbox(label.c_str(), &on))
    // The switch still holds for this session; only the next one starts off.
    if (const auto error = memory.set_flag(kPlanCursorCoordinatesId, on))
      log_warn("the plan cursor coordinates setting was not stored: {}", *error);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "%s", std::string(tr("Показывать внутренние X и Y модели на 2D-плане в единицах проекта"))
                  .c_str());
}

bool show_plan_cursor_coordinates(const GuiMemory& memory) {
  return memory.flag(kPlanCursorCoordinatesId);
}

}  // namespace dorvek::commands
