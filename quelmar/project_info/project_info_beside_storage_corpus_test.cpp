// A project information element that carries extensible storage (the 2024
// and 2025 empty documents, and a 2023 project) holds no text set yet: the
// first Project Name makes one. The record's decoding stops at the storage,
// so the set goes in beside the root's other objects and every stored byte
// after it stays as it was. Checked on the real files: the commit reads back
// with the new texts, olefile sees only the rewritten partition change, and
// every other record of the file is byte-identical.

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/project_info/project_info.hpp"
#include "quelmar/project_info/project_info_edit.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/record_patch.hpp"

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

// The set goes in beside the storage only when nothing else would move: an
// edit of a stored object other than the root, a new set that takes an
// archive index or one that owns an object are refused, the record as it was.
TEST(ProjectInfoBesideStorage, OnlyANewSetThatMovesNothingIsWritten) {
  const auto path = corpus::corpus_file("2024_empty_doc_2024.rvt");
  if (!std::filesystem::exists(path))
    GTEST_SKIP() << "2024_empty_doc_2024.rvt is not in the corpus";
  const std::vector<std::uint8_t> bytes = corpus::read_file_bytes(path);
  auto file = RvtFile::open_shared(SharedBytes(bytes), ReadLimits{});
  ASSERT_TRUE(file);
  auto info = lookup_project_info(*file);
  ASSERT_TRUE(info && *info);
  const std::int64_t id = (*info)->element_id;
  auto classes = class_table(*file);
  ASSERT_TRUE(classes);
  const ClassTable& table = **classes;
  std::vector<std::uint8_t> body;
  const std::array<std::uint32_t, 1> kinds = {kElementFrameKind};
  ASSERT_TRUE(for_each_partition_record(*file, commit_id_width(*file), kinds,
                                        [&](const PartitionRecord& r) {
                                          if (r.id != static_cast<std::uint64_t>(id)) return true;
                                          body.assign(r.body.begin(), r.body.end());
                                          return false;
                                        }));
  ASSERT_FALSE(body.empty());

  const auto add_name = [&](DecodedRecord& record) {
    return project_text_parameter_edit(table, id, kProjectNameParam, "Tower", record);
  };
  struct Case {
    const char* what;
    std::function<NumbersOrRefusal(DecodedRecord&)> edit;
    bool written;
  };
  const Case cases[] = {
      {"a new set alone", add_name, true},
      {"a new set and an edit of the stored cell list",
       [&](DecodedRecord& record) -> NumbersOrRefusal {
         auto done = add_name(record);
         if (!done) return done;
         record.objects[1].object.fields.front().value = av::List{};
         done->push_back(1);
         return done;
       },
       false},
      {"a new set that takes an archive index",
       [&](DecodedRecord& record) -> NumbersOrRefusal {
         auto done = add_name(record);
         if (!done) return done;
         record.objects.back().index = 3;
         for (ObjectField& f : record.objects.front().object.fields)
           if (auto* p = f.value.get_if<av::Ptr>(); p && f.name_text() == "m_pParamValueSetAString")
             p->index = 3;
         return done;
       },
       false},
      {"a new set that owns an object",
       [&](DecodedRecord& record) -> NumbersOrRefusal {
         auto done = add_name(record);
         if (!done) return done;
         record.objects.back().object.fields.push_back(
             {record.objects.front().object.fields.front().name, av::Ptr{0xFFFFFFFF, 723}});
         return done;
       },
       false},
  };
  const RecordSpan span{static_cast<std::uint64_t>(id), 0, body.size(), 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordEdit edit;
    edit.label = c.what;
    edit.element_id = static_cast<std::uint64_t>(id);
    edit.edit_fn = [&](const ClassTable&, DecodedRecord& record) { return c.edit(record); };
    const std::vector<const RecordEdit*> edits{&edit};
    auto written = apply_object_edits_to_record(table, body, span, edits);
    if (!c.written) {
      ASSERT_FALSE(written.has_value());
      EXPECT_EQ(written.error(), "cannot add a parameter set to a partially decoded record");
      continue;
    }
    ASSERT_TRUE(written.has_value()) << written.error();
    const OverrideLengths none;
    const DecodedRecord back =
        decode_record(table, none, *written, 2, load_u16le(written->data()), 2);
    EXPECT_TRUE(back.stopped_at_blob);
    EXPECT_FALSE(back.error);
  }
}

}  // namespace
}  // namespace quelmar
