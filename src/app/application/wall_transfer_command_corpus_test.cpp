// "Стены в шаблон другой версии Revit…" in the window with real files: a
// project that is more than plain walls is refused before any dialog, an
// empty project goes into the built-in Revit 2026 project or into a picked
// template of that release, named after the project and the template's
// year, and a family picked as the template reaches the user as the file
// operation's notice.

#include <filesystem>
#include <optional>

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

quelmar::SharedBytes corpus_bytes(const std::string& name) {
  return quelmar::SharedBytes(quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name)));
}

void adopt(App& app, std::expected<std::pair<Model, ReadStats>, std::string> made) {
  ASSERT_TRUE(made) << made.error();
  app.adopt_loaded_model(LoadedModelPtr(new LoadedModel{std::move(made->first), {}, {}, {}}));
}

TEST(WallTransferCommandCorpus, WritesOnlyWhatTheTemplateCanHold) {
  set_current_language(Language::Russian);
  const fs::path dir =
      fs::temp_directory_path() / ("dorvek-wall-transfer-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  App app = App::create({}, std::nullopt, false, dir);

  auto none = transfer_walls_command(app, std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Нет открытого проекта");

  // Furniture and doors have no sample wall to be copied from.
  adopt(app, Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(
                                       quelmar::corpus::corpus_file("2023_02-03_OfficeLayout.rvt")),
                                   "Офис.rvt"));
  auto never = std::make_shared<OneSaveAnswer>(dir / "never.rvt");
  app.file_dialogs = never;
  auto refused = transfer_walls_command(app, corpus_bytes("2026_empty_doc_2026.rvt"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Перенос стен требует проекта, содержащего только прямые стены без проёмов и "
            "присоединений.");
  EXPECT_EQ(never->asked, 0);

  // An empty project: into the built-in 2026 project, then into a picked
  // template, whose release names the file.
  adopt(app, Model::new_project("Дом", 2023));
  auto cancelled = std::make_shared<OneSaveAnswer>(std::nullopt);
  app.file_dialogs = cancelled;
  app.status.clear();
  EXPECT_TRUE(transfer_walls_command(app, std::nullopt));
  ASSERT_TRUE(cancelled->request);
  EXPECT_EQ(cancelled->request->suggested_name, "Дом_стены_2026.rvt");
  EXPECT_TRUE(app.status.empty()) << app.status;
  for (const std::optional<std::string>& picked :
       {std::optional<std::string>(), std::optional<std::string>("2026_empty_doc_2026.rvt")}) {
    SCOPED_TRACE(picked.value_or("built-in"));
    const fs::path target = dir / (picked ? "picked.rvt" : "built-in.rvt");
    app.file_dialogs = std::make_shared<OneSaveAnswer>(target);
    auto written =
        transfer_walls_command(app, picked ? std::optional(corpus_bytes(*picked)) : std::nullopt);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(app.status.rfind("Записано стен: 0. Тип «пустой проект», Revit 2026, ", 0), 0u)
        << app.status;
    auto reread = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(target), "out.rvt");
    ASSERT_TRUE(reread) << reread.error();
    EXPECT_EQ(reread->first.rvt_version, 2026u);
    ASSERT_TRUE(reread->first.project_info);
    EXPECT_EQ(reread->first.project_info->name, "Дом");
  }

  // Through the file job's hand-over: a family is no template.
  app.dialogs.error_notice.reset();
  FileJobResult family;
  family.outcome = FileJobResult::Outcome::Picked;
  family.name = "GM.rfa";
  family.bytes = corpus_bytes("2023_GM_Blank-4dcf3659.rfa");
  FileJobSpec spec;
  spec.kind = FileJobKind::TransferWalls;
  app.apply_picked_file(spec, std::move(family));
  ASSERT_TRUE(app.dialogs.error_notice);
  EXPECT_EQ(app.dialogs.error_notice->title, "Операция с файлом прервана");
  EXPECT_EQ(app.dialogs.error_notice->detail.rfind("Файл «GM.rfa»: ", 0), 0u)
      << app.dialogs.error_notice->detail;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace dorvek
