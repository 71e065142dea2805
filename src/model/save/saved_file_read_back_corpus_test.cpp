// The read-back of a native save refuses bytes that do not hold what the
// open model shows: on a real project with one wall made a foot taller,
// the file another session wrote (the same wall two feet taller) and the
// saved file with one byte of its rewritten records damaged are refused,
// while the save's own bytes pass.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/save/save_session_test_support.hpp"
#include "src/model/save/saved_file_read_back.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

struct RaisedWall {
  Model model;
  test::WallHeightEdit edit;
  quelmar::SharedBytes saved;
};

// The smallest project in which one wall made a foot taller saves.
std::optional<RaisedWall> raised_wall_project() {
  std::vector<std::pair<std::uintmax_t, fs::path>> sized;
  for (const auto& path : quelmar::corpus::corpus_paths())
    if (path.extension() == ".rvt") sized.emplace_back(fs::file_size(path), path);
  std::sort(sized.begin(), sized.end());
  for (const auto& [size, path] : sized) {
    auto opened = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), path.string());
    if (!opened) continue;
    Model m = std::move(opened->first);
    std::vector<std::string> refused;
    const auto raised = test::raise_one_wall(m, refused);
    if (!raised) continue;
    auto saved = save_native(m);
    if (!saved || !saved->unwritable.empty()) continue;
    return RaisedWall{std::move(m), *raised, std::move(saved->bytes)};
  }
  return std::nullopt;
}

// What the save wrote for `m`: its journal, then the removed document
// elements deleted.
struct Written {
  quelmar::EditJournal journal;
  std::map<ElementId, ElementId> copy_ids;
};
Written written_by_save(const Model& m) {
  Written w;
  w.journal = snapshot_pending_edits(m, &w.copy_ids);
  for (ElementId id : removed_document_elements(m))
    quelmar::push_edit_command(w.journal, quelmar::EditCommand{quelmar::edit_op::Delete{id}});
  return w;
}

// `saved` with one byte flipped in the middle of the largest stretch where
// it differs from `baseline`: inside the records the save rewrote.
quelmar::SharedBytes damaged_in_rewritten_records(const quelmar::SharedBytes& saved,
                                                  const quelmar::SharedBytes& baseline) {
  const auto a = saved.span();
  const auto b = baseline.span();
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t best_start = 0, best_length = 0;
  for (std::size_t i = 0; i < common;) {
    if (a[i] == b[i]) {
      ++i;
      continue;
    }
    // A stretch of differing bytes, gaps of a few equal bytes included.
    std::size_t end = i + 1, last = i;
    while (end < common && end - last <= 8) {
      if (a[end] != b[end]) last = end;
      ++end;
    }
    if (last + 1 - i > best_length) {
      best_start = i;
      best_length = last + 1 - i;
    }
    i = last + 1;
  }
  std::vector<std::uint8_t> bytes(a.begin(), a.end());
  if (best_length > 0) bytes[best_start + best_length / 2] ^= 0x5A;
  return quelmar::SharedBytes(std::move(bytes));
}

TEST(SavedFileReadBackCorpus, BytesThatDoNotHoldTheSessionAreRefused) {
  if (quelmar::corpus::corpus_paths().empty()) GTEST_SKIP() << "no corpus";
  std::optional<RaisedWall> project = raised_wall_project();
  if (!project) GTEST_SKIP() << "no corpus project with a wall whose new height saves";
  const Model& m = project->model;
  const quelmar::SharedBytes& baseline = m.baseline_bytes();
  const Written written = written_by_save(m);

  // The save's own bytes read back.
  EXPECT_TRUE(
      read_back_saved_file(m, written.journal, written.copy_ids, {}, project->saved, baseline))
      << "the save's own bytes";

  // Another session's file: the same wall, another foot taller.
  Model other = m;
  ASSERT_TRUE(other.set_wall_height(project->edit.wall, project->edit.height + 1.0));
  auto other_saved = save_native(other);
  ASSERT_TRUE(other_saved) << other_saved.error();
  ASSERT_TRUE(other_saved->unwritable.empty());
  const auto other_read =
      read_back_saved_file(m, written.journal, written.copy_ids, {}, other_saved->bytes, baseline);
  EXPECT_FALSE(other_read) << "a wall of another height";

  // One byte of the rewritten records damaged.
  const quelmar::SharedBytes damaged = damaged_in_rewritten_records(project->saved, baseline);
  ASSERT_FALSE(std::ranges::equal(damaged.span(), project->saved.span()));
  const auto damaged_read =
      read_back_saved_file(m, written.journal, written.copy_ids, {}, damaged, baseline);
  EXPECT_FALSE(damaged_read) << "a damaged record";
}

}  // namespace
}  // namespace dorvek
