// Deletes and renames on the real files from 2019 on: an element nothing
// refers to is deleted (its three records leave their frames, the element
// table shrinks by one and the output reads back whole); a strict delete of
// an element that something refers to is refused with the dependants named;
// a name field edited through a record edit commits and reads back.

#include <gtest/gtest.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/container_write.hpp"
#include "quelmar/writeback/delete_edit.hpp"
#include "quelmar/writeback/element_table.hpp"
#include "quelmar/writeback/writeback_test_support.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using EditResult = std::expected<std::vector<std::uint64_t>, std::string>;

std::vector<fs::path> corpus_files() {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs::path(DORVEK_CORPUS_DIR) / "files", ec))
    if (e.is_regular_file()) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

DecodedRecord decode_body(const ClassTable& table, std::span<const std::uint8_t> body) {
  return decode_record(table, {}, body, 2, load_u16le(body.data()), kElementRootIndex);
}

// Per partition stream, the record ids of each run of record frames, in
// stream order, with the run's kind.
struct RunIds {
  std::uint32_t kind = 0;
  std::vector<std::uint64_t> ids;
};

// Reads the named partitions of `file` the way a reader of the output
// would: every frame indexes and inflates, every tagged record's check word
// matches, every run closes with its end record, and the 101/102/103 runs
// come in triples of equal counts. The runs found, per stream.
std::map<std::string, std::vector<RunIds>> read_partitions(const RvtFile& file,
                                                           const std::vector<std::string>& names,
                                                           unsigned width) {
  std::map<std::string, std::vector<RunIds>> out;
  for (const std::string& name : names) {
    auto payload = file.read_stream_payload(name, 1u << 30);
    EXPECT_TRUE(payload.has_value()) << name;
    if (!payload) continue;
    const PartitionIndex index = partition_frames_of(*payload);
    std::vector<RunIds>& runs = out[name];
    for (std::size_t i = 0; i < index.frames.size();) {
      const std::uint32_t kind = index.frames[i].frame_kind;
      std::vector<std::uint8_t> joined;
      for (; i < index.frames.size() && index.frames[i].frame_kind == kind; ++i) {
        auto bytes = inflate_partition_frame(*payload, index.frames[i], 1u << 30);
        EXPECT_TRUE(bytes.has_value()) << name << " frame " << i;
        if (bytes) joined.insert(joined.end(), bytes->begin(), bytes->end());
      }
      if (kind < kPlainFrameKind || kind > kGraphicsFrameKind) continue;
      const bool plain = kind == kPlainFrameKind;
      const auto records =
          plain ? scan_plain_records(joined, width) : scan_tagged_records(joined, width);
      RunIds& run = runs.emplace_back();
      run.kind = kind;
      for (const RecordSpan& r : records) {
        if (!plain) {
          EXPECT_TRUE(record_checksum_matches(joined, r)) << name << " record " << r.id;
        }
        run.ids.push_back(r.id);
      }
      // The run still closes with its end record.
      const std::uint64_t end = end_record_bytes(width, plain);
      EXPECT_TRUE(joined.size() >= end && is_end_record(joined, joined.size() - end, width, plain))
          << name;
    }
    for (std::size_t r = 0; r + 2 < runs.size(); r += 3) {
      if (runs[r].kind != kPlainFrameKind) break;
      EXPECT_EQ(runs[r].ids.size(), runs[r + 1].ids.size()) << name << " triple " << r / 3;
      EXPECT_EQ(runs[r].ids.size(), runs[r + 2].ids.size()) << name << " triple " << r / 3;
    }
  }
  return out;
}

std::size_t count_id(const std::map<std::string, std::vector<RunIds>>& runs, std::uint64_t id) {
  std::size_t n = 0;
  for (const auto& [name, list] : runs)
    for (const RunIds& r : list)
      n += static_cast<std::size_t>(std::count(r.ids.begin(), r.ids.end(), id));
  return n;
}

struct Candidates {
  std::vector<std::uint64_t> ids;   // element records of listed elements, newest first
  std::optional<RecordSpan> named;  // a record whose root has a text "m_name"
  std::string name;
  const writeback_testing::ElementRun* named_run = nullptr;
};

