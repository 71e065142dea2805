// The host of the viewport context menu: opening it at a
// secondary click in a view, the foreground area it is drawn in, closing it
// (Escape, a click outside, a picked entry) and acting on what was picked.

#include <imgui.h>
#include <imgui_internal.h>

#include "src/app/application/app_panels.hpp"
#include "src/app/commands/viewport_menu.hpp"
#include "src/app/views/views_state.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek {

// This file draws or runs the command set's bars and menus.
using namespace commands;
namespace {

constexpr ImU32 kMenuFill = shell_colour::rgb(252, 253, 255);
constexpr ImU32 kMenuStroke = shell_colour::rgb(165, 178, 194);

// "Name (#id)" for one selected element, "Выбрано элементов: {0}" for more;
// none without a model, a selection, or when the smallest selected id is no
// element of the model.
std::optional<std::string> menu_title(const App& app) {
  if (!app.model || app.selection.empty()) return std::nullopt;
  const auto it = app.model->elements.find(*app.selection.begin());
  if (it == app.model->elements.end()) return std::nullopt;
  if (app.selection.size() == 1)
    return app.model->element_display_name(it->second) + " (#" + std::to_string(it->first) + ")";
  return tr_format("Выбрано элементов: {0}", app.selection.size());
}

}  // namespace

void open_viewport_context_menu(App& app, bool in_3d,
                                std::optional<std::array<double, 2>> plan_point) {
  const ImVec2 at = ImGui::GetMousePos();
  app.command_state.context_menu = ContextMenuState{plan_point, {at.x, at.y}, in_3d};
}

void viewport_context_menu_ui(App& app) {
  if (!app.command_state.context_menu) return;
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
    app.command_state.context_menu.reset();
    return;
  }
  const ContextMenuState state = *app.command_state.context_menu;
  ViewportMenuContext c;
  c.title = menu_title(app);
  c.in_3d = state.in_3d;
  c.plan_point = state.plan_point;
  c.has_selection = !app.selection.empty();
  c.tool_active = app.command_state.tool.kind != ToolKind::Select;
  c.last_command = app.command_state.last_command;
  c.model_open = app.model != nullptr;
  c.pinned = app.model ? &app.model->pinned : nullptr;
  c.selection = &app.selection;
  c.clipboard_filled = !app.command_state.element_clipboard.empty();
  c.view_has_hidden = !app.views->hidden_elements.empty();

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const std::array<float, 2> at = context_menu_position(
      state.screen_pos, viewport->Pos.x, viewport->Pos.y, viewport->Pos.x + viewport->Size.x,
      viewport->Pos.y + viewport->Size.y, state.height);
  ImGui::SetNextWindowPos({at[0], at[1]});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, kMenuFill);
  ImGui::PushStyleColor(ImGuiCol_Border, kMenuStroke);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 4);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {4, 4});
  ImGui::Begin("dorvek_viewport_ctx_menu", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  show_viewport_context_menu(c);
  const ImVec2 min = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  ImGui::End();

  // A press outside the menu (grown by 4 points) closes it while none of its
  // submenus is open; the opening click itself is not one.
  const ImVec2 mouse = ImGui::GetMousePos();
  const bool outside = mouse.x < min.x - 4 || mouse.y < min.y - 4 || mouse.x > min.x + size.x + 4 ||
                       mouse.y > min.y + size.y + 4;
  const bool pressed =
      ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1) || ImGui::IsMouseClicked(2);
  const bool submenu_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
  if (c.close ||
      (pressed && outside && !submenu_open && !app.command_state.context_menu_just_opened))
    app.command_state.context_menu.reset();
  app.command_state.context_menu_just_opened = false;
  if (app.command_state.context_menu) app.command_state.context_menu->height = size.y;

  if (c.repeat) {
    app.execute_command(*c.repeat);
  } else if (c.chosen) {
    app.execute_command(*c.chosen);
  } else if (c.select_visible_instances) {
    app.select_all_instances(/*in_view=*/true);
  } else if (c.clear_selection) {
    if (!app.selection.empty()) {
      app.selection.clear();
      ++app.selection_revision;
    }
  } else if (c.toggle_properties) {
    app.command_state.show_properties_palette = !app.command_state.show_properties_palette;
  }
}

}  // namespace dorvek
