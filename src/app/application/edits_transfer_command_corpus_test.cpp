// "Записать изменения в другую версию проекта…" in the window with real
// files: the picked copy's release names the result, a refusal comes before
// any dialog, every target the result must not replace is refused and left
// as it was, a replaced file keeps its backup, and the written file reads
// as the copy's release with the session's edit. A copy that is no Revit
// file reaches the user as the file operation's notice.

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
#include "src/files/safe_write.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/load_job.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kComments = -1010106;  // ALL_MODEL_INSTANCE_COMMENTS
constexpr ElementId kInstance = 312290;       // a free instance both copies hold alike
const std::string kComment = "Перенесено из окна";

using test::file_contents;
using test::OneSaveAnswer;

quelmar::SharedBytes corpus_bytes(const std::string& name) {
  return quelmar::SharedBytes(quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name)));
}

TEST(EditsTransferCommandCorpus, WritesTheEditedCopyOnlyWhereItMay) {
  set_current_language(Language::Russian);
  const fs::path dir =
      fs::temp_directory_path() / ("dorvek-edits-transfer-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  App app = App::create({}, std::nullopt, false, dir);
  const quelmar::SharedBytes copy = corpus_bytes("2026_02-03_OfficeLayout.rvt");

  auto none = transfer_edits_command(app, copy);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Нет открытого проекта");

  const fs::path own = dir / "Офис.rvt";
  const std::vector<std::uint8_t> source =
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file("2023_02-03_OfficeLayout.rvt"));
  std::ofstream(own, std::ios::binary)
      .write(reinterpret_cast<const char*>(source.data()),
             static_cast<std::streamsize>(source.size()));
  auto opened = Model::from_rvt_bytes(source, "Офис.rvt");
  ASSERT_TRUE(opened) << opened.error();
  opened->first.path = own;
  app.adopt_loaded_model(LoadedModelPtr(new LoadedModel{std::move(opened->first), {}, {}, {}}));

  // Nothing edited yet, and a project of another history: refused before
  // the user is asked anything.
  for (const auto& [name, text] :
       {std::pair{"2026_02-03_OfficeLayout.rvt", "В сеансе нет правок для переноса."},
        std::pair{"2026_empty_doc_2026.rvt", "Файлы имеют разную историю проекта."}}) {
    if (std::string(name) == "2026_empty_doc_2026.rvt") {
      ASSERT_TRUE(app.model->apply_edit(edit::SetParam{kInstance, kComments, kComment}));
    }
    auto dialog = std::make_shared<OneSaveAnswer>(dir / "never.rvt");
    app.file_dialogs = dialog;
    auto refused = transfer_edits_command(app, corpus_bytes(name));
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error(), text);
    EXPECT_EQ(dialog->asked, 0) << name;
    EXPECT_FALSE(fs::exists(dir / "never.rvt"));
  }

  auto cancelled = std::make_shared<OneSaveAnswer>(std::nullopt);
  app.file_dialogs = cancelled;
  app.status.clear();
  EXPECT_TRUE(transfer_edits_command(app, copy));
  ASSERT_TRUE(cancelled->request);
  EXPECT_EQ(cancelled->request->suggested_name, "Офис_2026.rvt");
  EXPECT_TRUE(app.status.empty()) << app.status;

  const fs::path link = dir / "link.rvt", locked = dir / "locked.rvt", other = dir / "other.rvt";
  std::ofstream(locked) << "x";
  std::ofstream(other) << "y";
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read);
  fs::create_symlink(other, link);
  struct Case {
    const char* what;
    fs::path target;
    const char* text;
  };
  const Case cases[] = {
      {"the open project's file", own, "Для результата другой версии выберите отдельный файл."},
      {"a read-only file", locked, "доступен только для чтения"},
      {"a link to another file", link, "ссылка"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = file_contents(c.target);
    app.file_dialogs = std::make_shared<OneSaveAnswer>(c.target);
    auto refused = transfer_edits_command(app, copy);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find(c.text), std::string::npos) << refused.error();
    EXPECT_EQ(file_contents(c.target), before);
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(file_contents(own).size(), source.size());

  // An existing file is replaced, its content kept in its backup.
  app.file_dialogs = std::make_shared<OneSaveAnswer>(other);
  auto written = transfer_edits_command(app, copy);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(app.status.rfind("Изменения записаны в ", 0), 0u) << app.status;
  EXPECT_NE(app.status.find(", Revit 2026."), std::string::npos) << app.status;
  EXPECT_EQ(file_contents(backup_path_for(other)), "y");
  auto reread = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(other), "other.rvt");
  ASSERT_TRUE(reread) << reread.error();
  EXPECT_EQ(reread->first.rvt_version, 2026u);
  const Element* e = reread->first.element(kInstance);
  const auto* comment = e ? find_param(*e, kComments) : nullptr;
  const auto* text = comment ? std::get_if<quelmar::ParamValue::Text>(&comment->value) : nullptr;
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->value, kComment);
  EXPECT_TRUE(app.model->has_unsaved_changes());
  EXPECT_EQ(file_contents(own).size(), source.size());

  // Through the file job's hand-over: a picked file that is no Revit file.
  app.dialogs.error_notice.reset();
  FileJobResult picked;
  picked.outcome = FileJobResult::Outcome::Picked;
  picked.name = "копия.rvt";
  picked.bytes = quelmar::SharedBytes(std::vector<std::uint8_t>(4096, 0x5a));
  FileJobSpec spec;
  spec.kind = FileJobKind::TransferEdits;
  app.apply_picked_file(spec, std::move(picked));
  ASSERT_TRUE(app.dialogs.error_notice);
  EXPECT_EQ(app.dialogs.error_notice->title, "Операция с файлом прервана");
  EXPECT_EQ(app.dialogs.error_notice->detail.rfind("Файл «копия.rvt»: ", 0), 0u)
      << app.dialogs.error_notice->detail;

  fs::permissions(locked, fs::perms::owner_all);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace dorvek
