// The host of the tool options bar: the frame under the view tabs, and
// what the bar asked for once it is drawn (the native element window, a
// drawing imported onto the plan of the options' level).

#include <imgui.h>
#include <imgui_internal.h>

#include "src/app/application/app_panels.hpp"
#include "src/app/application/tool_options_bar.hpp"
#include "src/app/views/views_state.hpp"
#include "src/i18n/tr.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek {

namespace {

using shell_colour::rgb;

constexpr ImU32 kBarFill = rgb(224, 240, 235);
constexpr ImU32 kBarStroke = rgb(197, 207, 214);

}  // namespace

bool tool_options_bar_shown(bool model_open, const Tool& tool) {
  return model_open && tool.kind != ToolKind::Select;
}

std::size_t tool_options_level(const std::vector<ViewRef>& view_tabs, std::size_t active_tab) {
  if (active_tab >= view_tabs.size()) return 0;
  const ViewRef& view = view_tabs[active_tab];
  if (view.kind != ViewRef::Kind::FloorPlan || view.value < 0) return 0;
  return static_cast<std::size_t>(view.value);
}

void App::show_tool_options_popup(const PanelRect& anchor) {
  if (!tool_options_bar_shown(model != nullptr, command_state.tool)) return;
  std::size_t level_index = tool_options_level(views->view_tabs, views->active_tab);
  std::optional<std::uint8_t> native_choice;
  bool import_drawing = false;
  const ToolOptionsRefs refs{*model,
                             views->view_tabs,
                             views->active_tab,
                             command_state.tool,
                             command_state.tool_options,
                             command_state.placement,
                             level_index,
                             native_choice,
                             import_drawing};
  // Under the anchor, inside its side margins; as wide as its options, never
  // wider than the anchor.
  const float max_width = std::max(anchor.width() - 8, 64.0f);
  ImGui::SetNextWindowPos({anchor.min.x + 4, anchor.max.y});
  ImGui::SetNextWindowSizeConstraints({0, 0}, {max_width, anchor.max.y + 400});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, kBarFill);
  ImGui::PushStyleColor(ImGuiCol_Border, kBarStroke);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {8, 3});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::Begin("tool_options_bar", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  // In front of the view it lies over, also after a click into the view.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  tool_options_row(refs, max_width - 16);
  ImGui::End();

  if (native_choice) {
    if (const std::optional<std::string_view> refusal =
            choose_native_construction_mode(native_construction, selection, *native_choice))
      status = std::string(tr(*refusal));
  }
  if (import_drawing) {
    FileJobSpec spec;
    spec.kind = FileJobKind::ImportDxf;
    spec.level_index = level_index;
    import_file(spec);
  }
}

}  // namespace dorvek
