#pragma once

// The window's dialogs and notices while they are open: the modal notice of
// a failure, the report window, the save-before-opening question, the
// new-project and new-sheet windows with what the user typed in them, and
// the MCP window. Plain data owned by the application object and touched
// only on the interface thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/app/dialogs/project_dialogs_state.hpp"

namespace dorvek {

// The sheet the new-sheet window starts with: what the model gives (a free
// number, the crop area around the selection, the levels a new plan can go
// on) and what the user fills in.
struct SheetDialog {
  // The view placed on the sheet: none, a new floor plan on a level, or
  // (once the title block search lands) an existing plan view.
  std::optional<std::int64_t> plan_level;
  std::string number;
  std::string name;
  std::string designed_by;
  std::string title_block_name;
  std::int64_t title_block_type_id = 0;                           // 0: the project offers none
  std::vector<std::pair<std::int64_t, std::string>> plan_levels;  // level id, name
  std::string plan_name;
  std::array<double, 2> crop_min_mm{0, 0};
  std::array<double, 2> crop_max_mm{0, 0};
  bool crop_to_area = true;
  // Why "Создать лист" cannot write the sheet yet, shown under the button
  // once it was pressed.
  std::optional<std::string> refusal;
};

// A failure that needs attention: a modal notice with a title and the reason.
struct ErrorNotice {
  std::string title;
  std::string detail;
};

struct ReportWindow {
  std::string title;
  std::string text;
};

// The new-project window's inputs, kept while it is open.
struct NewProjectForm {
  std::string name;
  std::uint32_t year = 2026;
};

// A template chosen in the new-project window, being read: once adopted it
// becomes an unnamed project of `name` (checked to be of `year` when set).
struct PendingNewProject {
  std::string name;
  std::optional<std::uint32_t> year;
  std::filesystem::path template_path;
};

struct RenameDialog {
  std::int64_t id = 0;  // the type, group type or level
  std::string name;
};

struct DialogsState {
  std::optional<ReportWindow> report_window;
  std::optional<ErrorNotice> error_notice;
  // The save-before-opening question about the parked model is open.
  bool unsaved_changes_prompt = false;
  // "Закрыть" asked whether to close the document without saving it.
  bool close_unsaved_prompt = false;
  // "Открыть или создать проект Revit" (Ctrl+N, the start screen, the File
  // menus), with what was typed in it, and the template chosen there while
  // it is being read.
  bool new_project_dialog_open = false;
  NewProjectForm new_project_form;
  std::optional<PendingNewProject> pending_new_project;
  // The new-sheet window while it is open.
  std::optional<SheetDialog> sheet_dialog;
  bool mcp_window_open = false;
  // "Переименовать" while it is open: what is renamed and the name typed so far.
  std::optional<RenameDialog> rename_dialog;
  // The top bar's MCP pill was clicked on the start screen: its MCP page opens.
  bool home_mcp_section_open = false;
  // The units, levels and project information dialogs.
  ProjectDialogsState project;
};

}  // namespace dorvek
