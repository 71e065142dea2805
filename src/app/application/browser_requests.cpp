// The project browser's requests, carried out after the browser has drawn.

#include <algorithm>
#include <string>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/window_services.hpp"
#include "src/app/cloud_panel/cloud_panel.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {
namespace {

void replace_selection(App& app, const std::vector<std::int64_t>& ids) {
  app.selection = std::set<std::int64_t>(ids.begin(), ids.end());
  ++app.selection_revision;
}

// A new sheet would be one no save writes: the editor has no writer of
// sheets into the document, and a save refuses while the window holds
// sheets it cannot write. So the request opens the print sheet the plan
// has already, and otherwise says why none is made, the model and its
// sheets unchanged.
void carry_out_create_layout(App& app, const std::pair<std::size_t, std::string>& layout) {
  const auto existing = std::ranges::find(app.sheets, layout.first, &SheetDef::level_index);
  if (existing != app.sheets.end()) {
    const ViewRef sheet{ViewRef::Kind::Sheet, existing - app.sheets.begin(), {}};
    app.open_view(sheet);
    app.status = tr_format("Открыт лист этого плана: {0}.", app.view_tab_title(sheet));
    return;
  }
  app.status = std::string(
      tr("Лист А3 не создан: запись новых листов в файл Revit ещё не встроена. Модель не "
         "изменена."));
}

}  // namespace

void carry_out_browser_requests(App& app, const BrowserRequests& requests) {
  if (requests.open_view) app.open_view(*requests.open_view);
  if (requests.select_ids) {
    replace_selection(app, *requests.select_ids);
    app.status = tr_format("Выбрано: {0}", app.selection.size());
  }
  if (requests.ungroup_selection_group) {
    // The group made from the selection goes; its elements stay as they are.
    const std::size_t index = *requests.ungroup_selection_group;
    if (index < app.selection_groups.size()) {
      const std::string name = app.selection_groups[index].name;
      app.selection_groups.erase(app.selection_groups.begin() + static_cast<std::ptrdiff_t>(index));
      app.status = tr_format("Группа «{0}» разгруппирована.", name);
    }
  }
  if (requests.ungroup_instance && app.model) {
    const ElementId group = *requests.ungroup_instance;
    // The members are read before the group is dissolved: afterwards no
    // group names them.
    const std::set<ElementId> members = app.model->group_member_ids(group);
    if (auto done = app.model->ungroup(group); done) {
      app.selection = members;
      ++app.selection_revision;
      app.status = tr_format("Разгруппирован экземпляр {0}.", group);
    } else {
      app.status = done.error();
    }
  }
  if (requests.instance_from_selection && app.model) {
    std::vector<ElementId> selected(app.selection.begin(), app.selection.end());
    if (auto made = app.model->create_group_instance(*requests.instance_from_selection,
                                                     std::move(selected));
        made) {
      app.status = std::string(
          tr("Создан экземпляр группы. При сохранении RVT будут проверены родные слоты и "
             "размещение."));
    } else {
      app.status = made.error();
    }
  }
  if (requests.create_layout && app.model) carry_out_create_layout(app, *requests.create_layout);
  if (requests.rename && app.model)
    app.dialogs.rename_dialog = RenameDialog{requests.rename->first, requests.rename->second};
  if (requests.cloud_show_in_3d || requests.cloud_delete) {
    WindowServices services(app);
    // Both ignore an index the list no longer holds.
    if (requests.cloud_show_in_3d)
      zoom_to_cloud(*app.cloud_panel, services, *requests.cloud_show_in_3d);
    if (requests.cloud_delete) remove_point_cloud(*app.cloud_panel, *requests.cloud_delete);
  }
  // The plan does not collect the picked point pairs yet, so starting the
  // alignment tool would leave the user clicking into nothing: the request
  // says so and points to the automatic fit; the active tool stays. A cloud
  // gone by now is ignored like the other cloud entries.
  if (requests.cloud_align && *requests.cloud_align < app.cloud_panel->point_clouds.size())
    app.status = tr_format(
        "Облако «{0}»: совмещение по 2 точкам на плане пока недоступно; используйте «Авто (ICP "
        "+ пол Z)» в панели облаков точек.",
        app.cloud_panel->point_clouds[*requests.cloud_align].title);
  if (requests.open_analysis_panel) app.cloud_panel->open = true;
  if (requests.open_linked_files) app.links.open = true;
  if (requests.open_model_legend) app.execute_command(Command::of(CommandId::ModelLegend));
}

}  // namespace dorvek
