/*
 * Chooses the buttons for the year, draws them and turns a click into a flag in the caller's
 * NewProjectRequests. show_new_project_actions takes its list from new_project_buttons, remembers
 * the first press while drawing and passes it to press_new_project_button after the loop. The name
 * is not checked here: the caller decides through `enabled`.
 */
#include "src/app/commands/new_project_actions.hpp"

#include <optional>

#include <imgui.h>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek::commands {
namespace {

using shell_colour::rgb;

constexpr ImU32 kPrimaryFill = rgb(0, 115, 217);
constexpr ImU32 kPrimaryText = rgb(255, 255, 255);
constexpr float kPrimaryTextSize = 13.5f;
constexpr float kGap = 4;

// The same fill serves the normal, hovered and pressed states, so the button keeps its colour
// under the pointer.
bool primary_button(const NewProjectButton& button, float width) {
  ImGui::PushStyleColor(ImGuiCol_Button, kPrimaryFill);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kPrimaryFill);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, kPrimaryFill);
  ImGui::PushStyleColor(ImGuiCol_Text, kPrimaryText);
  // The scale is a ratio to the current font size: at 13 points, 13.5 / 13 is about 1.04. It is
  // set back to 1 below, so the window is expected to be at scale 1 on entry.
  ImGui::SetWindowFontScale(kPrimaryTextSize / ImGui::GetFontSize());
  const bool clicked = ImGui::Button(button.caption.c_str(), ImVec2(width, button.height));
  ImGui::SetWindowFontScale(1);
  ImGui::PopStyleColor(4);
  return clicked;
}

}  // namespace

bool has_built_in_template(std::uint32_t year) { return year == 2023 || year == 2026; }

bool new_project_name_usable(std::string_view name) {
  return !trim_unicode_whitespace(name).empty();
}

// The own-template request appears in both lists, second when the year has a built-in template and
// first and primary otherwise.
std::vector<NewProjectButton> new_project_buttons(bool built_in, std::uint32_t year) {
  if (built_in)
    return {
        {tr_format("Создать чистый проект Revit {0}", year), 38, true,
         NewProjectRequest::CreateBlank},
        {tr_format("Создать из своего шаблона Revit {0} (.rvt)…", year), 32, false,
         NewProjectRequest::OwnTemplateForYear},
    };
  return {
      {tr_format("Выбрать шаблон Revit {0} (.rvt)…", year), 38, true,
       NewProjectRequest::OwnTemplateForYear},
      {std::string(tr("Выбрать любой свой шаблон .rvt (авто-год)…")), 30, false,
       NewProjectRequest::AnyTemplate},
  };
}

void press_new_project_button(NewProjectRequests& requests, NewProjectRequest request) {
  switch (request) {
    case NewProjectRequest::CreateBlank: requests.create_blank = true; break;
    case NewProjectRequest::OwnTemplateForYear: requests.own_template_for_year = true; break;
    case NewProjectRequest::AnyTemplate: requests.any_template = true; break;
  }
}

void show_new_project_actions(bool enabled, bool built_in, std::uint32_t year,
                              NewProjectRequests& requests) {
  const float width = ImGui::GetContentRegionAvail().x;
  std::optional<NewProjectRequest> pressed;
  ImGui::BeginDisabled(!enabled);
  bool first = true;
  for (const NewProjectButton& button : new_project_buttons(built_in, year)) {
    // The spacer is an item too, so ImGui's item spacing is added on both sides of the 4 points.
    if (!first) ImGui::Dummy(ImVec2(0, kGap));
    first = false;
    const bool clicked = button.primary
                             ? primary_button(button, width)
                             : ImGui::Button(button.caption.c_str(), ImVec2(width, button.height));
    if (clicked && !pressed) pressed = button.request;
  }
  ImGui::EndDisabled();
  if (pressed) press_new_project_button(requests, *pressed);
}

}  // namespace dorvek::commands
