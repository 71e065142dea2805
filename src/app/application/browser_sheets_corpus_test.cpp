// Every real file opened in the window: the project browser's sheets are
// the document's own, with the numbers and names the file report's walk of
// the sheet records reads, one row each in id order; only a project without
// a sheet gets the editor's print sheet, and a family or template none.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_views/file_report.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/browser_sheets.hpp"
#include "src/i18n/language.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

struct FileSheets {
  std::string name;
  std::string skipped;  // why the file was not compared, if it was not
  std::vector<std::string> listed;
  std::vector<std::string> expected;
};

// The rows the file's sheet records give, as an English window titles them.
std::vector<std::string> expected_rows(const fs::path& path, const std::string& name,
                                       std::string& skipped) {
  auto file = quelmar::RvtFile::open_path(path.string());
  if (!file) {
    skipped = "reopen: " + file.error().display();
    return {};
  }
  auto report = quelmar::read_file_report(*file);
  if (!report) {
    skipped = "report: " + report.error().display();
    return {};
  }
  std::map<std::int64_t, std::string> by_id;  // a later copy of a sheet is its current one
  for (const quelmar::ReportedSheet& sheet : report->sheets)
    by_id[sheet.id] = "Sheet " + sheet.number + ": " + sheet.name;
  std::vector<std::string> rows;
  for (const auto& [id, row] : by_id) rows.push_back(row);
  const std::optional<std::string> kind = document_kind_of(name);
  if (rows.empty() && kind.value_or("rvt") == "rvt") rows.push_back("editor sheet");
  return rows;
}

TEST(BrowserSheetsCorpus, EveryDocumentListsItsOwnSheets) {
  const auto names = quelmar::corpus::corpus_files();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  set_current_language(Language::English);
  const fs::path data =
      fs::temp_directory_path() / ("dorvek_browser_sheets_corpus_" + std::to_string(::getpid()));
  fs::create_directories(data);
  const auto start = std::chrono::steady_clock::now();
  std::vector<FileSheets> results(names.size());
  // The window's state is one at a time; loading and the record walk are not.
  std::mutex window;
  tbb::parallel_for(std::size_t{0}, names.size(), [&](std::size_t i) {
    FileSheets& r = results[i];
    r.name = names[i];
    const fs::path path = quelmar::corpus::corpus_file(r.name);
    LoadProgress progress;
    LoadResult loaded = load_model_file(progress, path, r.name);
    if (!loaded) {
      r.skipped = "refused: " + loaded.error();
      return;
    }
    r.expected = expected_rows(path, r.name, r.skipped);
    if (!r.skipped.empty()) return;
    LoadedModelPtr model(new LoadedModel(std::move(*loaded)));
    // The window's work uses the pool: isolated, the thread holding the lock
    // never takes up another file's iteration while it waits there (that
    // iteration would wait for the lock it holds).
    tbb::this_task_arena::isolate([&] {
      const std::lock_guard lock(window);
      App app = App::create({}, std::nullopt, false, data);
      app.adopt_loaded_model(std::move(model));
      for (const ViewRef& view : browser_sheet_views(app))
        r.listed.push_back(view.kind == ViewRef::Kind::Sheet ? "editor sheet"
                                                             : app.view_tab_title(view));
    });
  });
  fs::remove_all(data);
  std::size_t compared = 0, sheets = 0, with_sheets = 0;
  for (const FileSheets& r : results) {
    if (!r.skipped.empty()) {
      std::printf("%s: not compared: %s\n", r.name.c_str(), r.skipped.c_str());
      continue;
    }
    ++compared;
    EXPECT_EQ(r.listed, r.expected) << r.name;
    const bool own = !(r.expected.size() == 1 && r.expected[0] == "editor sheet");
    if (own && !r.expected.empty()) {
      ++with_sheets;
      sheets += r.expected.size();
      std::printf("%s: %zu sheets, first \"%s\"\n", r.name.c_str(), r.expected.size(),
                  r.expected.front().c_str());
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("browser sheets: %zu files compared, %zu with %zu sheets of their own, %.1f s\n",
              compared, with_sheets, sheets, seconds);
  EXPECT_GE(compared * 10, results.size() * 9);
  EXPECT_GT(with_sheets, 0u);
}

}  // namespace
}  // namespace dorvek
