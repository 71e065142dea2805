// A project information element that carries extensible storage (the 2024
// and 2025 empty documents, and a 2023 project) holds no text set yet: the
// first Project Name makes one. The record's decoding stops at the storage,
// so the set goes in beside the root's other objects and every stored byte
// after it stays as it was. Checked on the real files: the commit reads back
// with the new texts, olefile sees only the rewritten partition change, and
// every other record of the file is byte-identical.

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/project_info/project_info.hpp"
#include "quelmar/project_info/project_info_edit.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

const std::vector<std::string> kProjectsWithStorage = {
    "2024_empty_doc_2024.rvt",
    "2025_empty_doc_2025.rvt",
    "2023_unwrapElement.rvt",
};

// (stream, frame kind, id, copy within the stream) -> body.
using RecordKey = std::tuple<std::string, std::uint32_t, std::uint64_t, int>;

std::map<RecordKey, std::vector<std::uint8_t>> every_record(const RvtFile& file) {
  std::map<RecordKey, std::vector<std::uint8_t>> out;
  const std::array<std::uint32_t, 3> kinds = {kPlainFrameKind, kElementFrameKind,
                                              kGraphicsFrameKind};
  auto done =
      for_each_partition_record(file, commit_id_width(file), kinds, [&](const PartitionRecord& r) {
        int copy = 0;
        while (out.contains({std::string(r.stream), r.frame_kind, r.id, copy})) ++copy;
        out.emplace(RecordKey{std::string(r.stream), r.frame_kind, r.id, copy},
                    std::vector<std::uint8_t>(r.body.begin(), r.body.end()));
        return true;
      });
  EXPECT_TRUE(done.has_value());
  return out;
}

class CorpusProjectInfoBesideStorage : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusProjectInfoBesideStorage, TheFirstNameIsWrittenAndNothingElseMoves) {
  const auto path = corpus::corpus_file(GetParam());
  if (!std::filesystem::exists(path)) GTEST_SKIP() << GetParam() << " is not in the corpus";
  const std::vector<std::uint8_t> bytes = corpus::read_file_bytes(path);
  auto before_file = RvtFile::open_shared(SharedBytes(bytes), ReadLimits{});
  ASSERT_TRUE(before_file);
  auto before = lookup_project_info(*before_file);
  ASSERT_TRUE(before && *before);
  // The case this test is about: no text set yet, storage stops decoding.
  ASSERT_EQ((*before)->text_set, ValueSetState::Empty);
  ASSERT_FALSE((*before)->decodes_whole);
  ASSERT_TRUE((*before)->takes_set_before_storage);
  EXPECT_EQ(project_parameter_write(**before, ParamValue{ParamValue::Text{"x"}}),
            ProjectParameterWrite::Writable);

  const std::string name = "Жилой комплекс «Северный» — корпус 2";
  auto report = set_project_information(bytes, name, std::string("A-17"), std::nullopt);
  ASSERT_TRUE(report.has_value()) << report.error().display();
  EXPECT_TRUE(report->rejected.empty());
  ASSERT_EQ(report->streams.size(), 1u);

  auto after_file = RvtFile::open_shared(SharedBytes(report->bytes), ReadLimits{});
  ASSERT_TRUE(after_file);
  auto after = lookup_project_info(*after_file);
  ASSERT_TRUE(after && *after);
  EXPECT_EQ(**after, (ProjectInfo{(*before)->element_id, name, "A-17", (*before)->client}));
  EXPECT_EQ((*after)->text_set, ValueSetState::Present);

  // A second edit of the now-present set goes through the ordinary path.
  auto renamed =
      set_project_information(report->bytes, std::string("B"), std::nullopt, std::nullopt);
  ASSERT_TRUE(renamed.has_value()) << renamed.error().display();

  std::string failure;
  const auto changed = testing::changed_streams(bytes, report->bytes, "beside-storage", failure);
  ASSERT_TRUE(failure.empty()) << failure;
  EXPECT_EQ(changed, report->streams);

  // Every record but the project information's is stored as before; that
  // one keeps its stored bytes after the root (the storage among them) and
  // only gains the set's in front of them.
  const auto old_records = every_record(*before_file);
  const auto new_records = every_record(*after_file);
  ASSERT_EQ(old_records.size(), new_records.size());
  auto classes = class_table(*before_file);
  ASSERT_TRUE(classes);
  const auto tag = (*classes)->tag_of("ProjectInfo");
  ASSERT_TRUE(tag);
  int rewritten = 0;
  for (const auto& [key, body] : old_records) {
    const auto it = new_records.find(key);
    ASSERT_NE(it, new_records.end());
    if (it->second == body) continue;
    ASSERT_EQ(std::get<2>(key), static_cast<std::uint64_t>((*before)->element_id));
    ++rewritten;
    const OverrideLengths none;
    const DecodedRecord old_record = decode_record(**classes, none, body, 2, *tag, 2);
    const DecodedRecord new_record = decode_record(**classes, none, it->second, 2, *tag, 2);
    ASSERT_TRUE(old_record.stopped_at_blob && new_record.stopped_at_blob);
    EXPECT_EQ(new_record.raw_tail, old_record.raw_tail);
    EXPECT_EQ(new_record.objects.size(), old_record.objects.size() + 1);
    const std::vector<std::uint8_t> kept(body.begin() + old_record.spans.front().end, body.end());
    ASSERT_GE(it->second.size(), kept.size());
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), it->second.end() - kept.size()));
  }
  EXPECT_EQ(rewritten, 1);
}

INSTANTIATE_TEST_SUITE_P(Projects, CorpusProjectInfoBesideStorage,
                         ::testing::ValuesIn(kProjectsWithStorage), [](const auto& param) {
                           return corpus::test_name(param.index, param.param);
                         });

}  // namespace
}  // namespace quelmar
