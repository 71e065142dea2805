/*
 * Checks the File menus as data: the tests build entry lists for different models and compare
 * captions, enabled flags, reasons, commands, actions and separators, without drawing anything. A
 * shared helper goes over whole lists to make sure that no entry is greyed without a reason or
 * enabled without an effect. The interface language is global state, so each test that compares
 * texts sets it before building its lists. Many checks address entries by index, so adding or
 * moving a menu entry means updating the numbers here too.
 */
#include "src/app/commands/file_menu.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "src/app/commands/command_availability.hpp"
#include "src/export/formats/export_format.hpp"
#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek::commands {
namespace {

// Fills the first three members by position: an open model, its release and its extension. The
// rest stay false, so this project has nothing to undo or redo, no sheets and no walls selected
// unless a test adds them.
FileMenuModel project(std::optional<int> version, std::string extension) {
  return {true, version, std::move(extension)};
}

// After the one positive case, each row breaks a single condition: the release, the extension, its
// letter case, a release that is not recorded, and a model that is not open.
TEST(FileMenuTest, ARevit2023ProjectIsExactlyAnRvtFileOfRelease2023) {
  struct Case {
    FileMenuModel model;
    bool expected;
  } cases[] = {
      {project(2023, "rvt"), true},  {project(2026, "rvt"), false},
      {project(2023, "rfa"), false}, {project(2023, "RVT"), false},
      {project({}, "rvt"), false},   {FileMenuModel{false, 2023, "rvt"}, false},
  };
  // A missing release is printed as 0 in the failure message.
  for (const Case& c : cases)
    EXPECT_EQ(is_revit_2023_project(c.model), c.expected)
        << c.model.extension << " " << c.model.rvt_version.value_or(0);
}

// Every greyed entry says why, in the interface language; none is a silent
// no-op: an enabled entry either runs a command or opens a submenu.
void expect_each_greyed_entry_says_why(const std::vector<FileMenuEntry>& entries) {
  // Works on any entry list, so each test can run it over the menus it has built.
  for (const FileMenuEntry& e : entries) {
    EXPECT_FALSE(e.caption.empty());
    // An enabled entry may have a reason as well, because the Dynamo graph keeps its instructions
    // while it can run. The reason is therefore required of greyed entries but not forbidden for
    // the others.
    if (e.enabled)
      EXPECT_TRUE(e.command || e.submenu != FileMenuSubmenu::None ||
                  e.action != FileMenuAction::None)
          << e.caption;
    else
      EXPECT_FALSE(e.reason.empty()) << e.caption;
  }
}

// Covers the document section and the two desktop submenus; the full desktop and tablet menus have
// tests of their own below.
TEST(FileMenuTest, WithoutAModelEveryDocumentEntryIsGreyedAndSaysWhy) {
  set_current_language(Language::Russian);
  // A default FileMenuModel is a closed one, with every flag false and no release or extension.
  const FileMenuModel none;
  for (const auto& entries :
       {file_menu_document_entries(none), import_menu_entries(none), export_menu_entries(none)}) {
    for (const FileMenuEntry& e : entries) {
      // Point clouds are the one import that needs no model.
      if (e.command && command_runs_without_model(*e.command)) continue;
      // Entries whose command needs no model were skipped above, so this says nothing about
      // whether they are enabled.
      EXPECT_FALSE(e.enabled) << e.caption;
    }
    expect_each_greyed_entry_says_why(entries);
  }
  // The first entry runs a command, so this pins the exact text that command_entry() gives without
  // a model.
  EXPECT_EQ(file_menu_document_entries(none).front().reason, "Откройте модель.");
}

TEST(FileMenuTest, TheSectionHoldsItsEntriesInOrderAndTheSubmenusOpenWithAModel) {
  set_current_language(Language::Russian);
  // A 2023 project meets the conditions of both the RVT entries and the 2023 entries, so most of
  // the section is enabled here.
  const std::vector<FileMenuEntry> entries = file_menu_document_entries(project(2023, "rvt"));
  // Has to be an ASSERT: the checks below index into the vector, and going on with a shorter one
  // would read past its end.
  ASSERT_EQ(entries.size(), 12u);
  EXPECT_EQ(entries[0].caption, "Передать 3D-вид в HTML…");
  EXPECT_EQ(entries[0].command, Command::of(CommandId::ExportHtml));
  EXPECT_EQ(entries[3].caption, "Перенести положение двери из ревизии…");
  // The edits, and the walls, go into another release's file from a project
  // of any release, never from a family or a model not read from Revit.
  EXPECT_EQ(entries[1].action, FileMenuAction::TransferEdits);
  EXPECT_EQ(entries[9].action, FileMenuAction::CoordinationCopyIntoTemplate);
  EXPECT_EQ(entries[10].action, FileMenuAction::TransferWalls);
  // The release does not matter here but the file kind does: a 2026 project enables both
  // transfers, while a 2023 family and an IFC model without a release grey them.
  for (const auto& [what, enabled] :
       {std::pair{project(2026, "rvt"), true}, std::pair{project(2023, "rfa"), false},
        std::pair{FileMenuModel{.open = true, .rvt_version = std::nullopt, .extension = "ifc"},
                  false}}) {
    // Index 1 passes on the session's edits and index 10 the walls; both follow is_revit_project()
    // and must give the same reason.
    for (const std::size_t i : {1u, 10u}) {
      const FileMenuEntry transfer = file_menu_document_entries(what)[i];
      EXPECT_EQ(transfer.enabled, enabled) << what.extension << " " << transfer.caption;
      if (!enabled) {
        EXPECT_EQ(transfer.reason, "Откройте проект RVT.") << what.extension;
      }
    }
  }
  // Import and export are told apart by their submenu value, which decides what list the drawing
  // code builds for them.
  EXPECT_EQ(entries[6].submenu, FileMenuSubmenu::Import);
  EXPECT_EQ(entries[7].submenu, FileMenuSubmenu::Export);
  EXPECT_TRUE(entries[6].enabled);
  EXPECT_TRUE(entries[7].enabled);
  expect_each_greyed_entry_says_why(entries);
  // "Создать лист Revit…" opens the new-sheet window of a Revit 2023 project.
  EXPECT_TRUE(entries[5].enabled);
  EXPECT_EQ(entries[5].action, FileMenuAction::NewSheet);
  // A Revit 2026 project, a 2023 family and a capitalised extension are told
  // what the Revit 2023 entries need.
  for (const FileMenuModel& other :
       {project(2026, "rvt"), project(2023, "rfa"), project(2023, "RVT")}) {
    const std::vector<FileMenuEntry> later = file_menu_document_entries(other);
    // These three come from different builders: window_entry(), native_elements_entry() and
    // new_sheet_entry(). The loop makes sure that they agree on the condition and on the wording.
    for (const std::size_t i : {3u, 4u, 5u}) {
      EXPECT_FALSE(later[i].enabled) << later[i].caption;
      EXPECT_EQ(later[i].reason, "Откройте проект RVT 2023.") << later[i].caption;
    }
  }
}

// The desktop menu entry by entry: its order, which entries work without a
// model, what each runs, and where the separators stand.
TEST(FileMenuTest, TheDesktopMenuHoldsItsEntriesInOrder) {
  set_current_language(Language::Russian);
  // One expected entry. `without_model` and `with_model` are the enabled flags in the two states;
  // everything else must be the same in both. The defaults let a row that only runs a command stop
  // after it.
  struct Row {
    const char* caption;
    bool without_model, with_model, separator_before;
    std::optional<Command> command;
    FileMenuAction action = FileMenuAction::None;
    FileMenuSubmenu submenu = FileMenuSubmenu::None;
  };
  // The two windows about RVT revisions are false in both columns, as they are greyed even with a
  // 2023 project open. The separator column is true only for the first document entry and for
  // "Закрыть".
  const Row rows[] = {
      {"Создать проект…   Ctrl+N", true, true, false, {}, FileMenuAction::NewProject},
      {"Открыть…   Ctrl+O", true, true, false, Command::of(CommandId::OpenModel)},
      {"Открыть с Revit Server…", true, true, false, Command::of(CommandId::RevitServer)},
      {"Сохранить   Ctrl+S", false, true, false, Command::of(CommandId::SaveRvt)},
      {"Сохранить как…   Ctrl+Shift+S", false, true, false, {}, FileMenuAction::SaveAs},
      {"Передать 3D-вид в HTML…", false, true, true, Command::of(CommandId::ExportHtml)},
      {"Записать изменения в другую версию проекта…",
       false,
       true,
       false,
       {},
       FileMenuAction::TransferEdits},
      {"Нативный экземпляр из ревизии RVT…", false, false, false, {}},
      {"Перенести положение двери из ревизии…", false, false, false, {}},
      {"Создать или добавить нативный элемент…",
       false,
       true,
       false,
       {},
       FileMenuAction::NativeElements},
      {"Создать лист Revit…", false, true, false, {}, FileMenuAction::NewSheet},
      {"Импорт", false, true, false, {}, FileMenuAction::None, FileMenuSubmenu::Import},
      {"Экспорт", false, true, false, {}, FileMenuAction::None, FileMenuSubmenu::Export},
      {"Координационная копия Revit 2026…",
       false,
       true,
       false,
       {},
       FileMenuAction::CoordinationCopy},
      {"Координационная копия в шаблон Revit…",
       false,
       true,
       false,
       {},
       FileMenuAction::CoordinationCopyIntoTemplate},
      {"Стены в шаблон другой версии Revit…",
       false,
       true,
       false,
       {},
       FileMenuAction::TransferWalls},
      {"Перекрытия и крыши…", false, true, false, {}, FileMenuAction::FloorsRoofs},
      {"Закрыть", false, true, true, {}, FileMenuAction::CloseDocument},
  };
  // Unlike the tablet menu, this one has the same number of entries with and without a model, so a
  // single table serves both lists.
  const std::vector<FileMenuEntry> none = desktop_file_menu_entries(FileMenuModel{});
  const std::vector<FileMenuEntry> open = desktop_file_menu_entries(project(2023, "rvt"));
  ASSERT_EQ(none.size(), std::size(rows));
  ASSERT_EQ(open.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    // Each row is checked against both lists. The pairs hold pointers, which avoids copying the
    // vectors and lets the failure message tell which list it was.
    for (const auto& [entries, enabled] :
         {std::pair{&none, row.without_model}, std::pair{&open, row.with_model}}) {
      const FileMenuEntry& e = (*entries)[i];
      EXPECT_EQ(e.caption, row.caption) << i;
      EXPECT_EQ(e.enabled, enabled)
          << row.caption << (entries == &none ? " without" : " with") << " a model";
      EXPECT_EQ(e.command, row.command) << row.caption;
      EXPECT_EQ(e.action, row.action) << row.caption;
      EXPECT_EQ(e.submenu, row.submenu) << row.caption;
      EXPECT_EQ(e.separator_before, row.separator_before) << row.caption;
    }
  }
  expect_each_greyed_entry_says_why(none);
  expect_each_greyed_entry_says_why(open);
  // Index 3 is the plain save, which needs a model, unlike the three entries before it.
  EXPECT_EQ(none[3].reason, "Откройте модель.");
}

// Reduces a list to its captions, so that a whole menu can be compared at once, order and length
// included.
std::vector<std::string> captions(const std::vector<FileMenuEntry>& entries) {
  std::vector<std::string> out;
  for (const FileMenuEntry& e : entries) out.push_back(e.caption);
  return out;
}

// Runs in English, which also shows that the captions follow the current language.
TEST(FileMenuTest, TheExportMenuOffersEveryFormatAndTheImportMenuEveryKind) {
  set_current_language(Language::English);
  const FileMenuModel open = project(2023, "rvt");
  const std::vector<FileMenuEntry> exports = export_menu_entries(open);
  // The Dynamo graph, the sheet set, the ten formats, then apart the
  // standalone 3D view, which runs with a model.
  ASSERT_EQ(exports.size(), 3 + std::size(kExportFormats));
  // Greyed because project() reports no sheets, even though the model is a 2023 project.
  EXPECT_EQ(exports[1].caption, "Sheet set to PDF…");
  EXPECT_FALSE(exports[1].enabled);
  // The formats start at index 2, after the graph and the sheet set, and keep the order of
  // kExportFormats. None of them has a separator; that is left to the viewer entry at the end.
  for (std::size_t i = 0; i < std::size(kExportFormats); ++i) {
    EXPECT_EQ(exports[2 + i].command, Command::export_to(kExportFormats[i]));
    EXPECT_EQ(exports[2 + i].caption, export_format_description(kExportFormats[i]));
    EXPECT_FALSE(exports[2 + i].separator_before);
  }
  EXPECT_EQ(exports.back().command, Command::of(CommandId::ExportHtml));
  EXPECT_EQ(exports.back().caption, "3D HTML — standalone interactive viewer");
  EXPECT_TRUE(exports.back().enabled);
  EXPECT_TRUE(exports.back().separator_before);
  expect_each_greyed_entry_says_why(exports);
  const std::vector<FileMenuEntry> imports = import_menu_entries(open);
  // All five kinds are listed whatever the model is; the reasons are left to the helper below.
  ASSERT_EQ(imports.size(), 5u);
  EXPECT_EQ(imports[0].caption, "IFC model…");
  expect_each_greyed_entry_says_why(imports);
  // The language outlives the test, so Russian is put back for whatever runs next. A failed ASSERT
  // above returns before this line, which is why the other tests that compare texts set the
  // language themselves.
  set_current_language(Language::Russian);
}

// The formats with a writer run from the menu once a model is open; every
// other format stays greyed with the reason, and no format runs without a
// model. The table holds each kind of answer, not every format.
TEST(FileMenuTest, OnlyTheFormatsThisBuildWritesAreOfferedForExport) {
  set_current_language(Language::Russian);
  const std::string not_built = "Недоступно в этой версии: экспорт ещё не встроен.";
  // PDF is the one format expected to have no writer. Once a format gains or loses one, its flag
  // here has to change.
  struct Case {
    ExportFormat format;
    bool written;
  } cases[] = {{ExportFormat::Csv, true},  {ExportFormat::Obj, true}, {ExportFormat::Glb, true},
               {ExportFormat::Gltf, true}, {ExportFormat::Stl, true}, {ExportFormat::Json, true},
               {ExportFormat::Dxf, true},  {ExportFormat::Svg, true}, {ExportFormat::Ifc, true},
               {ExportFormat::Pdf, false}};
  // Looks an entry up by its command, so this test does not depend on menu positions. A missing
  // format is recorded as a failure and an empty entry is returned, so the remaining cases still
  // run.
  const auto entry_of = [](const std::vector<FileMenuEntry>& entries, ExportFormat format) {
    for (const FileMenuEntry& e : entries)
      if (e.command == Command::export_to(format)) return e;
    ADD_FAILURE() << "no entry for format " << static_cast<int>(format);
    return FileMenuEntry{};
  };
  // A 2026 project is used on purpose: the format entries need an open model but not release 2023.
  const std::vector<FileMenuEntry> open = export_menu_entries(project(2026, "rvt"));
  const std::vector<FileMenuEntry> none = export_menu_entries(FileMenuModel{});
  for (const Case& c : cases) {
    const FileMenuEntry with_model = entry_of(open, c.format);
    EXPECT_EQ(with_model.enabled, c.written) << static_cast<int>(c.format);
    EXPECT_EQ(with_model.reason, c.written ? "" : not_built) << static_cast<int>(c.format);
    // Asks the availability function directly as well, so that the menu and the function behind it
    // cannot drift apart.
    EXPECT_EQ(command_unavailable_reason(Command::export_to(c.format)).has_value(), !c.written);
    // Without a model the written formats are greyed too, and PDF gives the missing model as its
    // reason, not the missing writer, because command_entry() checks the model first.
    EXPECT_FALSE(entry_of(none, c.format).enabled);
    EXPECT_EQ(entry_of(none, c.format).reason, "Откройте модель.");
  }
  // A format number past the list (a malformed script command) is refused,
  // never read past the table.
  EXPECT_EQ(command_unavailable_reason(Command{CommandId::Export, {}, 200}),
            std::optional<std::string_view>(not_built));
}

TEST(FileMenuTest, TheTabletMenuOffersItsFirstEntriesWithoutAModelAndNoUndoOrRedo) {
  set_current_language(Language::Russian);
  const std::vector<FileMenuEntry> entries = tablet_file_menu_entries(FileMenuModel{});
  // Comparing the complete list also proves that undo and redo are absent: it ends with "Экспорт",
  // the twelfth entry.
  EXPECT_EQ(
      captions(entries),
      (std::vector<std::string>{
          "Выбор языка", "Создать проект…", "Открыть RVT…", "Плагины", "Анализ BIM и облаков",
          "Сохранить RVT", "Сохранить как…", "Записать в другую версию…", "Передать 3D-вид в HTML…",
          "Создать или добавить нативный элемент…", "Создать лист Revit…", "Экспорт"}));
  // The language submenu stays enabled without a model, unlike the export submenu at the end of
  // the same list.
  EXPECT_EQ(entries[0].submenu, FileMenuSubmenu::Language);
  EXPECT_TRUE(entries[0].enabled);
  EXPECT_EQ(entries[2].command, Command::of(CommandId::OpenModel));
  EXPECT_TRUE(entries[2].enabled);
  // The new-project window and the analysis panel need no model.
  EXPECT_TRUE(entries[1].enabled);
  EXPECT_EQ(entries[1].action, FileMenuAction::NewProject);
  EXPECT_TRUE(entries[4].enabled);
  EXPECT_EQ(entries[4].action, FileMenuAction::CloudAnalysis);
  // The plug-ins window needs no model either.
  EXPECT_TRUE(entries[3].enabled);
  EXPECT_EQ(entries[3].command, Command::of(CommandId::PluginManager));
  // The first five entries work without a model; from the save entry at index 5 on, all must be
  // greyed for the same reason.
  for (std::size_t i = 5; i < entries.size(); ++i) {
    EXPECT_FALSE(entries[i].enabled) << entries[i].caption;
    EXPECT_EQ(entries[i].reason, "Откройте модель.") << entries[i].caption;
  }
  // The separator is set by index in the menu code, so this fails if an entry is inserted before
  // the save entry and that number is not adjusted.
  EXPECT_TRUE(entries[5].separator_before);
  expect_each_greyed_entry_says_why(entries);
}

TEST(FileMenuTest, TabletUndoAndRedoFollowTheStacks) {
  set_current_language(Language::Russian);
  // Each flag is set without the other, then neither, so a mix-up of the two stacks would show.
  struct Case {
    bool can_undo, can_redo;
  } cases[] = {{true, false}, {false, true}, {false, false}};
  for (const Case& c : cases) {
    FileMenuModel model = project(2026, "rvt");
    model.can_undo = c.can_undo;
    model.can_redo = c.can_redo;
    const std::vector<FileMenuEntry> entries = tablet_file_menu_entries(model);
    // Twelve fixed entries plus undo and redo, which therefore stand at 12 and 13.
    ASSERT_EQ(entries.size(), 14u);
    const FileMenuEntry& undo = entries[12];
    const FileMenuEntry& redo = entries[13];
    EXPECT_EQ(undo.caption, "Отменить");
    EXPECT_EQ(undo.action, FileMenuAction::Undo);
    // The separator belongs to the undo entry whether or not it is enabled, so the group looks the
    // same in each case.
    EXPECT_TRUE(undo.separator_before);
    EXPECT_EQ(undo.enabled, c.can_undo);
    EXPECT_EQ(redo.action, FileMenuAction::Redo);
    EXPECT_EQ(redo.enabled, c.can_redo);
    // Saving under a new name and passing the edits on do not depend on the undo stack, so they
    // stay enabled even when both flags are false.
    EXPECT_EQ(entries[6].action, FileMenuAction::SaveAs);
    EXPECT_TRUE(entries[6].enabled);
    EXPECT_EQ(entries[7].action, FileMenuAction::TransferEdits);
    EXPECT_TRUE(entries[7].enabled);
    EXPECT_TRUE(entries[11].enabled);  // the export submenu
    EXPECT_EQ(entries[11].submenu, FileMenuSubmenu::TabletExport);
    expect_each_greyed_entry_says_why(entries);
  }
}

// The tablet's "Экспорт" has the Dynamo graph, the sheet set as PDF and the
// formats (no HTML: the tablet menu has that entry itself); the graph runs
// for walls selected in a saved Revit 2023 project only, and says what it
// takes whether it runs or not; the sheet set runs for a document with
// sheets; a greyed entry says why, with or without a model.
FileMenuModel with_sheets(FileMenuModel model) {
  // Takes the model by value and returns the changed copy, so that it can be nested with
  // with_walls() around project().
  model.has_native_sheets = true;
  return model;
}

FileMenuModel with_walls(FileMenuModel model) {
  // Sets only the selection flag. The graph also needs a 2023 project, which the 2024 and 2026
  // cases below use to show that walls alone are not enough.
  model.join_graph_selection = true;
  return model;
}

// Must match the text in dynamo_graph_entry() character for character. The literals are split at
// other places there, but adjacent literals join into one string, so that makes no difference.
constexpr std::string_view kGraphHint =
    "Сохраните копию RVT 2023 и выделите минимум две стены. Откройте эту же копию в Revit 2023, "
    "запустите граф в Dynamo и сохраните модель в Revit.";

TEST(FileMenuTest, TheTabletExportMenuHasTheGraphTheSheetSetAndTheFormats) {
  set_current_language(Language::Russian);
  // `graph_reason` is expected whether or not the graph can run, so it needs a flag beside it.
  // `sheets_reason` is empty exactly when the sheet set is enabled and so serves as its own flag.
  struct Case {
    FileMenuModel model;
    bool graph_enabled;
    std::string graph_reason, sheets_reason;
  } cases[] = {
      {with_walls(with_sheets(project(2023, "rvt"))), true, std::string(kGraphHint), ""},
      {with_sheets(project(2023, "rvt")), false, std::string(kGraphHint), ""},
      {with_walls(project(2024, "rvt")), false, std::string(kGraphHint),
       "В документе нет листов Revit."},
      {with_walls(project(2026, "rvt")), false, std::string(kGraphHint),
       "В документе нет листов Revit."},
      {FileMenuModel{}, false, "Откройте модель.", "Откройте модель."},
  };
  // The first case meets every condition, the second lacks the selected walls, the next two have
  // the wrong release and no sheets, and the last has no model, where both entries fall back to
  // the common reason.
  for (const Case& c : cases) {
    const std::vector<FileMenuEntry> entries = tablet_export_menu_entries(c.model);
    // Two entries and the ten formats make 12, one fewer than the desktop submenu, which ends with
    // the HTML viewer.
    ASSERT_EQ(entries.size(), 2 + std::size(kExportFormats));
    EXPECT_EQ(captions(entries)[0], "Соединить стены в Revit 2023 (Dynamo)…");
    EXPECT_EQ(captions(entries)[1], "Комплект листов в PDF…");
    EXPECT_EQ(entries[0].enabled, c.graph_enabled);
    EXPECT_EQ(entries[0].action, FileMenuAction::WallJoinGraph);
    EXPECT_EQ(entries[0].reason, c.graph_reason);
    // The enabled flag is derived from the expected reason: an empty one means the document has
    // sheets.
    EXPECT_EQ(entries[1].enabled, c.sheets_reason.empty());
    EXPECT_EQ(entries[1].action, FileMenuAction::SheetSetPdf);
    EXPECT_EQ(entries[1].reason, c.sheets_reason);
    for (std::size_t i = 0; i < std::size(kExportFormats); ++i)
      EXPECT_EQ(entries[2 + i].command, Command::export_to(kExportFormats[i]));
    // The same format entries as the desktop submenu, greyed alike.
    const std::vector<FileMenuEntry> desktop = export_menu_entries(c.model);
    // Runs to the end of the tablet list, which is the shorter one, so the desktop's extra last
    // entry is left out and the index stays in range for both.
    for (std::size_t i = 2; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].enabled, desktop[i].enabled) << entries[i].caption;
      EXPECT_EQ(entries[i].reason, desktop[i].reason) << entries[i].caption;
    }
    expect_each_greyed_entry_says_why(entries);
  }
}

}  // namespace
}  // namespace dorvek::commands
