// "Координационная копия Revit 2026…" in the window: the save dialog offers
// the model's name with the year, a cancel writes and says nothing, every
// target the copy must not replace is refused with its reason and left as it
// was, and a copy made says where it went and reads as a Revit 2026 project.

#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/save_dialog_test_support.hpp"
#include "src/files/file_dialogs.hpp"
#include "src/i18n/language.hpp"
#include "src/model/load_job.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

using test::file_contents;
using OneDialog = test::OneSaveAnswer;

TEST(CoordinationCopyExport, RefusedTargetsStayAsTheyWereAndACopyReadsAs2026) {
  set_current_language(Language::Russian);
  const fs::path dir =
      fs::temp_directory_path() / ("dorvek-coordination-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  App app = App::create({}, std::nullopt, false, dir);

  // Nothing is loaded yet, so the command stops at its first check, before a dialog is asked for.
  auto none = coordination_copy_command(app, std::nullopt, 2026);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Нет открытого проекта");

  const fs::path own = dir / "Офис.rvt";
  const std::vector<std::uint8_t> source =
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file("2023_Revit_2023.rvt"));
  std::ofstream(own, std::ios::binary)
      .write(reinterpret_cast<const char*>(source.data()),
             static_cast<std::streamsize>(source.size()));
  auto opened = Model::from_rvt_bytes(source, "Офис.rvt");
  ASSERT_TRUE(opened) << opened.error();
  // The model came from bytes under a bare name, so its path is set by hand; the `own` and
  // `own_link` cases below expect the target to be recognised as this project's file.
  opened->first.path = own;
  app.adopt_loaded_model(LoadedModelPtr(new LoadedModel{std::move(opened->first), {}, {}, {}}));

  auto cancelled = std::make_shared<OneDialog>(std::nullopt);
  app.file_dialogs = cancelled;
  // Emptied first, so that the check after the cancel sees only what this command wrote, not a
  // message left by earlier steps.
  app.status.clear();
  EXPECT_TRUE(coordination_copy_command(app, std::nullopt, 2026));
  // The recorded request tells a cancelled dialog from a command that returned success without
  // asking, as it does when `file_dialogs` is null.
  ASSERT_TRUE(cancelled->request);
  EXPECT_EQ(cancelled->request->suggested_name, "Офис_координация_2026.rvt");
  EXPECT_TRUE(app.status.empty()) << app.status;

  const fs::path link = dir / "link.rvt", own_link = dir / "own-link.rvt",
                 locked = dir / "locked.rvt", other = dir / "other.rvt";
  std::ofstream(locked) << "x";
  std::ofstream(other) << "y";
  // The mode changes only after the content is written, since it then forbids writing; reading
  // stays allowed, so the contents can still be compared.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read);
  // `other` is an ordinary writable file, so this refusal comes from the target being a link.
  // `own_link` is a link too, but there the reason about the project's own file must win.
  fs::create_symlink(other, link);
  fs::create_symlink(own, own_link);
  struct Case {
    const char* what;
    fs::path target;
    // A fragment is enough: it is searched for inside the refusal, not compared with the whole of
    // it.
    const char* text;
  };
  const Case cases[] = {
      {"the open project's file", own, "Выберите отдельный файл для координационной копии."},
      {"a read-only file", locked, "доступен только для чтения"},
      {"a link to another file", link, "ссылка"},
      {"a link to the project's file", own_link,
       "Выберите отдельный файл для координационной копии."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = file_contents(c.target);
    app.file_dialogs = std::make_shared<OneDialog>(c.target);
    auto refused = coordination_copy_command(app, std::nullopt, 2026);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find(c.text), std::string::npos) << refused.error();
    EXPECT_EQ(file_contents(c.target), before);
    // Equal contents do not prove that the link is still a link, so that is checked by itself.
    EXPECT_TRUE(fs::is_symlink(link));
  }

  const fs::path target = dir / "copy.rvt";
  app.file_dialogs = std::make_shared<OneDialog>(target);
  auto written = coordination_copy_command(app, std::nullopt, 2026);
  ASSERT_TRUE(written) << written.error();
  EXPECT_NE(app.status.find("Координационная модель Revit 2026 сохранена в "), std::string::npos)
      << app.status;
  auto copy = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(target), "copy.rvt");
  ASSERT_TRUE(copy) << copy.error();
  // The source is a 2023 project and no template was passed, so 2026 here comes from the year
  // argument.
  EXPECT_EQ(copy->first.rvt_version, 2026u);
  EXPECT_EQ(file_contents(own).size(), source.size());
  fs::permissions(locked, fs::perms::owner_all);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace dorvek
