// "Создать лист" of the new-sheet window on the built-in 2023 template:
// without a project it says so, and the writers' refusals reach the user
// before any save dialog is shown, the open model left as it was.

#include <array>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/save_dialog_test_support.hpp"
#include "src/i18n/language.hpp"
#include "src/model/load_job.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;
using test::OneSaveAnswer;

TEST(SheetCreationActionCorpus, TheWritersRefusalsComeBeforeAnyDialog) {
  set_current_language(Language::Russian);
  const fs::path dir =
      fs::temp_directory_path() / ("dorvek-sheet-creation-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  App app = App::create({}, std::nullopt, false, dir);
  SheetDialog dialog;
  dialog.number = "A-101";
  dialog.name = "Лист";
  auto none = create_sheet_command(app, dialog);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Нет открытого проекта");

  auto made = Model::from_rvt_bytes(
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file("2023_empty_doc_2023.rvt")),
      "Шаблон.rvt");
  ASSERT_TRUE(made) << made.error();
  app.adopt_loaded_model(LoadedModelPtr(new LoadedModel{std::move(made->first), {}, {}, {}}));
  auto never = std::make_shared<OneSaveAnswer>(dir / "never.rvt");
  app.file_dialogs = never;
  // The template's level takes the new plan; no sheet set is shipped, so
  // the sheet writer refuses after it.
  struct Case {
    const char* what;
    std::optional<std::int64_t> plan_level;
    std::array<double, 2> crop_max_mm;
    const char* refusal;
  };
  const Case cases[] = {
      {"a sheet alone", std::nullopt, {0, 0}, "Этот тип основной надписи не поддерживается."},
      {"with a new cropped plan",
       1905,
       {6000, 4000},
       "Этот тип основной надписи не поддерживается."},
      {"with a crop of no width",
       1905,
       {0, 4000},
       "Задайте две разные конечные точки прямоугольной области плана."},
      {"on another level",
       7,
       {6000, 4000},
       "Этот уровень и тип плана не поддерживаются для создания вида."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SheetDialog asked = dialog;
    asked.plan_level = c.plan_level;
    asked.plan_name = "План";
    asked.crop_max_mm = c.crop_max_mm;
    auto refused = create_sheet_command(app, asked);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), c.refusal);
  }
  EXPECT_EQ(never->asked, 0);
  EXPECT_FALSE(fs::exists(dir / "never.rvt"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace dorvek
