// "Комплект листов в PDF…" in the window on real projects: the chosen
// sheets are drawn on a worker into one PDF the window offers to save, and
// it goes to the path the save dialog names, with the parts the pages leave
// out told beside the success; a sheet without paper says why and asks for
// no file; a set cancelled, or one whose model was edited meanwhile, gives
// no PDF and writes nothing.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/files/file_dialogs.hpp"
#include "src/i18n/language.hpp"
#include "src/model/load_job.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

class CountedDialog : public FileDialogs {
 public:
  explicit CountedDialog(fs::path answer) : answer_(std::move(answer)) {}
  int asked = 0;
  std::optional<fs::path> open_file(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<fs::path> save_file(const FileDialogRequest&) override {
    ++asked;
    return answer_;
  }

 private:
  fs::path answer_;
};

struct CorpusSet {
  const char* file;
  bool paper;
};

class SheetSetExportCorpus : public ::testing::TestWithParam<CorpusSet> {};

TEST_P(SheetSetExportCorpus, WritesTheSetOrSaysWhyNot) {
  set_current_language(Language::Russian);
  const fs::path path = quelmar::corpus::corpus_file(GetParam().file);
  if (!fs::exists(path)) GTEST_SKIP() << "no corpus";
  const fs::path dir =
      fs::temp_directory_path() / ("dorvek-sheet-set-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  App app = App::create({}, std::nullopt, false, dir);
  LoadProgress progress;
  auto loaded = load_model_file(progress, path, GetParam().file);
  ASSERT_TRUE(loaded) << loaded.error();
  app.adopt_loaded_model(LoadedModelPtr(new LoadedModel{std::move(*loaded)}));
  const fs::path target = dir / "set.pdf";
  auto dialog = std::make_shared<CountedDialog>(target);
  app.file_dialogs = dialog;
  app.status.clear();

  // The pages are drawn on a worker: the command returns at once with the
  // job running and the interface thread free.
  open_sheet_package(app, std::nullopt);
  ASSERT_TRUE(app.document.sheet_package_window);
  auto& window = *app.document.sheet_package_window;
  ASSERT_EQ(window.sheets.size(), 1u);
  EXPECT_TRUE(window.sheets[0].include);
  prepare_sheet_package(app);
  ASSERT_TRUE(app.document.sheet_set_job.active());
  EXPECT_EQ(app.document.sheet_set_count, 1u);
  EXPECT_TRUE(window.progress);
  const auto settle = [&](const auto& done) {
    for (int i = 0; i < 3000 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      app.poll_jobs();
    }
  };
  const auto prepared = [&] { return window.result || window.message; };
  settle(prepared);
  EXPECT_FALSE(window.progress);
  if (!GetParam().paper) {
    EXPECT_FALSE(window.result);
    EXPECT_EQ(window.message, "Лист A101: не удалось прочитать рамку и размер бумаги.");
    EXPECT_EQ(dialog->asked, 0);
  } else {
    ASSERT_TRUE(window.result) << window.message.value_or("");
    EXPECT_EQ(dialog->asked, 0) << "the PDF is offered, not saved unasked";
    ASSERT_EQ(window.result->omitted.size(), 1u);
    EXPECT_TRUE(window.result->omitted[0].starts_with("A100 — Unnamed: "));
    save_sheet_package(app);
    settle([&] { return !app.status.empty(); });
    EXPECT_EQ(dialog->asked, 1);
    EXPECT_TRUE(app.status.starts_with("Экспорт записан: " + target.string())) << app.status;
    EXPECT_NE(app.status.find("Эти части листов не войдут в PDF: A100 — Unnamed: "),
              std::string::npos)
        << app.status;
    EXPECT_TRUE(window.result) << "the prepared PDF went with the save";
    std::ifstream in(target, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
    in.close();
    const auto written = fs::file_size(target);

    // The model edited while the pages are drawn: no PDF to save, and the
    // file written before is kept.
    app.status.clear();
    prepare_sheet_package(app);
    ++app.model->revision;
    settle(prepared);
    EXPECT_FALSE(window.result);
    EXPECT_EQ(window.message, "Модель изменилась. Подготовьте PDF ещё раз.");

    // Cancelled: the job's result is dropped, nothing is asked or written.
    window.message.reset();
    app.status.clear();
    prepare_sheet_package(app);
    cancel_sheet_set_pdf(app);
    EXPECT_FALSE(app.document.sheet_set_job.active());
    EXPECT_FALSE(window.progress);
    EXPECT_EQ(app.status, "Экспорт отменён.");
    for (int i = 0; i < 200; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      app.poll_jobs();
    }
    EXPECT_FALSE(window.result);
    EXPECT_FALSE(window.message);
    EXPECT_EQ(dialog->asked, 1);
    EXPECT_EQ(fs::file_size(target), written);
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Files, SheetSetExportCorpus,
                         ::testing::Values(CorpusSet{"2023_02-03_OfficeLayout.rvt", true},
                                           CorpusSet{"2025_Actions_Sample.rvt", false}),
                         [](const auto& info) { return info.param.paper ? "Paper" : "NoPaper"; });

}  // namespace
}  // namespace dorvek
