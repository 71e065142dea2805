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
  app.status = pairs ? tr_format("Граф стыков стен для Dynamo сохранён: {0}. Соединений: {1}.",
                                 path->string(), *pairs)
                     : std::move(pairs.error());
}

}  // namespace dorvek
