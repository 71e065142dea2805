/*
 * Builds the File menus of the desktop and the tablet as plain lists of entries, and draws such a
 * list with Dear ImGui. The small builders at the top turn the state of the open model into an
 * entry's enabled flag, its reason and what a click leaves, so the menu functions below stay
 * tables in display order. Drawing walks a list, builds a submenu's list when that submenu is
 * open, and records a click in the caller's FileMenuChoice instead of running it. No entries are
 * kept between calls: each show function rebuilds its list from the model it is given.
 */
#include "src/app/commands/file_menu.hpp"

#include <imgui.h>

#include "src/app/commands/command_availability.hpp"
#include "src/export/formats/export_format.hpp"
#include "src/i18n/tr.hpp"
#include "src/ui/item_labels.hpp"
#include "src/ui/language_picker.hpp"

namespace dorvek::commands {
namespace {

// The builders share this text, so every entry that lacks a model gives the same reason. It is
// looked up when an entry is built, hence in the language current at that moment.
std::string no_model() { return std::string(tr("Откройте модель.")); }

// `caption` is translated. An entry that runs `command`: greyed without a model (unless the command
// needs none) and while this build cannot run it.
FileMenuEntry command_entry(std::string_view caption, const Command& command,
                            const FileMenuModel& model) {
  // The braces fill the members by position: caption, command, submenu, enabled, reason. The
  // action and the separator keep their defaults, so a member inserted among the first five would
  // shift this list and the similar ones below.
  FileMenuEntry entry{std::string(caption), command, FileMenuSubmenu::None, true, {}};
  // The missing model is checked first, so it wins when both reasons apply: PDF export without a
  // model says to open one, and only with a model open does it say that this build cannot run it.
  if (!model.open && !command_runs_without_model(command)) {
    entry.enabled = false;
    entry.reason = no_model();
  } else if (const std::optional<std::string_view> why = command_unavailable_reason(command)) {
    entry.enabled = false;
    entry.reason = tr(*why);
  }
  return entry;
}

// An entry whose window has not landed in this build: greyed, saying so
// (or first what it would need of the model).
FileMenuEntry window_entry(std::string_view caption, bool needs_2023, const FileMenuModel& model) {
  // The entry is greyed whatever the model is; only the reason varies. With `needs_2023`, a 2026
  // project is told to open a 2023 one, while a 2023 project is told that the window is not built
  // in yet.
  FileMenuEntry entry{std::string(caption), std::nullopt, FileMenuSubmenu::None, false, {}};
  if (!model.open)
    entry.reason = no_model();
  else if (needs_2023 && !is_revit_2023_project(model))
    entry.reason = tr("Откройте проект RVT 2023.");
  else
    entry.reason = tr("Недоступно в этой версии: это окно ещё не встроено.");
  return entry;
}

// The submenu as a whole follows the open model, whatever its own entries would allow one by one.
FileMenuEntry submenu_entry(std::string_view caption, FileMenuSubmenu submenu,
                            const FileMenuModel& model) {
  FileMenuEntry entry{std::string(caption), std::nullopt, submenu, model.open, {}};
  if (!model.open) entry.reason = no_model();
  return entry;
}

// Declared ahead because the two functions call each other: a submenu entry draws a nested list of
// entries.
void show_entries(const std::vector<FileMenuEntry>& entries, const FileMenuModel& model,
                  FileMenuChoice& chosen);

// Draws one entry into the menu that is current in ImGui, as a nested menu or as a clickable item,
// with its separator above and its tooltip last.
void show_entry(const FileMenuEntry& entry, const FileMenuModel& model, FileMenuChoice& chosen) {
  if (entry.separator_before) ImGui::Separator();
  if (entry.submenu != FileMenuSubmenu::None) {
    // BeginMenu returns true only while the submenu is open, and EndMenu may be called only in
    // that case. For a greyed entry it returns false, so nothing nested is drawn.
    const bool open = ImGui::BeginMenu(entry.caption.c_str(), entry.enabled);
    describe_item(entry.caption, entry.enabled);
    if (open) {
      // The nested lists get the same `chosen`, so a click at any depth ends up in the one choice
      // the host reads.
      switch (entry.submenu) {
        // It takes neither the model nor `chosen`, so picking a language leaves nothing for the
        // host to run.
        case FileMenuSubmenu::Language: language_menu(); break;
        case FileMenuSubmenu::Import:
          show_entries(import_menu_entries(model), model, chosen);
          break;
        case FileMenuSubmenu::Export:
          show_entries(export_menu_entries(model), model, chosen);
          break;
        case FileMenuSubmenu::TabletExport:
          show_entries(tablet_export_menu_entries(model), model, chosen);
          break;
        // The test above already rules this value out; it is listed so that the switch names every
        // enumerator without a default.
        case FileMenuSubmenu::None: break;
      }
      ImGui::EndMenu();
    }
  } else {
    // The shortcut argument stays null because the desktop captions carry their shortcuts as text.
    // ImGui also derives the item's identity from the caption, so captions within one menu need to
    // differ.
    const bool clicked = ImGui::MenuItem(entry.caption.c_str(), nullptr, false, entry.enabled);
    // Screen tests find an entry by its caption, greyed or not.
    describe_item(entry.caption, entry.enabled);
    if (clicked) {
      // Each half is written only if the entry has it. A command entry therefore leaves
      // `chosen.action` as it was, and nothing here clears a choice from an earlier frame; that is
      // up to the caller.
      if (entry.command) chosen.command = entry.command;
      if (entry.action != FileMenuAction::None) chosen.action = entry.action;
    }
  }
  // ImGui does not report a disabled item as hovered without this flag, and the greyed entries are
  // the ones that mostly need the tooltip. The "%s" keeps a percent sign in a translation from
  // being read as a format.
  if (!entry.reason.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", entry.reason.c_str());
}

void show_entries(const std::vector<FileMenuEntry>& entries, const FileMenuModel& model,
                  FileMenuChoice& chosen) {
  for (const FileMenuEntry& entry : entries) show_entry(entry, model, chosen);
}

// A tablet entry that asks the host for an action needing a model.
FileMenuEntry action_entry(std::string_view caption, FileMenuAction action, bool enabled,
                           const FileMenuModel& model, std::string_view why_not = {}) {
  // `enabled` is taken as given and not combined with `model.open`, so the caller's condition has
  // to be false for a closed model. is_revit_project() checks that itself; flags such as
  // `has_native_sheets` rely on being false in a closed FileMenuModel.
  FileMenuEntry entry{std::string(caption), std::nullopt, FileMenuSubmenu::None, enabled, {}};
  entry.action = action;
  // `why_not` is used only for an open model that fails the condition. Callers that pass
  // `model.open` as the condition can leave it out, as that case cannot arise for them.
  if (!model.open)
    entry.reason = no_model();
  else if (!enabled)
    entry.reason = std::string(why_not);
  return entry;
}

// "Создать лист Revit…": the new-sheet window, for a Revit 2023 project.
FileMenuEntry new_sheet_entry(const FileMenuModel& model) {
  // is_revit_2023_project() is false without a model, so the checks below only choose which of the
  // two reasons a greyed entry gives.
  FileMenuEntry entry{std::string(tr("Создать лист Revit…")),
                      std::nullopt,
                      FileMenuSubmenu::None,
                      is_revit_2023_project(model),
                      {}};
  entry.action = FileMenuAction::NewSheet;
  if (!model.open)
    entry.reason = no_model();
  else if (!entry.enabled)
    entry.reason = tr("Откройте проект RVT 2023.");
  return entry;
}

// "Создать или добавить нативный элемент…": the native element window, for a
// Revit 2023 project.
FileMenuEntry native_elements_entry(const FileMenuModel& model) {
  // The desktop section and the tablet menu both call this, which keeps the caption, condition and
  // reason the same in both.
  return action_entry(tr("Создать или добавить нативный элемент…"), FileMenuAction::NativeElements,
                      is_revit_2023_project(model), model, tr("Откройте проект RVT 2023."));
}

// An entry that opens a window every window has, with or without a model.
FileMenuEntry always_entry(std::string_view caption, FileMenuAction action) {
  FileMenuEntry entry{std::string(caption), std::nullopt, FileMenuSubmenu::None, true, {}};
  entry.action = action;
  return entry;
}

// The graph restores the joins of the selected walls in Revit 2023 only, run
// on the very copy the editor saved. Its hover text says what it takes and
// what to do with the graph, whether it can be made now or not.
FileMenuEntry dynamo_graph_entry(const FileMenuModel& model) {
  // No `why_not` is passed: for an open model the hint below replaces the reason anyway, and
  // without a model action_entry() has already set the right one.
  FileMenuEntry entry =
      action_entry(tr("Соединить стены в Revit 2023 (Dynamo)…"), FileMenuAction::WallJoinGraph,
                   is_revit_2023_project(model) && model.join_graph_selection, model);
  // The reason is set even when the entry is enabled, and show_entry() shows any reason that is
  // not empty, so the instructions also appear while the graph can be made.
  if (model.open)
    entry.reason =
        tr("Сохраните копию RVT 2023 и выделите минимум две стены. Откройте эту же копию в Revit "
           "2023, запустите граф в Dynamo и сохраните модель в Revit.");
  return entry;
}

// A project read from a Revit file of any release: the edits it carries
// elsewhere start from that file.
bool is_revit_project(const FileMenuModel& model) {
  // Any release will do, but one must be recorded: a 2026 "rvt" passes, while an "rvt" without a
  // version, or a 2023 "rfa", does not.
  return model.open && model.rvt_version.has_value() && model.extension == "rvt";
}

// The sheet set needs sheets of the document's own.
FileMenuEntry sheet_set_pdf_entry(const FileMenuModel& model) {
  // Only the presence of sheets counts here, not the release or the extension.
  return action_entry(tr("Комплект листов в PDF…"), FileMenuAction::SheetSetPdf,
                      model.has_native_sheets, model, tr("В документе нет листов Revit."));
}

// The menu order is that of kExportFormats, and a format added there appears in both export menus.
// A format this build cannot write is still listed, greyed by command_entry().
void append_format_entries(std::vector<FileMenuEntry>& entries, const FileMenuModel& model) {
  for (const ExportFormat format : kExportFormats) {
    entries.push_back(
        command_entry(export_format_description(format), Command::export_to(format), model));
  }
}

}  // namespace

// Comparing the optional with 2023 is false when it is empty, so a model without a known release
// needs no check of its own.
bool is_revit_2023_project(const FileMenuModel& model) {
  return model.open && model.rvt_version == 2023 && model.extension == "rvt";
}

// The list has the same twelve entries for any model, and only their state differs.
// desktop_file_menu_entries() calls front() on it, so it must not become empty.
std::vector<FileMenuEntry> file_menu_document_entries(const FileMenuModel& model) {
  return {
      command_entry(tr("Передать 3D-вид в HTML…"), Command::of(CommandId::ExportHtml), model),
      action_entry(tr("Записать изменения в другую версию проекта…"), FileMenuAction::TransferEdits,
                   is_revit_project(model), model, tr("Откройте проект RVT.")),
      window_entry(tr("Нативный экземпляр из ревизии RVT…"), false, model),
      window_entry(tr("Перенести положение двери из ревизии…"), true, model),
      native_elements_entry(model),
      new_sheet_entry(model),
      submenu_entry(tr("Импорт"), FileMenuSubmenu::Import, model),
      submenu_entry(tr("Экспорт"), FileMenuSubmenu::Export, model),
      action_entry(tr("Координационная копия Revit 2026…"), FileMenuAction::CoordinationCopy,
                   model.open, model),
      action_entry(tr("Координационная копия в шаблон Revit…"),
                   FileMenuAction::CoordinationCopyIntoTemplate, model.open, model),
      action_entry(tr("Стены в шаблон другой версии Revit…"), FileMenuAction::TransferWalls,
                   is_revit_project(model), model, tr("Откройте проект RVT.")),
      action_entry(tr("Перекрытия и крыши…"), FileMenuAction::FloorsRoofs, model.open, model),
  };
}

std::vector<FileMenuEntry> desktop_file_menu_entries(const FileMenuModel& model) {
  std::vector<FileMenuEntry> entries{
      always_entry(tr("Создать проект…   Ctrl+N"), FileMenuAction::NewProject),
      command_entry(tr("Открыть…   Ctrl+O"), Command::of(CommandId::OpenModel), model),
      command_entry(tr("Открыть с Revit Server…"), Command::of(CommandId::RevitServer), model),
      command_entry(tr("Сохранить   Ctrl+S"), Command::of(CommandId::SaveRvt), model),
      action_entry(tr("Сохранить как…   Ctrl+Shift+S"), FileMenuAction::SaveAs, model.open, model),
  };
  // Built apart from the list above so that front() is the section's first entry and can take the
  // separator before the entries are moved over.
  std::vector<FileMenuEntry> document = file_menu_document_entries(model);
  document.front().separator_before = true;
  for (FileMenuEntry& entry : document) entries.push_back(std::move(entry));
  entries.push_back(action_entry(tr("Закрыть"), FileMenuAction::CloseDocument, model.open, model));
  // back() is "Закрыть" only because it was pushed just before; an entry added in between would
  // take the separator instead.
  entries.back().separator_before = true;
  return entries;
}

std::vector<FileMenuEntry> import_menu_entries(const FileMenuModel& model) {
  return {
      command_entry(tr("Модель IFC…"), Command::of(CommandId::ImportIfc), model),
      command_entry(tr("Геометрия из другого файла RVT…"),
                    Command::of(CommandId::ImportRvtGeometry), model),
      command_entry(tr("3D-модель (OBJ, STL, GLB, glTF)…"), Command::of(CommandId::ImportMesh),
                    model),
      command_entry(tr("Чертёж DXF на активный план…"), Command::of(CommandId::ImportDxf), model),
      command_entry(tr("Облака точек…"), Command::of(CommandId::PointClouds), model),
  };
}

// With ten formats this makes 13 entries: the graph, the sheet set, the formats at indices 2 to
// 11, and the HTML viewer set apart at the end.
std::vector<FileMenuEntry> export_menu_entries(const FileMenuModel& model) {
  std::vector<FileMenuEntry> entries{dynamo_graph_entry(model), sheet_set_pdf_entry(model)};
  append_format_entries(entries, model);
  entries.push_back(command_entry(tr("3D HTML — автономный интерактивный просмотрщик"),
                                  Command::of(CommandId::ExportHtml), model));
  entries.back().separator_before = true;
  return entries;
}

// The first two entries and the formats stand at the same indices as in export_menu_entries(), so
// the two lists can be compared by position.
std::vector<FileMenuEntry> tablet_export_menu_entries(const FileMenuModel& model) {
  std::vector<FileMenuEntry> entries{dynamo_graph_entry(model), sheet_set_pdf_entry(model)};
  append_format_entries(entries, model);
  return entries;
}

// The twelve fixed entries hold indices 0 to 11, and the separator below is set by index on number
// 5, the save entry. An entry inserted before it means changing that number.
std::vector<FileMenuEntry> tablet_file_menu_entries(const FileMenuModel& model) {
  // Written out instead of using submenu_entry(), which would grey it without a model.
  FileMenuEntry language{
      std::string(tr("Выбор языка")), std::nullopt, FileMenuSubmenu::Language, true, {}};
  std::vector<FileMenuEntry> entries{
      std::move(language),
      always_entry(tr("Создать проект…"), FileMenuAction::NewProject),
      command_entry(tr("Открыть RVT…"), Command::of(CommandId::OpenModel), model),
      command_entry(tr("Плагины"), Command::of(CommandId::PluginManager), model),
      always_entry(tr("Анализ BIM и облаков"), FileMenuAction::CloudAnalysis),
      command_entry(tr("Сохранить RVT"), Command::of(CommandId::SaveRvt), model),
      action_entry(tr("Сохранить как…"), FileMenuAction::SaveAs, model.open, model),
      action_entry(tr("Записать в другую версию…"), FileMenuAction::TransferEdits,
                   is_revit_project(model), model, tr("Откройте проект RVT.")),
      command_entry(tr("Передать 3D-вид в HTML…"), Command::of(CommandId::ExportHtml), model),
      native_elements_entry(model),
      new_sheet_entry(model),
      submenu_entry(tr("Экспорт"), FileMenuSubmenu::TabletExport, model),
  };
  // The document section starts after the analysis entry.
  entries[5].separator_before = true;
  // Undo and redo exist only with a model open, so the list has 12 or 14 entries. The separator
  // has to be set before redo is pushed, while back() is still the undo entry.
  if (model.open) {
    entries.push_back(action_entry(tr("Отменить"), FileMenuAction::Undo, model.can_undo, model,
                                   tr("Нечего отменять.")));
    entries.back().separator_before = true;
    entries.push_back(action_entry(tr("Повторить"), FileMenuAction::Redo, model.can_redo, model,
                                   tr("Нечего повторять.")));
  }
  return entries;
}

void show_tablet_file_menu(const FileMenuModel& model, FileMenuChoice& chosen) {
  show_entries(tablet_file_menu_entries(model), model, chosen);
}

// No entry of this list asks for a separator above the section; that flag is set only when the
// full desktop menu is built.
void show_file_menu_document_entries(const FileMenuModel& model, FileMenuChoice& chosen) {
  show_entries(file_menu_document_entries(model), model, chosen);
}

// Draws all 18 entries: five of its own, the twelve of the document section, and "Закрыть".
void show_desktop_file_menu(const FileMenuModel& model, FileMenuChoice& chosen) {
  show_entries(desktop_file_menu_entries(model), model, chosen);
}

}  // namespace dorvek::commands
