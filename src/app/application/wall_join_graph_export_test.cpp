// "Соединить стены в Revit 2023 (Dynamo)…" in the window: the save dialog
// offers the model's name with " - Wall Joins.dyn", a cancel writes nothing
// and says nothing, and a graph that cannot be made says why in a notice.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/files/file_dialogs.hpp"
#include "src/i18n/language.hpp"
#include "src/model/load_job.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// Answers the one dialog with `answer` and keeps what it was asked.
class OneDialog : public FileDialogs {
 public:
  explicit OneDialog(std::optional<fs::path> answer) : answer_(std::move(answer)) {}
  std::optional<FileDialogRequest> asked;
  std::optional<fs::path> open_file(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<fs::path> save_file(const FileDialogRequest& request) override {
    asked = request;
    return answer_;
  }

 private:
  std::optional<fs::path> answer_;
};

TEST(WallJoinGraphExport, TheDialogOffersTheGraphsNameAndARefusalSaysWhy) {
  set_current_language(Language::Russian);
  const fs::path dir =
      fs::temp_directory_path() / ("dorvek-join-export-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  App app = App::create({}, std::nullopt, false, dir);
  Model model;
  model.name = "Офис.rvt";
  model.rvt_version = 2022;
  app.adopt_loaded_model(LoadedModelPtr(new LoadedModel{std::move(model), {}, {}, {}}));
  app.selection = {1, 2};

  auto cancelled = std::make_shared<OneDialog>(std::nullopt);
  app.file_dialogs = cancelled;
  app.status.clear();
  export_wall_join_graph(app);
  ASSERT_TRUE(cancelled->asked);
  EXPECT_EQ(cancelled->asked->suggested_name, "Офис - Wall Joins.dyn");
  ASSERT_EQ(cancelled->asked->filters.size(), 1u);
  EXPECT_EQ(cancelled->asked->filters[0].extensions, std::vector<std::string>{"dyn"});
  EXPECT_TRUE(app.status.empty()) << app.status;
  EXPECT_FALSE(app.dialogs.error_notice);

  const fs::path target = dir / "Офис - Wall Joins.dyn";
  app.file_dialogs = std::make_shared<OneDialog>(target);
  export_wall_join_graph(app);
  ASSERT_TRUE(app.dialogs.error_notice);
  EXPECT_EQ(app.dialogs.error_notice->title, "Не удалось записать граф Dynamo");
  EXPECT_EQ(app.dialogs.error_notice->detail,
            "Граф соединений проверен для Autodesk Revit 2023 и файла RVT 2023.");
  EXPECT_FALSE(fs::exists(target)) << "a refused graph writes no file";
  fs::remove_all(dir);
}

// The File menu offers the graph only for what it can join: two walls or
// more of the document or of this session's edit commands, in a file that
// is saved. An element authored here, a door, one wall, an unsaved change
// or a model without its file grey it.
TEST(WallJoinGraphExport, TheEntryTakesTwoWallsOrMoreOfASavedFile) {
  const fs::path dir =
      fs::temp_directory_path() / ("dorvek-join-entry-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  constexpr ElementId kAuthored = kFirstCustomElementId;
  const auto model_with = [&](bool saved, bool has_file) {
    Model model;
    model.name = "Офис.rvt";
    model.rvt_version = 2023;
    if (has_file) model.path = dir / "Офис.rvt";
    for (const auto& [id, ifc] : {std::pair<ElementId, std::string>{1, "IFCWALLSTANDARDCASE"},
                                  {2, "IFCWALL"},
                                  {-1, "IFCWALLSTANDARDCASE"},
                                  {3, "IFCDOOR"},
                                  {kAuthored, "IFCWALLSTANDARDCASE"}}) {
      Element e(id, {});
      e.ifc = ifc;
      model.elements.emplace(id, std::move(e));
    }
    model.revision = saved ? model.saved_revision : model.saved_revision + 1;
    return model;
  };
  struct Case {
    const char* what;
    std::set<std::int64_t> selection;
    bool saved, has_file, offered;
  } cases[] = {
      {"two walls of the document", {1, 2}, true, true, true},
      {"a wall of an edit command", {1, -1}, true, true, true},
      {"one wall", {1}, true, true, false},
      {"a door with the walls", {1, 2, 3}, true, true, false},
      {"a wall authored here", {1, kAuthored}, true, true, false},
      {"an id of no element", {1, 99}, true, true, false},
      {"an unsaved change", {1, 2}, false, true, false},
      {"no file", {1, 2}, true, false, false},
  };
  for (const Case& c : cases) {
    App app = App::create({}, std::nullopt, false, dir);
    app.adopt_loaded_model(
        LoadedModelPtr(new LoadedModel{model_with(c.saved, c.has_file), {}, {}, {}}));
    app.selection = c.selection;
    EXPECT_EQ(file_menu_model(app).join_graph_selection, c.offered) << c.what;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace dorvek
