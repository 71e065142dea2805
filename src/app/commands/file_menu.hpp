#pragma once

// The document section of the desktop File menu, below its create, open and
// save entries: passing the 3D view on as HTML, the native-authoring
// entries of a Revit 2023 project, and the "Импорт" and "Экспорт"
// submenus. The entries are data first, so that what is offered and why an
// entry is greyed can be checked without drawing; drawing never acts, it
// leaves the chosen command for the host to run after the menu is drawn.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/app/commands/command.hpp"

namespace dorvek::commands {

// What the section needs of the open model, if any.
struct FileMenuModel {
  bool open = false;
  std::optional<int> rvt_version;  // the Revit release the model was read from
  std::string extension;           // as recorded with the model, without the dot
};

// A Revit 2023 project: a model read from Revit 2023 whose recorded
// extension is exactly "rvt" (a family, a template or "RVT" is not one).
bool is_revit_2023_project(const FileMenuModel& model);

enum class FileMenuSubmenu : std::uint8_t { None, Import, Export };

struct FileMenuEntry {
  std::string caption;             // translated
  std::optional<Command> command;  // what a click runs; none for a submenu or an unbuilt window
  FileMenuSubmenu submenu = FileMenuSubmenu::None;
  bool enabled = false;
  std::string reason;  // translated; why the entry is greyed, empty when enabled
};

// The section's entries in menu order; every one greyed without a model.
std::vector<FileMenuEntry> file_menu_document_entries(const FileMenuModel& model);
// The submenus' entries: imports of IFC, another RVT's geometry, 3D models,
// a DXF drawing and point clouds; exports of the HTML view, the Dynamo
// wall-join graph and one per export format.
std::vector<FileMenuEntry> import_menu_entries(const FileMenuModel& model);
std::vector<FileMenuEntry> export_menu_entries(const FileMenuModel& model);

// Draws the section inside an open menu; a click leaves its command in
// `chosen` (replacing what it held).
void show_file_menu_document_entries(const FileMenuModel& model, std::optional<Command>& chosen);

}  // namespace dorvek::commands
