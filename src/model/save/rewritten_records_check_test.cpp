// The record-level read-back on a small saved project: one element's
// comments saved by our own save. The save's bytes pass; every byte of the
// frames it rebuilt, changed in turn behind valid checksum blocks, is
// refused wherever zlib says it changes what the frame inflates to; and a
// save checked against what it did not mean (another element named,
// another value, an element it did not delete) is refused with the reason.

#include "src/model/save/rewritten_records_check.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/journal/edit_command.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/save/payload_flip_test_support.hpp"
#include "src/model/save/rewritten_partitions.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/save/save_session_test_support.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

struct CommentedProject {
  quelmar::SharedBytes baseline;
  quelmar::SharedBytes saved;
  ElementId element = 0;
  std::string comments;
};

// The smallest corpus project in which one element's new comments save.
const std::optional<CommentedProject>& commented_project() {
  static const std::optional<CommentedProject> project = []() -> std::optional<CommentedProject> {
    set_current_language(Language::Russian);
    std::vector<std::pair<std::uintmax_t, fs::path>> sized;
    for (const auto& path : quelmar::corpus::corpus_paths())
      if (path.extension() == ".rvt") sized.emplace_back(fs::file_size(path), path);
    std::sort(sized.begin(), sized.end());
    for (const auto& [size, path] : sized) {
      auto opened = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), path.string());
      if (!opened) continue;
      Model m = std::move(opened->first);
      int tried = 0;
      for (const auto& [id, e] : m.elements) {
        if (id < 1 || e.parts.empty() || m.pinned.contains(id)) continue;
        if (++tried > 8) break;
        Model edited = m;
        if (!edited.apply_edit(edit::SetParam{id, test::kCommentsParam, "Проверка записи"}))
          continue;
        auto saved = save_native(edited);
        if (!saved || !saved->unwritable.empty()) continue;
        return CommentedProject{m.baseline_bytes(), std::move(saved->bytes), id, "Проверка записи"};
      }
    }
    return std::nullopt;
  }();
  return project;
}

// What the save meant: the comments of the one element, its record edits
// translated on the baseline as the commit translated them.
SavedRecordIntent comments_intent(const CommentedProject& p, ElementId element,
                                  const std::string& comments) {
  quelmar::EditJournal journal{"test", {}};
  quelmar::push_edit_command(journal, quelmar::EditCommand{quelmar::edit_op::SetParam{
                                          element, test::kCommentsParam, comments}});
  SavedRecordIntent intent;
  intent.edited.insert(static_cast<std::uint64_t>(element));
  auto edits = quelmar::EditCommand::record_edits(journal, p.baseline.span());
  if (edits) intent.edits = std::move(*edits);
  return intent;
}

class RewrittenRecordsCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!commented_project()) GTEST_SKIP() << "no corpus project whose comments save";
    p = &*commented_project();
    auto a = quelmar::RvtFile::open(p->saved);
    auto b = quelmar::RvtFile::open(p->baseline);
    ASSERT_TRUE(a && b);
    saved.emplace(std::move(*a));
    before.emplace(std::move(*b));
    auto streams = rewritten_partition_streams(*saved, *before);
    ASSERT_TRUE(streams && !streams->empty());
    rewritten = *streams;
    intent = comments_intent(*p, p->element, p->comments);
    ASSERT_TRUE(intent.edits) << "the comments edit translates";
  }

  std::expected<void, std::string> check(const quelmar::RvtFile& written,
                                         const SavedRecordIntent& meant) const {
    auto streams = rewritten_partition_streams(written, *before);
    if (!streams) return std::unexpected(std::string("unreadable"));
    return check_rewritten_records(written, *before, *streams, meant);
  }

  const CommentedProject* p = nullptr;
  std::optional<quelmar::RvtFile> saved, before;
  std::vector<std::string> rewritten;
  SavedRecordIntent intent;
};

// The save's own bytes pass, every rewritten record accounted for exactly,
// and the one element whose record changed is the edited one: the
// read-back reads that element alone.
TEST_F(RewrittenRecordsCheckTest, TheSavesOwnBytesPass) {
  bool replayed = false;
  std::set<std::uint64_t> changed;
  const auto checked =
      check_rewritten_records(*saved, *before, rewritten, intent, &replayed, &changed);
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_TRUE(replayed);
  EXPECT_EQ(changed, std::set<std::uint64_t>{static_cast<std::uint64_t>(p->element)});
}

