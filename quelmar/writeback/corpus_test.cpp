// Over every real file: every framed stream re-frames from its exact
// payload to its stored bytes (both kept in place and encoded afresh), every
// element table parses, rewrites unchanged to its stored bytes, re-encodes
// and reads back, loses and gains an entry as it should, and a document
// written back with one re-encoded stream keeps every other stream.

#include "quelmar/corpus/corpus.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/cfb/compound_file.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/writeback/checksum_reblock.hpp"
#include "quelmar/writeback/container_write.hpp"
#include "quelmar/writeback/element_table_rewrite.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

bool is_framed_stream(const std::string& path) {
  return path == "Formats/Latest" || path == "Contents" || path.starts_with("Global/") ||
         path.starts_with("Partitions/");
}

class WritebackCorpus : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    auto opened = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(GetParam())));
    ASSERT_TRUE(opened.has_value()) << opened.error().display();
    file_.emplace(std::move(*opened));
  }
  std::optional<RvtFile> file_;
};

TEST_P(WritebackCorpus, FramedStreamsReblockToTheirStoredBytes) {
  ASSERT_TRUE(file_->uses_crc_blocks());
  int framed = 0;
  int other_layout = 0;
  for (const std::string& name : file_->list_streams()) {
    if (!is_framed_stream(name)) continue;
    auto stored = file_->read_stream(name, file_->limits().max_stream_bytes);
    ASSERT_TRUE(stored.has_value()) << name;
    if (stored->empty()) continue;
    ++framed;
    const auto split = split_checksum_blocks(*stored);
    // Kept in place: nothing is encoded and the bytes stay.
    auto kept =
        reblock_stream_from_slice(*stored, split.blocks, split.payload, split.payload.size());
    ASSERT_TRUE(kept.has_value()) << name << ": " << kept.error().display();
    EXPECT_TRUE(*kept == *stored) << name;
    // Framed afresh, as for a new stream: every block is written by our
    // encoder, and with the layout Revit chose the bytes must be Revit's.
    auto fresh = reblock_stream({}, {}, split.payload, 0);
    ASSERT_TRUE(fresh.has_value()) << name << ": " << fresh.error().display();
    const auto fresh_layout = split_checksum_blocks(*fresh);
    EXPECT_EQ(fresh_layout.payload, split.payload) << name;
    if (fresh_layout.blocks == split.blocks) {
      EXPECT_TRUE(*fresh == *stored) << name;
    } else {
      ++other_layout;
    }
  }
  // Revit's block lengths for a final payload are reproduced exactly.
  EXPECT_EQ(other_layout, 0);
  EXPECT_GT(framed, 0);
}

