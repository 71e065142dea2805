// The two table views of the central area: a category schedule (one row
// per element of the category, rows selectable) under a header bar that
// ends with its export buttons, the two show buttons and the counts; and
// the model legend, whose title line ends with the sizes of its sections.
// The bars only record requests; they are acted on here once drawn.

#include <algorithm>
#include <set>

#include <imgui.h>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/model_scene.hpp"
#include "src/app/commands/header_bars.hpp"
#include "src/i18n/tr.hpp"
#include "src/view3d/camera_framing.hpp"

namespace dorvek {
namespace {

std::vector<const SceneElement*> schedule_rows(const SceneModel& scene,
                                               const std::string& category) {
  std::vector<const SceneElement*> rows;
  for (const auto& [id, element] : scene.elements)
    if (element.category_label == category) rows.push_back(&element);
  return rows;
}

// The selected rows' elements framed in the 3D view.
void zoom_3d_to(App& app, const std::vector<std::int64_t>& ids) {
  ModelBox box = empty_model_box();
  bool any = false;
  for (const std::int64_t id : ids) {
    if (const SceneElement* element = app.scene->find_element(id)) {
      extend_box(box, element->box);
      any = true;
    }
  }
  app.open_view(ViewRef::default_3d());
  if (any) zoom_to_box(app.view3d_state, app.view3d, box);
}

}  // namespace

void schedule_view_ui(App& app, const ViewRef& view) {
  commands::ScheduleBarState& bar = app.schedule_bars[view.category];
  const std::vector<const SceneElement*> rows = schedule_rows(*app.scene, view.category);
  // Rows of elements that are gone no longer count as selected.
  std::erase_if(bar.selected_row_elements,
                [&](std::int64_t id) { return !app.scene->find_element(id); });
  bar.rows = rows.size();
  bar.elements = rows.size();
  ImGui::SetCursorPos({12, 10});
  ImGui::TextUnformatted(app.view_tab_title(view).c_str());
  commands::show_schedule_bar_actions(bar);
  ImGui::Separator();
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders |
                                ImGuiTableFlags_ScrollY | ImGuiTableFlags_Resizable;
  if (ImGui::BeginTable("schedule", 3, flags)) {
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("ID", ImGuiTableColumnFlags_WidthFixed, 90);
    ImGui::TableSetupColumn(std::string(tr("Имя")).c_str());
    ImGui::TableSetupColumn(std::string(tr("Уровень")).c_str());
    ImGui::TableHeadersRow();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(rows.size()));
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const SceneElement& element = *rows[static_cast<std::size_t>(i)];
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        const bool selected = bar.selected_row_elements.contains(element.id);
        const std::string id = std::to_string(element.id);
        if (ImGui::Selectable(id.c_str(), selected, ImGuiSelectableFlags_SpanAllColumns)) {
          // A click picks the row; Ctrl adds or removes it.
          if (!ImGui::GetIO().KeyCtrl) bar.selected_row_elements.clear();
          if (selected && ImGui::GetIO().KeyCtrl)
            bar.selected_row_elements.erase(element.id);
          else
            bar.selected_row_elements.insert(element.id);
        }
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(element.display_name.c_str());
        ImGui::TableNextColumn();
        std::string level;
        for (const SceneLevel& l : app.scene->levels)
          if (element.level && l.id == *element.level) level = l.name;
        ImGui::TextUnformatted(level.c_str());
      }
    }
    ImGui::EndTable();
  }

  // The bar's requests, now that it is drawn.
  if (std::exchange(bar.export_csv, false)) app.start_export(ExportFormat::Csv);
  if (std::exchange(bar.export_xlsx, false))
    app.status = std::string(tr("Экспорт XLSX пока недоступен в этой сборке DORVEK."));
  if (std::optional<std::vector<std::int64_t>> ids = std::exchange(bar.show_on_plan, {})) {
    app.selection = std::set<std::int64_t>(ids->begin(), ids->end());
    ++app.selection_revision;
    app.execute_command(commands::Command::of(commands::CommandId::OpenFloorPlan));
  }
  if (std::optional<std::vector<std::int64_t>> ids = std::exchange(bar.zoom_in_3d, {})) {
    app.selection = std::set<std::int64_t>(ids->begin(), ids->end());
    ++app.selection_revision;
    zoom_3d_to(app, *ids);
  }
}

void legend_view_ui(App& app) {
  std::set<std::string> types;
  std::size_t rooms = 0;
  for (const auto& [id, element] : app.scene->elements) {
    if (element.category_label == "Помещения") ++rooms;
    if (!element.display_name.empty())
      types.insert(element.category_label + "\x1f" + element.display_name);
  }
  const std::size_t materials = app.scene->geometry ? app.scene->geometry->materials.size() : 0;
  ImGui::SetCursorPos({12, 10});
  ImGui::TextUnformatted(tr_format("ЛЕГЕНДА МОДЕЛИ — {0}", app.scene->name).c_str());
  commands::show_legend_counts_line(types.size(), materials, rooms);
  ImGui::Separator();
}

}  // namespace dorvek
