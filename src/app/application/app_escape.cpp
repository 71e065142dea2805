#include "src/app/application/app_escape.hpp"

#include <imgui.h>

#include "src/app/application/app.hpp"
#include "src/app/plan_tools/opening_tools.hpp"
#include "src/app/plan_tools/plan_tool_frame.hpp"

namespace dorvek {

void answer_escape(App& app) {
  if (!ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) return;
  // An open context menu takes the press: it closes and nothing else happens.
  if (app.command_state.context_menu) {
    app.command_state.context_menu.reset();
    return;
  }
  app.command_state.typed_code = {};
  if (!app.selection.empty() && app.command_state.tool.kind == ToolKind::Select) {
    app.selection.clear();
    ++app.selection_revision;
  }
  // A plan tool with a typed value pending keeps its phase: the plan
  // clears the text first, and a second Escape leaves the tool.
  const bool typed = (plan_tool_frame_runs(app.command_state.tool) ||
                      places_opening(app.command_state.tool, app.command_state.tool_options)) &&
                     app.plan_tool_session.typed.pending();
  if (app.command_state.tool.kind != ToolKind::Select && !typed) app.activate_tool(Tool{});
}

}  // namespace dorvek