TEST_P(WritebackCorpus, ElementTableParsesRewritesAndAllocates) {
  if (!file_->stream_size(kElementTableStream)) GTEST_SKIP() << "no element table";
  auto table = read_element_table(*file_);
  ASSERT_TRUE(table.has_value()) << table.error().display();
  ASSERT_FALSE(table->layout.empty()) << "the exact framing removal must unwrap the table";
  ASSERT_FALSE(table->ids.empty());
  EXPECT_EQ(table->entries().size() >= table->ids.size(), true);

  // Nothing to change: the stored stream, byte for byte.
  auto same = rewrite_element_table(*table, {}, {}, {});
  ASSERT_TRUE(same.has_value()) << same.error().display();
  EXPECT_TRUE(*same == table->stream);

  // Re-encoded from its own data: a new member that reads back to it.
  auto reencoded = encode_element_table_stream(*table, table->data);
  ASSERT_TRUE(reencoded.has_value()) << reencoded.error().display();
  auto reparsed = parse_element_table(*reencoded, file_->limits().max_inflated_bytes);
  ASSERT_TRUE(reparsed.has_value()) << reparsed.error().display();
  EXPECT_EQ(reparsed->data, table->data);
  EXPECT_EQ(reparsed->ids, table->ids);
  EXPECT_EQ(reparsed->ids_32bit, table->ids_32bit);

  // Allocation and rewrite work on the layouts whose greatest id and
  // insertion point are certain, and refuse the others with a clear error;
  // a refusal is counted, never a guess.
  auto next = next_free_element_id(*table);
  if (!next) {
    EXPECT_EQ(next.error().kind(), RvtErrorKind::MalformedData);
    RecordProperty("allocation", "refused: " + next.error().text());
    return;
  }
  for (std::int64_t id : table->ids) ASSERT_LT(id, *next);

  // Removing one element: one entry less, the greatest id kept.
  const std::int64_t gone = table->ids.back();
  const std::int64_t removed[] = {gone};
  auto smaller = rewrite_element_table(*table, removed, {}, {});
  if (smaller) {
    auto after_remove = parse_element_table(*smaller, file_->limits().max_inflated_bytes);
    ASSERT_TRUE(after_remove.has_value());
    EXPECT_EQ(after_remove->ids.size() + 1, table->ids.size());
    EXPECT_EQ(std::count(after_remove->ids.begin(), after_remove->ids.end(), gone), 0);
    EXPECT_EQ(element_table_greatest_id(*after_remove), element_table_greatest_id(*table));
  } else {
    EXPECT_EQ(smaller.error().kind(), RvtErrorKind::MalformedData);
  }

  // The check a delete asks before the commit gives the rewrite's answer
  // without building a table: for the first, middle and last ids, an id the
  // table does not list, and one id twice.
  const std::int64_t unlisted = *next + 7;
  const std::vector<std::vector<std::int64_t>> removals = {
      {table->ids.front()}, {table->ids[table->ids.size() / 2]}, {gone}, {unlisted}, {gone, gone}};
  for (const std::vector<std::int64_t>& ids : removals) {
    const auto rewritten = rewrite_element_table(*table, ids, {}, {});
    const auto checked = check_element_table_removal(*table, ids);
    ASSERT_EQ(checked.has_value(), rewritten.has_value()) << ids.front();
    if (!checked) {
      EXPECT_EQ(checked.error().display(), rewritten.error().display()) << ids.front();
    }
    // Asked with the others in one pass, an id alone gets the same answer.
    if (ids.size() != 1) continue;
    const std::int64_t together[] = {table->ids.front(), ids.front(), gone};
    const auto refused = element_table_removal_refusals(*table, together);
    const auto found = refused.find(ids.front());
    EXPECT_EQ(found == refused.end(), checked.has_value()) << ids.front();
    if (!checked && found != refused.end()) {
      EXPECT_EQ(found->second, checked.error().text()) << ids.front();
    }
  }

  // Appending a copy with the next free id: listed, and the next free id moves on.
  const AppendedElement added[] = {{table->ids.back(), *next}};
  auto larger = rewrite_element_table(*table, {}, added, {});
  if (larger) {
    auto after_add = parse_element_table(*larger, file_->limits().max_inflated_bytes);
    ASSERT_TRUE(after_add.has_value());
    EXPECT_EQ(after_add->ids.size(), table->ids.size() + 1);
    EXPECT_EQ(after_add->ids.back(), *next);
    // The ids the rewrite's own read-back lists, which a commit checks
    // instead of reading the table out of its new document, are the ones
    // a reader finds in the new stream.
    auto read_back = rewrite_element_table_read_back(*table, {}, added, {});
    ASSERT_TRUE(read_back.has_value());
    EXPECT_EQ(read_back->stream, *larger);
    EXPECT_EQ(read_back->ids, after_add->ids);
    EXPECT_EQ(next_free_element_id(*after_add).value_or(0), *next + 1);
    if (table->ids_32bit && find_element_table_trailer(table->data)) {
      EXPECT_TRUE(element_table_only_appended(table->data, after_add->data));
    }
  } else {
    EXPECT_EQ(larger.error().kind(), RvtErrorKind::MalformedData);
  }
  // An id already handed out is never given again.
  const AppendedElement reused[] = {{table->ids.back(), table->ids.front()}};
  EXPECT_FALSE(rewrite_element_table(*table, {}, reused, {}).has_value());
  RecordProperty("allocation", smaller && larger ? "rewritten" : "rewrite refused");
}

TEST_P(WritebackCorpus, RewrittenDocumentKeepsEveryOtherStream) {
  if (!file_->stream_size(kElementTableStream)) GTEST_SKIP() << "no element table";
  auto table = read_element_table(*file_);
  ASSERT_TRUE(table.has_value());
  auto reencoded = encode_element_table_stream(*table, table->data);
  ASSERT_TRUE(reencoded.has_value());
  const auto payload = split_checksum_blocks(*reencoded).payload;
  std::vector<ContainerEntry> entries{{kElementTableStream, *reencoded, payload, true, {}}};
  auto written = write_compound_file(file_->compound(), entries);
  ASSERT_TRUE(written.has_value()) << written.error().display();
  auto reopened = RvtFile::open_bytes(std::move(*written));
  ASSERT_TRUE(reopened.has_value()) << reopened.error().display();
  auto back = read_element_table(*reopened);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->data, table->data);
  EXPECT_FALSE(first_unexpected_stream(file_->compound(), reopened->compound(), entries));
}

INSTANTIATE_TEST_SUITE_P(Files, WritebackCorpus, ::testing::ValuesIn(corpus::corpus_files()),
                         [](const auto& info) {
                           // Index first: names that differ only in punctuation stay apart.
                           std::string name = std::to_string(info.index) + "_" + info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace quelmar
