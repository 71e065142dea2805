// A project opened from its path is read on demand; its first edit reads
// the file whole, so that the edit can be saved whatever happens to the file
// on disk later, and a file changed on disk since the open refuses that
// edit and leaves the model as it was.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/base/file_change_test_support.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/load_job.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using quelmar::testing::overwrite_in_place;

constexpr const char* kProject = "2026_empty_doc_2026.rvt";

// The editor's open of a copy of the corpus project in `folder`.
struct OpenedCopy {
  Bytes original;
  fs::path path;
  LoadResult loaded;
};

OpenedCopy open_copy(const quelmar::testing::TempFolder& folder) {
  OpenedCopy out;
  out.original = quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(kProject));
  out.path = folder.path / kProject;
  quelmar::testing::write_file(out.path, out.original);
  LoadProgress progress;
  out.loaded = load_model_file(progress, out.path, kProject);
  if (out.loaded) out.loaded->model.path = out.path.native();
  return out;
}

Bytes whole_copy(const quelmar::SharedBytes& bytes) {
  auto copy = bytes.copy();
  EXPECT_TRUE(copy) << copy.error().display();
  return copy ? std::move(*copy) : Bytes{};
}

TEST(OpenedOnDemand, AFileChangedOnDiskRefusesTheFirstEditAndKeepsTheModel) {
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  struct Case {
    const char* what;
    std::function<void(const fs::path&, std::uint64_t size)> change;
    Language language;
    std::string refusal;
  };
  const Case cases[] = {
      {"changed in place",
       [](const fs::path& p, std::uint64_t size) {
         overwrite_in_place(p, size - 4096, Bytes(4096, 0xAB));
       },
       Language::Russian,
       "Изменение не принято: Файл на диске изменился после открытия. (I/O error: the file "
       "changed since it was opened). Откройте файл снова."},
      {"changed in place, English",
       [](const fs::path& p, std::uint64_t size) {
         overwrite_in_place(p, size / 3, Bytes(16, 0x5A));
       },
       Language::English,
       "The change was not made: I/O error: the file changed since it was opened. Open the file "
       "again."},
      {"shortened", [](const fs::path& p, std::uint64_t size) { fs::resize_file(p, size / 2); },
       Language::Russian,
       "Изменение не принято: Файл на диске стал короче после открытия. (I/O error: the file "
       "was shortened since it was opened (it ends before byte {})). Откройте файл снова."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_current_language(c.language);
    const quelmar::testing::TempFolder folder("on-demand-change");
    OpenedCopy opened = open_copy(folder);
    ASSERT_TRUE(opened.loaded) << opened.loaded.error();
    Model& model = opened.loaded->model;
    ASSERT_TRUE(model.source.reads_on_demand()) << "the open holds no second copy of the file";
    ASSERT_FALSE(model.levels.empty());
    const ElementId level = model.levels.front().id;
    const auto levels_before = model.levels;
    const std::uint64_t revision = model.revision;

    c.change(opened.path, opened.original.size());
    std::string expected = c.refusal;
    if (const auto hole = expected.find("{}"); hole != std::string::npos)
      expected.replace(hole, 2, std::to_string(opened.original.size() / 2));
    for (int attempt = 0; attempt < 2; ++attempt) {
      const auto edited = model.apply_edit(edit::Rename{level, "Этаж DORVEK"});
      ASSERT_FALSE(edited) << "attempt " << attempt;
      EXPECT_EQ(edited.error(), expected) << "attempt " << attempt;
    }
    EXPECT_EQ(model.levels, levels_before);
    EXPECT_EQ(model.revision, revision);
    EXPECT_TRUE(model.journal.empty());
    EXPECT_TRUE(model.history->undo.empty());
    EXPECT_TRUE(model.source.reads_on_demand());
    // Nothing to write: the save hands back the bytes as opened, and what of
    // them is not held gives the change's error, never the new bytes.
    auto saved = save_native(model);
    ASSERT_TRUE(saved) << saved.error();
    auto whole = saved->bytes.copy();
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().kind(), quelmar::RvtErrorKind::Io);
  }
}

// The normal path: open, edit, save. The first edit holds the bytes whole,
// so a change of the file on disk after it costs nothing: the save writes
// the very bytes the project read whole into memory gives.
TEST(OpenedOnDemand, AnEditedProjectSavesAsTheProjectReadWholeDoes) {
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  set_current_language(Language::Russian);
  const quelmar::testing::TempFolder folder("on-demand-save");
  OpenedCopy opened = open_copy(folder);
  ASSERT_TRUE(opened.loaded) << opened.loaded.error();
  Model& model = opened.loaded->model;
  auto read_whole = Model::from_rvt_bytes(opened.original, kProject);
  ASSERT_TRUE(read_whole) << read_whole.error();
  Model& reference = read_whole->first;
  reference.path = opened.path.native();
  ASSERT_TRUE(model.source.reads_on_demand());
  ASSERT_FALSE(reference.source.reads_on_demand());
  // What the next save checks on disk, taken without holding the file.
  EXPECT_EQ(model.baseline_file_stamp(), reference.baseline_file_stamp());

  ASSERT_FALSE(model.levels.empty());
  const ElementId level = model.levels.front().id;
  for (Model* m : {&model, &reference}) {
    const auto edited = m->apply_edit(edit::Rename{level, "Этаж DORVEK"});
    ASSERT_TRUE(edited) << edited.error();
  }
  EXPECT_FALSE(model.source.reads_on_demand()) << "the first edit holds the file whole";
  EXPECT_EQ(whole_copy(model.source), opened.original);
  overwrite_in_place(opened.path, opened.original.size() / 3, Bytes(4096, 0xAB));

  auto saved = save_native(model);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(saved->unwritable.empty());
  auto expected = save_native(reference);
  ASSERT_TRUE(expected) << expected.error();
  EXPECT_EQ(whole_copy(saved->bytes), whole_copy(expected->bytes));
  auto reread = Model::from_rvt_source(saved->bytes, kProject, false);
  ASSERT_TRUE(reread) << reread.error();
  const auto named = std::find_if(reread->first.levels.begin(), reread->first.levels.end(),
                                  [&](const Level& l) { return l.id == level; });
  ASSERT_NE(named, reread->first.levels.end());
  EXPECT_EQ(named->name, "Этаж DORVEK");
}

}  // namespace
}  // namespace dorvek
