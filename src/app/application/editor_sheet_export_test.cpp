// The export and new-sheet buttons of an editor sheet's settings row: the
// sheet's plan goes on its paper, at its scale, to the path the save dialog
// names, checked by programs nobody here wrote (pdfinfo, qpdf, expat's
// reading of the SVG's size); a sheet whose level is gone, a cancelled
// dialog and a project of another release write nothing and say why.

#include "src/app/application/editor_sheet_export.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/app/application/app.hpp"
#include "src/app/application/open_model.hpp"
#include "src/app/application/save_dialog_test_support.hpp"
#include "src/app/application/sheet_settings_host.hpp"
#include "src/app/dialogs/sheet_settings_row.hpp"
#include "src/i18n/language.hpp"
#include "src/model/model.hpp"
#include "tests/support/command_output.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

struct Dir {
  fs::path path = fs::temp_directory_path() / ("dorvek-editor-sheet-" + std::to_string(::getpid()));
  Dir() { fs::create_directories(path); }
  ~Dir() { fs::remove_all(path); }
};

App app_with_sheet(const fs::path& dir) {
  set_current_language(Language::Russian);
  App app = App::create({}, std::nullopt, false, dir);
  app.adopt_loaded_model(make_loaded_model("Дом", {{"Этаж 1", 0.0}, {"Этаж 2", 3000.0}}, 1));
  app.sheets = {SheetDef{"А-101", "План этажа", "DORVEK 2026", 1, 100}};
  return app;
}

void finish_export(App& app) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (app.document.export_job && std::chrono::steady_clock::now() < until) {
    app.poll_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(app.document.export_job) << "the export never finished";
}

TEST(EditorSheetExport, TheSheetGoesOnItsPaperWhereTheDialogSays) {
  const Dir dir;
  struct Case {
    const char* what;
    bool pdf;
    SheetFormat format;
    const char* file;
    const char* expected;  // in pdfinfo's or the SVG's own words
  } cases[] = {
      {"PDF on A3", true, SheetFormat::A3, "a3.pdf", "1190.55 x 841.89 pts"},
      {"PDF on A4, the default", true, SheetFormat::A4, "a4.pdf", "841.89 x 595.276 pts"},
      {"SVG on A1", false, SheetFormat::A1, "a1.svg", "width=\"841mm\" height=\"594mm\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    App app = app_with_sheet(dir.path);
    store_sheet_choices(app.project_dialogs.project_data, 0, c.format, std::nullopt);
    const fs::path target = dir.path / c.file;
    auto dialog = std::make_shared<test::OneSaveAnswer>(target);
    app.file_dialogs = dialog;
    SheetSettingsResult pressed;
    (c.pdf ? pressed.export_pdf : pressed.export_svg) = true;
    carry_out_sheet_row(app, 0, pressed);
    finish_export(app);
    ASSERT_EQ(dialog->asked, 1);
    ASSERT_TRUE(dialog->request->suggested_name);
    EXPECT_EQ(dialog->request->suggested_name->find("А-101 - План этажа"), 0u)
        << *dialog->request->suggested_name;
    ASSERT_TRUE(fs::exists(target)) << app.status;
    EXPECT_NE(app.status.find(target.string()), std::string::npos) << app.status;
    if (c.pdf) {
      EXPECT_NE(testing::command_output("pdfinfo '" + target.native() + "'").find(c.expected),
                std::string::npos);
      EXPECT_NE(testing::command_output("qpdf --check '" + target.native() + "'")
                    .find("No syntax or stream encoding errors"),
                std::string::npos);
    } else {
      EXPECT_NE(test::file_contents(target).find(c.expected), std::string::npos);
    }
  }
}

TEST(EditorSheetExport, NothingIsWrittenWhenTheSheetCannotBeDrawnOrTheUserCancels) {
  const Dir dir;
  {
    App app = app_with_sheet(dir.path);
    app.sheets[0].level_index = 7;  // its level was removed
    auto dialog = std::make_shared<test::OneSaveAnswer>(dir.path / "gone.pdf");
    app.file_dialogs = dialog;
    carry_out_sheet_row(app, 0, {.export_pdf = true});
    EXPECT_FALSE(app.document.export_job);
    EXPECT_EQ(dialog->asked, 0);
    EXPECT_EQ(app.status, "Лист «А-101» не выведен: выберите этаж, план которого он показывает.");
  }
  {
    App app = app_with_sheet(dir.path);
    auto dialog = std::make_shared<test::OneSaveAnswer>(std::nullopt);
    app.file_dialogs = dialog;
    carry_out_sheet_row(app, 0, {.export_svg = true});
    finish_export(app);
    EXPECT_EQ(dialog->asked, 1);
    EXPECT_TRUE(fs::is_empty(dir.path));
  }
  {
    App app = app_with_sheet(dir.path);
    app.file_dialogs.reset();
    carry_out_sheet_row(app, 0, {.export_svg = true});
    EXPECT_FALSE(app.document.export_job);
    EXPECT_EQ(app.status, "Окно сохранения файла недоступно: экспорт не записан.");
  }
}

// The new-sheet button opens the new-sheet window of a Revit 2023 project,
// whose writer makes the sheet in the file; in any other project it says so
// and adds no sheet the save could not write.
TEST(EditorSheetExport, NewSheetOpensTheNewSheetWindowOfARevit2023Project) {
  const Dir dir;
  struct Case {
    const char* what;
    std::optional<std::uint32_t> version;
    const char* name;
    bool window;
  } cases[] = {
      {"Revit 2023 project", 2023, "Дом.rvt", true},
      {"Revit 2022 project", 2022, "Дом.rvt", false},
      {"Revit 2023 template", 2023, "Дом.rte", false},
      {"no release", std::nullopt, "Дом.rvt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    App app = app_with_sheet(dir.path);
    app.model->rvt_version = c.version;
    app.model->original_name = c.name;
    app.status.clear();
    carry_out_sheet_row(app, 0, {.new_sheet = true});
    EXPECT_EQ(app.dialogs.sheet_dialog.has_value(), c.window);
    EXPECT_EQ(app.sheets.size(), 1u);
    EXPECT_EQ(app.status,
              c.window ? "" : "Новый лист Revit создаётся только в проекте Revit 2023.");
  }
}

}  // namespace
}  // namespace dorvek
