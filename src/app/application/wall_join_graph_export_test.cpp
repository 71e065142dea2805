// "Граф стыков стен для Dynamo…" in the window: the save dialog offers the
// model's name with " - Wall Joins.dyn", a cancel writes nothing and says
// nothing, and a graph that cannot be made says why on the status line.

#include <filesystem>
#include <optional>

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
  app.adopt_loaded_model(LoadedModelPtr(new LoadedModel{std::move(model), {}, {}}));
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

  const fs::path target = dir / "Офис - Wall Joins.dyn";
  app.file_dialogs = std::make_shared<OneDialog>(target);
  export_wall_join_graph(app);
  EXPECT_EQ(app.status, "Граф соединений проверен для Autodesk Revit 2023 и файла RVT 2023.");
  EXPECT_FALSE(fs::exists(target)) << "a refused graph writes no file";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace dorvek
