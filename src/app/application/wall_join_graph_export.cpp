#include <filesystem>
#include <optional>
#include <set>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/native_wall_joins/wall_join_graph.hpp"

namespace dorvek {

void export_wall_join_graph(App& app) {
  if (!app.model || !app.file_dialogs) return;
  FileDialogRequest request;
  request.filters.push_back({"Dynamo", {"dyn"}});
  request.suggested_name = model_name(*app.model) + " - Wall Joins.dyn";
  const std::optional<std::filesystem::path> path = app.file_dialogs->save_file(request);
  if (!path) return;
  const std::set<ElementId> walls(app.selection.begin(), app.selection.end());
  auto pairs = export_wall_join_graph_file(*app.model, walls, *path);
  // The graph does nothing until it is run in Revit on this very copy: the
  // notice says so, and a graph not written says why, both until read.
  if (pairs)
    app.dialogs.error_notice = ErrorNotice{
        std::string(tr("Соединить стены в Revit 2023 (Dynamo)…")),
        tr_format("Граф сохранён. Откройте «{0}» в Dynamo для этой копии RVT, запустите граф и "
                  "сохраните модель в Revit. Пар стен: {1}.",
                  path->string(), *pairs)};
  else
    app.dialogs.error_notice =
        ErrorNotice{std::string(tr("Не удалось записать граф Dynamo")), std::move(pairs.error())};
}

}  // namespace dorvek
