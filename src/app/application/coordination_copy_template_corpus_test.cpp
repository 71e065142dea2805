// "Координационная копия в шаблон Revit…" with real files: the picked
// template's release names the copy and is the release it is written in,
// and a file that is no project to build in reaches the user as the file
// operation's notice, nothing written.

#include <algorithm>
#include <filesystem>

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

quelmar::SharedBytes corpus_bytes(const std::string& name) {
  return quelmar::SharedBytes(quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name)));
}

TEST(CoordinationCopyTemplateCorpus, APickedTemplatesReleaseNamesAndHoldsTheCopy) {
  set_current_language(Language::Russian);
  const fs::path dir =
      fs::temp_directory_path() / ("dorvek-coordination-template-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  App app = App::create({}, std::nullopt, false, dir);
  auto opened = Model::from_rvt_bytes(
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file("2023_Revit_2023.rvt")),
      "Офис.rvt");
  ASSERT_TRUE(opened) << opened.error();
  const std::size_t meshed = std::ranges::count_if(
      opened->first.elements, [](const auto& entry) { return !entry.second.parts.empty(); });
  app.adopt_loaded_model(LoadedModelPtr(new LoadedModel{std::move(opened->first), {}, {}, {}}));

  const fs::path target = dir / "copy.rvt";
  auto dialog = std::make_shared<test::OneSaveAnswer>(target);
  app.file_dialogs = dialog;
  auto written = coordination_copy_into_template(app, corpus_bytes("2023_empty_doc_2023.rvt"));
  ASSERT_TRUE(written) << written.error();
  ASSERT_TRUE(dialog->request);
  ASSERT_TRUE(dialog->request->suggested_name);
  EXPECT_TRUE(dialog->request->suggested_name->ends_with("_координация_2023.rvt"))
      << *dialog->request->suggested_name;
  auto copy = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(target), "copy.rvt");
  ASSERT_TRUE(copy) << copy.error();
  EXPECT_EQ(copy->first.rvt_version, 2023u);
  EXPECT_GT(copy->first.elements.size(), 0u);
  EXPECT_LE(copy->first.elements.size(), meshed);

  // Through the file job's hand-over: a family is no project to build in.
  fs::remove(target);
  app.dialogs.error_notice.reset();
  FileJobResult family;
  family.outcome = FileJobResult::Outcome::Picked;
  family.name = "GM.rfa";
  family.bytes = corpus_bytes("2023_GM_Blank-4dcf3659.rfa");
  FileJobSpec spec;
  spec.kind = FileJobKind::CoordinationCopy;
  app.apply_picked_file(spec, std::move(family));
  ASSERT_TRUE(app.dialogs.error_notice);
  EXPECT_EQ(app.dialogs.error_notice->title, "Операция с файлом прервана");
  EXPECT_EQ(app.dialogs.error_notice->detail.rfind("Файл «GM.rfa»: ", 0), 0u)
      << app.dialogs.error_notice->detail;
  EXPECT_FALSE(fs::exists(target));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace dorvek
