/*
 * Answers from the open model and window state, changing neither, which sheets exist, what title
 * each has now and whether the editor adds one.
 */
#include "src/app/application/browser_sheets.hpp"

#include "src/app/application/app.hpp"
#include "src/app/commands/sheet_dialog_setup.hpp"
#include "src/model/model.hpp"

namespace dorvek {

std::optional<ModelSheetTitle> model_sheet_title(const Model& model, std::int64_t id) {
  const auto it = model.native_sheets.find(id);
  if (it == model.native_sheets.end()) return std::nullopt;
  commands::SheetTitle title = commands::current_sheet_title(model, it->second);
  return ModelSheetTitle{id, std::move(title.number), std::move(title.name)};
}

// Any kind other than "rvt" gives false, even with no sheets.
bool model_takes_default_sheet(const Model& model) {
  // A document without a kind was made in the editor or imported: a project.
  return model.document_kind.value_or("rvt") == "rvt" && model.native_sheets.empty();
}

// The second field is a sheet id for NativeSheet but a position in app.sheets for Sheet, so a
// print sheet's ref holds only while that list keeps its order. Native sheets 7 and 40 plus one
// print sheet give 7, 40, 0.
std::vector<ViewRef> browser_sheet_views(const App& app) {
  std::vector<ViewRef> out;
  if (app.model)
    for (const auto& [id, sheet] : app.model->native_sheets)
      out.push_back({ViewRef::Kind::NativeSheet, id, {}});
  for (std::size_t i = 0; i < app.sheets.size(); ++i)
    out.push_back({ViewRef::Kind::Sheet, static_cast<std::int64_t>(i), {}});
  return out;
}

}  // namespace dorvek
