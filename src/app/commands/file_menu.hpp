#pragma once

// The document section of the desktop File menu, below its create, open and
// save entries: passing the 3D view on as HTML, the native-authoring
// entries of a Revit 2023 project, and the "Импорт" and "Экспорт"
// submenus; and the whole "Файл" menu of the tablet command bar, which has
// the language, create, open, plug-in and analysis entries first and its
// own document section with save, export, undo and redo. The entries are data first, so that what
// is offered and why an entry is greyed can be checked without drawing; drawing never acts, it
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
  bool can_undo = false;           // the model's undo stack is not empty
  bool can_redo = false;           // its redo stack is not empty
  bool has_native_sheets = false;  // the document read sheets of its own
  // What the wall-join graph takes besides a Revit 2023 project: the model
  // has its file and no unsaved change, and at least two walls are
  // selected, each of the document or of this session's edit commands.
  bool join_graph_selection = false;
};

// A Revit 2023 project: a model read from Revit 2023 whose recorded
// extension is exactly "rvt" (a family, a template or "RVT" is not one).
bool is_revit_2023_project(const FileMenuModel& model);

enum class FileMenuSubmenu : std::uint8_t { None, Import, Export, TabletExport, Language };

// What an entry asks of the host that is not a command of the set: the
// save dialog, a step of the history, the new-project window, the
// point-cloud analysis panel, the new-sheet window.
enum class FileMenuAction : std::uint8_t {
  None,
  SaveAs,
  Undo,
  Redo,
  NewProject,
  CloudAnalysis,
  NewSheet,
  // The Dynamo graph restoring the joins of the selected walls.
  WallJoinGraph,
  // The native element window, for a door or window from revisions.
  NativeElements,
  // The list of the project's floors and roofs.
  FloorsRoofs,
  // The open document goes and the home screen shows; unsaved work asks.
  CloseDocument,
  // The document's native sheets as one PDF.
  SheetSetPdf,
  // The open model's geometry as DirectShapes in the built-in Revit 2026
  // project, written to a new file.
  CoordinationCopy,
  // The session's edits written into a copy of the project another Revit
  // release saved, picked next.
  TransferEdits,
  // The open project's plain walls rebuilt in a template of another Revit
  // release, picked next.
  TransferWalls,
  // The coordination copy into a template the user picks next, of its
  // release.
  CoordinationCopyIntoTemplate
};

struct FileMenuEntry {
  std::string caption;             // translated
  std::optional<Command> command;  // what a click runs; none for a submenu or an unbuilt window
  FileMenuSubmenu submenu = FileMenuSubmenu::None;
  bool enabled = false;
  std::string reason;  // translated; why the entry is greyed, empty when enabled
  FileMenuAction action = FileMenuAction::None;
  bool separator_before = false;
};

// The section's entries in menu order; every one greyed without a model.
std::vector<FileMenuEntry> file_menu_document_entries(const FileMenuModel& model);
// The desktop "Файл" menu in order: a new project, opening a file or a
// Revit Server model and the two saves (their shortcuts in the captions),
// the document section after a separator, and "Закрыть" after another.
// Without a model the saves, the section and "Закрыть" are greyed.
std::vector<FileMenuEntry> desktop_file_menu_entries(const FileMenuModel& model);
// The submenus' entries: imports of IFC, another RVT's geometry, 3D models,
// a DXF drawing and point clouds; exports of the HTML view, the Dynamo
// wall-join graph and one per export format.
std::vector<FileMenuEntry> import_menu_entries(const FileMenuModel& model);
std::vector<FileMenuEntry> export_menu_entries(const FileMenuModel& model);
// The tablet's "Экспорт": the Dynamo wall-join graph, the sheet set as PDF
// and one entry per export format (the 3D view as HTML has its own entry in
// the tablet menu).
std::vector<FileMenuEntry> tablet_export_menu_entries(const FileMenuModel& model);

// The tablet "Файл" menu in order. Without a model its document entries are
// greyed and undo and redo are left out.
std::vector<FileMenuEntry> tablet_file_menu_entries(const FileMenuModel& model);

// What a click in a drawn menu chose: a command, or an action of the host.
struct FileMenuChoice {
  std::optional<Command> command;
  FileMenuAction action = FileMenuAction::None;
};
// Draws the tablet menu inside an open menu; a choice of a language takes
// effect at once.
void show_tablet_file_menu(const FileMenuModel& model, FileMenuChoice& chosen);

// Draws the section inside an open menu; a click leaves its command or
// action in `chosen` (replacing what it held).
void show_file_menu_document_entries(const FileMenuModel& model, FileMenuChoice& chosen);
// The same for the whole desktop menu.
void show_desktop_file_menu(const FileMenuModel& model, FileMenuChoice& chosen);

}  // namespace dorvek::commands
