// The read-back of a native save refuses bytes that do not hold what the
// open model shows: on a real project with one wall made a foot taller,
// the file another session wrote (the same wall two feet taller) and the
// saved file with one byte of its rewritten records damaged are refused,
// while the save's own bytes pass. A session that shows another value than
// the one its journal wrote is refused too, where only the rewritten
// partitions are read again.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/cfb/compound_file.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/save/rewritten_partitions.hpp"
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

// The smallest project in which one wall made a foot taller saves (and
// whose saved bytes `fits`).
std::optional<RaisedWall> raised_wall_project(
    const std::function<bool(const Model&, const quelmar::SharedBytes&)>& fits = {}) {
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
    if (fits && !fits(m, saved->bytes)) continue;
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

// `saved` with one byte flipped a little into the largest stretch where it
// differs from `baseline`: inside the records the save rewrote. Not in the
// stretch's middle: a rewritten frame of another length moves the frames
// after it, so the stretch runs on over moved, unchanged frames, and its
// middle can lie in one of those.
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
  if (best_length > 0) bytes[best_start + std::min<std::size_t>(best_length / 2, 64)] ^= 0x5A;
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

// Where byte `at` of a stream lies in the file's bytes: a window of the
// stream's bytes from there found once, and only once, in the file.
std::optional<std::size_t> file_offset_of(std::span<const std::uint8_t> file,
                                          std::span<const std::uint8_t> stream, std::size_t at) {
  constexpr std::size_t window = 24;
  if (at + window > stream.size()) return std::nullopt;
  const auto needle = stream.subspan(at, window);
  const auto first = std::ranges::search(file, needle);
  if (first.empty()) return std::nullopt;
  const auto offset = static_cast<std::size_t>(first.begin() - file.begin());
  if (!std::ranges::search(file.subspan(offset + 1), needle).empty()) return std::nullopt;
  return offset;
}

std::vector<std::uint8_t> stream_bytes(const quelmar::RvtFile& file, const std::string& name) {
  auto stream = file.compound().open_stream("/" + name);
  if (!stream) return {};
  std::vector<std::uint8_t> bytes(stream->length());
  for (std::size_t got = 0; got < bytes.size();) {
    auto n = stream->read(std::span(bytes).subspan(got));
    if (!n || *n == 0) return {};
    got += *n;
  }
  return bytes;
}

// The partition streams the save rewrote, told from the bytes.
std::vector<std::string> rewritten_of(const quelmar::SharedBytes& saved,
                                      const quelmar::SharedBytes& baseline) {
  auto after = quelmar::RvtFile::open(saved);
  auto before = quelmar::RvtFile::open(baseline);
  if (!after || !before) return {};
  return rewritten_partition_streams(*after, *before).value_or(std::vector<std::string>{});
}

// The smallest project where an element's comments save and the save
// leaves some partition alone, so that the read-back reads only the
// rewritten ones.
struct Commented {
  Model model;
  ElementId element = 0;
  quelmar::SharedBytes saved;
};
std::optional<Commented> commented_project_to_read_back() {
  std::vector<std::pair<std::uintmax_t, fs::path>> sized;
  for (const auto& path : quelmar::corpus::corpus_paths())
    if (path.extension() == ".rvt") sized.emplace_back(fs::file_size(path), path);
  std::sort(sized.begin(), sized.end());
  for (const auto& [size, path] : sized) {
    auto opened = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), path.string());
    if (!opened) continue;
    Model& m = opened->first;
    int tried = 0;
    for (const auto& [id, e] : m.elements) {
      if (id < 1 || e.parts.empty() || m.pinned.contains(id)) continue;
      if (++tried > 8) break;
      Model edited = m;
      if (!edited.apply_edit(edit::SetParam{id, test::kCommentsParam, "DORVEK"})) continue;
      auto saved = save_native(edited);
      if (!saved || !saved->unwritable.empty()) continue;
      auto file = quelmar::RvtFile::open(saved->bytes);
      if (!file || rewritten_of(saved->bytes, edited.baseline_bytes()).size() >=
                       quelmar::partition_stream_names(*file).size())
        break;
      return Commented{std::move(edited), id, std::move(saved->bytes)};
    }
  }
  return std::nullopt;
}

