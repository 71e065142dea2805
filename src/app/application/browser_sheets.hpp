#pragma once

// The sheets of the open document as the project browser and the view tabs
// show them: the document's own sheets with their numbers and names, and the
// editor's print sheet, which only a project without sheets of its own gets.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dorvek {

struct Model;
struct App;
struct ViewRef;

// A sheet of the document with the number and name it has now: those of its
// latest sheet-properties edit, else the ones read from the file; none when
// the document holds no sheet of that id.
struct ModelSheetTitle {
  std::int64_t id = 0;
  std::string number;
  std::string name;
  friend bool operator==(const ModelSheetTitle&, const ModelSheetTitle&) = default;
};
std::optional<ModelSheetTitle> model_sheet_title(const Model& model, std::int64_t id);

// Whether the editor gives the document its own print sheet when it opens:
// only a project without a sheet of its own gets one. A family or a template
// has no sheets to print, and a project with sheets lists those; a sheet the
// file does not hold shown beside them would look like one of them.
bool model_takes_default_sheet(const Model& model);

// The sheets the project browser lists: the document's own in ascending id
// order, then the editor's print sheets in their order.
std::vector<ViewRef> browser_sheet_views(const App& app);

}  // namespace dorvek
