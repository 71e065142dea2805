// The sheets the project browser lists once a document is open: the file's
// own sheets with their numbers and names, and the editor's print sheet only
// for a project that has none.

#include "src/app/application/browser_sheets.hpp"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/views/views_state.hpp"
#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path = fs::temp_directory_path() /
                  ("dorvek_browser_sheets_" + std::to_string(::getpid()) + "_" +
                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

// Three sheets of a document, stored out of id order: the browser lists
// them by id.
NativeSheet resolved_sheet(ElementId id, std::string number, std::string name) {
  NativeSheet sheet;
  sheet.id = id;
  sheet.number = std::move(number);
  sheet.name = std::move(name);
  sheet.layout_resolved = true;
  return sheet;
}
const std::vector<NativeSheet> kThreeSheets = {
    resolved_sheet(412, "A102", "Second Floor"),
    resolved_sheet(397, "A101", "Ground Floor"),
    resolved_sheet(530, "S-1", "Sections"),
};

LoadedModelPtr document(std::optional<std::string> kind, std::size_t sheet_count) {
  LoadedModelPtr loaded = make_loaded_model("doc", {{"Level 1", 0.0}}, 0);
  loaded->model.document_kind = std::move(kind);
  for (std::size_t i = 0; i < sheet_count; ++i)
    loaded->model.native_sheets[kThreeSheets[i].id] = kThreeSheets[i];
  return loaded;
}

std::vector<std::string> browser_sheet_titles(const App& app) {
  std::vector<std::string> titles;
  for (const ViewRef& view : browser_sheet_views(app)) titles.push_back(app.view_tab_title(view));
  return titles;
}

TEST(BrowserSheetsTest, TheDocumentsOwnSheetsAndTheDefaultOnlyForAProjectWithout) {
  set_current_language(Language::Russian);
  const std::string editor_sheet = "Лист А-101: План этажа (Level 1)";
  const std::vector<std::string> one = {"Лист A102: Second Floor"};
  const std::vector<std::string> three = {"Лист A101: Ground Floor", "Лист A102: Second Floor",
                                          "Лист S-1: Sections"};
  struct Case {
    const char* what;
    std::optional<std::string> kind;
    std::size_t sheets;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {"a project without sheets", "rvt", 0, {editor_sheet}},
      {"a project made in the editor", std::nullopt, 0, {editor_sheet}},
      {"a project with one sheet", "rvt", 1, one},
      {"a project with three sheets", "rvt", 3, three},
      {"a family", "rfa", 0, {}},
      {"a family template", "rft", 0, {}},
      {"a project template", "rte", 0, {}},
      {"a project template with its sheets", "rte", 3, three},
  };
  TempDir dir;
  for (const Case& c : cases) {
    App app = App::create({}, std::nullopt, false, dir.path);
    app.adopt_loaded_model(document(c.kind, c.sheets));
    EXPECT_EQ(browser_sheet_titles(app), c.listed) << c.what;
    // The editor's sheet list is what is compared for unsaved sheet changes.
    EXPECT_EQ(app.sheets.size(), c.listed == std::vector{editor_sheet} ? 1u : 0u) << c.what;
    EXPECT_TRUE(app.open_document_is_saved()) << c.what;
  }
}

// A sheet opened from the browser gets a tab of its own that shows its
// number and name; opened again it is the same tab.
TEST(BrowserSheetsTest, OpeningASheetShowsItsNumberAndNameInItsTab) {
  set_current_language(Language::Russian);
  TempDir dir;
  App app = App::create({}, std::nullopt, false, dir.path);
  app.adopt_loaded_model(document("rvt", 3));
  const std::vector<ViewRef> listed = browser_sheet_views(app);
  ASSERT_EQ(listed.size(), 3u);
  const std::size_t tabs = app.views->view_tabs.size();
  app.open_view(listed[2]);
  ASSERT_EQ(app.views->view_tabs.size(), tabs + 1);
  ASSERT_TRUE(app.active_view());
  EXPECT_EQ(*app.active_view(), (ViewRef{ViewRef::Kind::NativeSheet, 530, {}}));
  EXPECT_EQ(app.view_tab_title(*app.active_view()), "Лист S-1: Sections");
  app.open_view(listed[0]);
  app.open_view(listed[2]);
  EXPECT_EQ(app.views->view_tabs.size(), tabs + 2);
  // A sheet the document no longer holds keeps a plain title.
  EXPECT_EQ(app.view_tab_title({ViewRef::Kind::NativeSheet, 9999, {}}), "Лист Revit");
  // In English the prefix is translated and the document's texts are not.
  set_current_language(Language::English);
  EXPECT_EQ(app.view_tab_title(listed[0]), "Sheet A101: Ground Floor");
  set_current_language(Language::Russian);
}

// "Создать лист А3" from a floor plan's menu or the print sheets' header:
// with no writer of sheets into the document, the plan's own print sheet
// opens where there is one, and otherwise the status says why none is made;
// neither the model nor the sheets change, and the document stays saved.
TEST(BrowserSheetsTest, AnA3SheetRequestOpensThePlansOwnSheetOrSaysWhyNoneIsMade) {
  set_current_language(Language::Russian);
  const std::string refused =
      "Лист А3 не создан: запись новых листов в файл Revit ещё не встроена. Модель не изменена.";
  struct Case {
    const char* what;
    std::optional<std::string> kind;
    std::size_t sheets;
    std::size_t level;
    std::string status;
    std::optional<ViewRef> opened;
  };
  const Case cases[] = {
      {"the plan of the editor's sheet", "rvt", 0, 0,
       "Открыт лист этого плана: Лист А-101: План этажа (Level 1).",
       ViewRef{ViewRef::Kind::Sheet, 0, {}}},
      {"another plan", "rvt", 0, 1, refused, std::nullopt},
      {"a project with sheets of its own", "rvt", 3, 0, refused, std::nullopt},
      {"a family", "rfa", 0, 0, refused, std::nullopt},
  };
  TempDir dir;
  for (const Case& c : cases) {
    App app = App::create({}, std::nullopt, false, dir.path);
    app.adopt_loaded_model(document(c.kind, c.sheets));
    const std::vector<SheetDef> sheets = app.sheets;
    const std::uint64_t revision = app.model->revision;
    const std::optional<ViewRef> before = app.active_view();
    BrowserRequests requests;
    requests.create_layout = {{c.level, "Level 1"}};
    carry_out_browser_requests(app, requests);
    EXPECT_EQ(app.status, c.status) << c.what;
    EXPECT_EQ(app.active_view(), c.opened ? c.opened : before) << c.what;
    EXPECT_EQ(app.sheets, sheets) << c.what;
    EXPECT_EQ(app.model->revision, revision) << c.what;
    EXPECT_TRUE(app.open_document_is_saved()) << c.what;
  }
}

}  // namespace
}  // namespace dorvek