TEST(SavedFileReadBackCorpus, ASessionShowingAnotherValueIsRefused) {
  // The bytes are exactly what the journal wrote, so the record check
  // passes them: only the comparison with what the session shows can tell
  // that the editor shows another comment, and it must, whichever way the
  // file is read again.
  if (quelmar::corpus::corpus_paths().empty()) GTEST_SKIP() << "no corpus";
  std::optional<Commented> project = commented_project_to_read_back();
  if (!project) GTEST_SKIP() << "no corpus project whose comments save leaves a partition alone";
  const Model& m = project->model;
  const quelmar::SharedBytes& baseline = m.baseline_bytes();
  const Written written = written_by_save(m);
  const auto read_back = [&](const Model& session, bool whole_file) {
    return read_back_saved_file(session, written.journal, written.copy_ids, {}, project->saved,
                                baseline, whole_file, m.source_file.get());
  };
  EXPECT_TRUE(read_back(m, false)) << "the session the bytes were written for";

  Model shows_other = m;
  for (auto& [param, value] : shows_other.elements.at(project->element).params.edit())
    if (param == test::kCommentsParam) value = ParamValue{ParamValue::Text{"OTHER"}};
  ASSERT_NE(find_param(shows_other.elements.at(project->element), test::kCommentsParam), nullptr);
  EXPECT_FALSE(read_back(shows_other, false)) << "a session showing another comment";
  EXPECT_FALSE(read_back(shows_other, true)) << "the same, whole file";
}

TEST(SavedFileReadBackCorpus, ADamagedRewrittenPartitionIsRefused) {
  // On a project whose save rewrites some of its partitions, the read-back
  // reads again only those: it still refuses the baseline itself (the edit
  // lost) and the rewritten records damaged, and wherever in a rewritten
  // partition one byte is damaged it never passes what the read-back of
  // the whole file refuses.
  if (quelmar::corpus::corpus_paths().empty()) GTEST_SKIP() << "no corpus";
  std::optional<RaisedWall> project =
      raised_wall_project([](const Model& m, const quelmar::SharedBytes& saved) {
        auto file = quelmar::RvtFile::open(saved);
        return file && rewritten_of(saved, m.baseline_bytes()).size() <
                           quelmar::partition_stream_names(*file).size();
      });
  if (!project) GTEST_SKIP() << "no corpus project whose wall save leaves a partition alone";
  const Model& m = project->model;
  const quelmar::SharedBytes& baseline = m.baseline_bytes();
  const Written written = written_by_save(m);
  auto read_back = [&](const quelmar::SharedBytes& bytes, bool whole_file) {
    return read_back_saved_file(m, written.journal, written.copy_ids, {}, bytes, baseline,
                                whole_file)
        .has_value();
  };

  const std::vector<std::string> rewritten = rewritten_of(project->saved, baseline);
  ASSERT_FALSE(rewritten.empty()) << "the wall's partition was rewritten";
  EXPECT_TRUE(rewritten_of(baseline, baseline).empty()) << "nothing differs from itself";

  EXPECT_TRUE(read_back(project->saved, false)) << "the save's own bytes";
  EXPECT_TRUE(read_back(project->saved, true)) << "the save's own bytes, whole file";
  EXPECT_FALSE(read_back(baseline, false)) << "the file without the session's edit";

  // One byte damaged: in the rewritten records, and at places across the
  // first rewritten partition.
  std::vector<std::pair<std::string, quelmar::SharedBytes>> damaged;
  damaged.emplace_back("rewritten records", damaged_in_rewritten_records(project->saved, baseline));
  auto saved_file = quelmar::RvtFile::open(project->saved);
  ASSERT_TRUE(saved_file);
  const std::vector<std::uint8_t> partition = stream_bytes(*saved_file, rewritten.front());
  ASSERT_GT(partition.size(), 200u);
  const auto file = project->saved.span();
  for (const std::size_t at :
       {std::size_t{64}, partition.size() / 3, partition.size() / 2, partition.size() - 100}) {
    const auto offset = file_offset_of(file, partition, at);
    if (!offset) continue;
    std::vector<std::uint8_t> bytes(file.begin(), file.end());
    bytes[*offset] ^= 0x5A;
    damaged.emplace_back(rewritten.front() + " at " + std::to_string(at),
                         quelmar::SharedBytes(std::move(bytes)));
  }
  int refused = 0;
  for (const auto& [where, bytes] : damaged) {
    SCOPED_TRACE(where);
    if (read_back(bytes, true)) continue;
    ++refused;
    EXPECT_FALSE(read_back(bytes, false)) << "passed what the whole read-back refuses";
  }
  EXPECT_GT(refused, 0) << "no damage the whole read-back refuses";
}

}  // namespace
}  // namespace dorvek