// The save checked against what it did not do: each is refused, naming the
// element and why.
TEST_F(RewrittenRecordsCheckTest, WhatTheSaveDidNotMeanIsRefused) {
  struct Case {
    const char* what;
    SavedRecordIntent meant;
    std::string reason;
  };
  SavedRecordIntent nothing;
  SavedRecordIntent other_value = comments_intent(*p, p->element, "Другой текст");
  SavedRecordIntent deleted = intent;
  deleted.deleted.insert(static_cast<std::uint64_t>(p->element));
  deleted.edited.clear();
  const Case cases[] = {
      {"no edit named", nothing, "изменена без правки"},
      {"another value", other_value, "не та, что дала правка"},
      {"a delete that did not happen", deleted, "не удалён"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto checked = check(*saved, c.meant);
    ASSERT_FALSE(checked);
    EXPECT_NE(checked.error().find(std::to_string(p->element)), std::string::npos)
        << checked.error();
    EXPECT_NE(checked.error().find(c.reason), std::string::npos) << checked.error();
  }
}

// Bytes of the smallest frame the save rebuilt, changed in turn behind
// valid checksum blocks: wherever zlib inflates that frame to other bytes
// (or cannot), the check refuses. Every byte of the frame's head (its
// header, the member's header and first deflate block header) and tail
// (the last deflate bytes and the trailer), and every 37th between: a
// sweep of every byte of a whole frame takes minutes under the sanitizers.
TEST_F(RewrittenRecordsCheckTest, EveryChangedByteOfARebuiltFrameIsRefused) {
  const auto stream = test::flip_stream(*saved, rewritten.front());
  const auto old = test::flip_stream(*before, rewritten.front());
  ASSERT_TRUE(stream && old);
  const auto frames = test::rebuilt_frames(*stream, *old);
  ASSERT_FALSE(frames.empty()) << "the save rebuilt a frame";
  // The smallest rebuilt frame, header and member.
  const auto frame = *std::min_element(
      frames.begin(), frames.end(), [](auto& a, auto& b) { return a.stored_len < b.stored_len; });
  int changing = 0, refused = 0;
  const std::uint64_t begin = frame.header_offset, end = frame.member_offset + frame.stored_len;
  constexpr std::uint64_t kEdge = 64, kStride = 37;
  for (std::uint64_t at = begin; at < end;
       at += at < begin + kEdge || at + kEdge >= end ? 1 : kStride) {
    const test::FlipEffect effect = test::flip_effect(*stream, at);
    if (effect != test::FlipEffect::ChangesRecords) continue;
    ++changing;
    auto bytes = test::with_payload_byte_flipped(*saved, *stream, at);
    ASSERT_TRUE(bytes) << "byte " << at;
    auto file = quelmar::RvtFile::open(quelmar::SharedBytes(std::move(*bytes)));
    if (!file) {
      ++refused;  // the document itself does not open: never written either
      continue;
    }
    if (!check(*file, intent))
      ++refused;
    else
      ADD_FAILURE() << "byte " << at << " of " << rewritten.front() << " passed";
  }
  EXPECT_GT(changing, 0);
  EXPECT_EQ(refused, changing);
}

// The bytes that frame the records, which no record reader looks at: each
// changed behind valid checksum blocks is refused as a change of the
// partition's framing, in the frame the save rebuilt and in one it kept,
// and a byte changed without its checksum block made again is refused by
// the block check.
TEST_F(RewrittenRecordsCheckTest, TheFramingAroundTheRecordsIsChecked) {
  const auto stream = test::flip_stream(*saved, rewritten.front());
  const auto old = test::flip_stream(*before, rewritten.front());
  ASSERT_TRUE(stream && old);
  const auto rebuilt = test::rebuilt_frames(*stream, *old);
  ASSERT_FALSE(rebuilt.empty());
  const quelmar::PartitionFrame& frame = rebuilt.front();
  const auto kept =
      std::find_if(stream->index.frames.begin(), stream->index.frames.end(),
                   [&](const auto& f) { return f.header_offset != frame.header_offset; });
  ASSERT_NE(kept, stream->index.frames.end()) << "the stream has a frame the save kept";
  const std::uint64_t h = frame.header_offset, m = frame.member_offset;
  const std::uint64_t end = frame.member_offset + frame.stored_len;
  struct Case {
    const char* what;
    std::uint64_t at;
  };
  std::vector<Case> cases = {
      {"the stream header", 3},
      {"the word after the frame before", h - 7},
      {"the frame's record count", h - 2},
      {"its length word", h + 5},
      {"its kind", h + 9},
      {"its fourth word", h + 13},
      {"its gzip time stamp", m + 5},
      {"its gzip extra flags", m + 8},
      {"its gzip system byte", m + 9},
      {"its gzip length", end - (frame.tag_a || frame.tag_b ? 9 : 1)},
      {"a kept frame's fourth word", kept->header_offset + 13},
      {"a kept frame's gzip system byte", kept->member_offset + 9},
  };
  if (frame.tag_a != 0 || frame.tag_b != 0) cases.push_back({"its trailer's tag", end - 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = test::with_payload_byte_flipped(*saved, *stream, c.at);
    ASSERT_TRUE(bytes);
    // The document opens: only the read-back can tell.
    auto file = quelmar::RvtFile::open(quelmar::SharedBytes(std::move(*bytes)));
    ASSERT_TRUE(file);
    const auto checked = check(*file, intent);
    ASSERT_FALSE(checked);
    EXPECT_NE(checked.error().find(rewritten.front()), std::string::npos) << checked.error();
  }

  std::vector<std::uint8_t> stored = stream->stored;
  ASSERT_FALSE(stream->split.blocks.empty()) << "the stream is stored in checksum blocks";
  stored[std::min<std::size_t>(stored.size() - 1, 40)] ^= 0x01;
  std::vector<quelmar::ContainerEntry> entries;
  entries.push_back({stream->name, std::move(stored), {}, false, {}});
  auto written = quelmar::write_compound_file(saved->compound(), entries);
  ASSERT_TRUE(written);
  auto file = quelmar::RvtFile::open(quelmar::SharedBytes(std::move(*written)));
  ASSERT_TRUE(file);
  const auto checked = check(*file, intent);
  ASSERT_FALSE(checked);
  EXPECT_NE(checked.error().find("контрольный блок"), std::string::npos) << checked.error();
}

}  // namespace
}  // namespace dorvek