Candidates find_candidates(const writeback_testing::SampleRecords& sample,
                           const std::vector<std::int64_t>& listed) {
  Candidates out;
  const std::set<std::int64_t> in_table(listed.begin(), listed.end());
  for (const auto& run : sample.runs) {
    for (const RecordSpan& span : run.records) {
      if (span.id == 0 || !in_table.contains(static_cast<std::int64_t>(span.id)) ||
          !run.within_one_frame(span, sample.id_width) ||
          !record_checksum_matches(run.payload, span))
        continue;
      out.ids.push_back(span.id);
      if (out.named) continue;
      const auto body = std::span<const std::uint8_t>(run.payload).subspan(span.offset, span.len);
      const DecodedRecord d = decode_body(*sample.table, body);
      if (!d.complete()) continue;
      const ArchiveValue* v = d.objects[0].object.field("m_name");
      const auto* s = v ? v->get_if<av::Str>() : nullptr;
      if (s && !s->value.empty()) {
        out.named = span;
        out.name = s->value;
        out.named_run = &run;
      }
    }
  }
  std::sort(out.ids.rbegin(), out.ids.rend());
  return out;
}

class DeleteCommit : public ::testing::TestWithParam<fs::path> {};

TEST_P(DeleteCommit, DeletesRefusalsAndARenameOnARealFile) {
  const std::string filename = GetParam().filename().string();
  if (filename < "2019") GTEST_SKIP() << "before 2019";
  // Each of these commits searches every partition of the file for
  // references; under the sanitizers every second file keeps the suite
  // within its time, DORVEK_WRITEBACK_FULL_CORPUS=1 takes them all.
  const auto files = corpus_files();
  const auto at = std::find(files.begin(), files.end(), GetParam()) - files.begin();
  if (!std::getenv("DORVEK_WRITEBACK_FULL_CORPUS") && at % 2 == 1)
    GTEST_SKIP() << "every second file (DORVEK_WRITEBACK_FULL_CORPUS=1 for all)";
  auto file = RvtFile::open_bytes(writeback_testing::read_file(GetParam()));
  ASSERT_TRUE(file.has_value()) << file.error().display();
  auto sample = writeback_testing::sample_element_records(*file, std::uint64_t{1} << 17);
  ASSERT_TRUE(sample.has_value()) << sample.error().display();
  auto table = read_element_table(*file);
  ASSERT_TRUE(table.has_value()) << table.error().display();
  const Candidates cand = find_candidates(*sample, table->ids);
  if (cand.ids.empty()) GTEST_SKIP() << "no element record in the sampled frames";

  // One strict commit: deletes of the newest elements (each its own label)
  // and a rename of an older one. Every label is applied or refused on its
  // own: a delete goes when nothing refers to its element, and is refused
  // with the dependants named otherwise.
  std::vector<std::int64_t> newest = table->ids;
  std::sort(newest.rbegin(), newest.rend());
  if (cand.named) std::erase(newest, static_cast<std::int64_t>(cand.named->id));
  newest.resize(std::min<std::size_t>(newest.size(), 8));
  std::vector<RecordEdit> edits;
  for (std::int64_t id : newest)
    for (RecordEdit& e : element_delete_edits(static_cast<std::uint64_t>(id)))
      edits.push_back(std::move(e));
  const std::string renamed = cand.named ? cand.name + " (renamed)" : "";
  if (cand.named) {
    RecordEdit rename;
    rename.label = "rename";
    rename.element_id = cand.named->id;
    rename.record_kind = 1;
    rename.edit_fn = [renamed](const ClassTable&, DecodedRecord& r) -> EditResult {
      auto* s = r.objects.at(0).object.field("m_name")->get_if<av::Str>();
      s->value = renamed;
      return std::vector<std::uint64_t>{0};
    };
    edits.push_back(std::move(rename));
  }
  auto report = commit_record_edits(*file, std::move(edits), {}, {}, true, std::nullopt);
  ASSERT_TRUE(report.has_value()) << report.error().display();
  std::set<std::int64_t> deleted;
  bool refused = false;
  for (std::int64_t id : newest) {
    const std::string label = delete_label(static_cast<std::uint64_t>(id));
    const auto r = std::find_if(report->rejected.begin(), report->rejected.end(),
                                [&](const auto& p) { return p.first == label; });
    const bool applied =
        std::find(report->applied.begin(), report->applied.end(), label) != report->applied.end();
    ASSERT_NE(applied, r != report->rejected.end()) << label;
    if (applied) {
      deleted.insert(id);
      continue;
    }
    if (r->second.starts_with("remaining dependencies: ")) {
      // At most six dependants named, each as "class id".
      EXPECT_LE(std::count(r->second.begin(), r->second.end(), ',') + 1, 6) << r->second;
      refused = true;
    }
  }
  RecordProperty("deleted", static_cast<int>(deleted.size()));
  if (!refused) RecordProperty("refused", "none among the newest");
  bool renamed_applied = false;
  if (cand.named) {
    renamed_applied = std::find(report->applied.begin(), report->applied.end(), "rename") !=
                      report->applied.end();
    if (!renamed_applied) {
      // Only an element stored twice (in two partitions) is not renamed.
      const auto r = std::find_if(report->rejected.begin(), report->rejected.end(),
                                  [](const auto& p) { return p.first == "rename"; });
      ASSERT_NE(r, report->rejected.end());
      EXPECT_NE(r->second.find("has more than one record"), std::string::npos) << r->second;
    }
  }
  if (report->applied.empty()) GTEST_SKIP() << "every label refused";

  auto out = RvtFile::open_bytes(Bytes(report->bytes));
  ASSERT_TRUE(out.has_value()) << out.error().display();
  // Every stream the commit did not rewrite is byte-identical (the class
  // table among them, so the input's stands for the output's).
  std::vector<ContainerEntry> entries;
  for (const std::string& name : report->streams) {
    auto stream = out->read_stream(name, 1u << 30);
    ASSERT_TRUE(stream.has_value());
    entries.push_back({name, std::move(*stream), {}, false});
  }
  if (!deleted.empty()) {
    auto stream = out->read_stream(kElementTableStream, 1u << 30);
    ASSERT_TRUE(stream.has_value());
    entries.push_back({kElementTableStream, std::move(*stream), {}, false});
  }
  EXPECT_FALSE(first_unexpected_stream(file->compound(), out->compound(), entries));
  auto out_elements = read_element_table(*out);
  ASSERT_TRUE(out_elements.has_value()) << out_elements.error().display();
  // The table lists every element but the deleted ones, in its order, and
  // keeps its greatest id.
  std::vector<std::int64_t> expected = table->ids;
  std::erase_if(expected, [&](std::int64_t id) { return deleted.contains(id); });
  EXPECT_EQ(out_elements->ids, expected);
  EXPECT_EQ(element_table_greatest_id(*out_elements), element_table_greatest_id(*table));
  const auto runs = read_partitions(*out, report->streams, sample->id_width);
  for (std::int64_t id : deleted) EXPECT_EQ(count_id(runs, static_cast<std::uint64_t>(id)), 0u);
  if (deleted.empty()) RecordProperty("deleted", "none among the newest");

  if (!renamed_applied) return;
  auto after =
      writeback_testing::sample_element_records(*out, std::uint64_t{1} << 17, sample->table);
  ASSERT_TRUE(after.has_value());
  bool found = false;
  for (const auto& run : after->runs)
    for (const RecordSpan& span : run.records) {
      if (span.id != cand.named->id) continue;
      const DecodedRecord d =
          decode_body(*sample->table,
                      std::span<const std::uint8_t>(run.payload).subspan(span.offset, span.len));
      ASSERT_TRUE(d.complete());
      EXPECT_EQ(d.objects[0].object.field("m_name")->get_if<av::Str>()->value, renamed);
      found = true;
    }
  EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(Files, DeleteCommit, ::testing::ValuesIn(corpus_files()),
                         [](const auto& info) {
                           std::string name =
                               std::to_string(info.index) + "_" + info.param.filename().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace quelmar
