// The sample wall's insertion on real Revit 2026 files. The built-in 2026
// template is the empty project Revit 2026 saves, which holds no wall; a
// template with a prototype is made here from it by our own copy edit, so
// that every step past the shipped refusal runs on real records.

#include <algorithm>
#include <array>
#include <map>
#include <unordered_set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/archive/class_queries.hpp"
#include "quelmar/container/crc32.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_views/metric_wall_insertion.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"
#include "quelmar/writeback/copy_edit.hpp"
#include "quelmar/writeback/frame_check_test_support.hpp"
#include "quelmar/writeback/rename_edit.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes corpus_bytes(const char* name) { return corpus::read_file_bytes(corpus::corpus_file(name)); }

RvtFile opened(const Bytes& bytes) {
  auto file = RvtFile::open_bytes(bytes);
  EXPECT_TRUE(file.has_value());
  return std::move(*file);
}

// Frame kind -> the stored body of the element's record of that kind.
std::map<std::uint32_t, Bytes> bodies_of(const Bytes& bytes, std::int64_t id) {
  const RvtFile file = opened(bytes);
  const auto table = class_table(file);
  EXPECT_TRUE(table.has_value());
  const unsigned width = element_id_width(**table);
  std::map<std::uint32_t, Bytes> out;
  for (const std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
    auto outcome = scan_every_partition<int>(
        file, width, kind,
        [&](const RunView& run) {
          for (const RecordSpan& span : batch_records(run, width))
            if (span_element_id(span) == id) {
              const auto body = span_body(run.bytes, span);
              out[kind].assign(body.begin(), body.end());
            }
          return ScanOutcome<int>::not_found();
        },
        true);
    EXPECT_FALSE(outcome.is_error());
  }
  return out;
}

std::int64_t class_element(const Bytes& bytes, std::string_view class_name) {
  const RvtFile file = opened(bytes);
  const auto table = class_table(file);
  const auto tag = (*table)->tag_of(class_name);
  EXPECT_TRUE(tag.has_value()) << class_name;
  const unsigned width = element_id_width(**table);
  auto outcome = scan_every_partition<std::int64_t>(
      file, width, kElementFrameKind,
      [&](const RunView& run) {
        for (const RecordSpan& span : batch_records(run, width))
          if (span_class_of(**table, run.bytes, span) == tag)
            return ScanOutcome<std::int64_t>::found(span_element_id(span));
        return ScanOutcome<std::int64_t>::not_found();
      },
      true);
  EXPECT_TRUE(outcome.is_found()) << class_name;
  return outcome.is_found() ? outcome.value() : 0;
}

// `bytes` with a copy of element `source`'s three records as a new element.
std::pair<Bytes, std::int64_t> with_copy(Bytes bytes, std::int64_t source) {
  auto next = next_free_element_id_for_bytes(bytes);
  EXPECT_TRUE(next.has_value());
  std::vector<RecordEdit> edits;
  for (std::uint8_t kind = 0; kind < 3; ++kind) {
    RecordEdit edit;
    edit.new_record_id = static_cast<std::uint64_t>(*next);
    edit.label = "copy";
    edit.element_id = static_cast<std::uint64_t>(source);
    edit.record_kind = kind;
    edit.edit_fn = copy_edit_wrapper(no_change_edit, source, *next);
    edits.push_back(std::move(edit));
  }
  auto report = apply_record_edits(std::move(bytes), std::move(edits));
  EXPECT_TRUE(report.has_value()) << report.error().display();
  EXPECT_TRUE(report->rejected.empty());
  return {std::move(report->bytes), *next};
}

Bytes renamed(Bytes bytes, std::int64_t level, std::string name) {
  auto report = apply_record_edits(std::move(bytes),
                                   {rename_record_edit(static_cast<std::uint64_t>(level), name)});
  EXPECT_TRUE(report.has_value()) << report.error().display();
  EXPECT_TRUE(report->rejected.empty());
  return std::move(report->bytes);
}

// How often the 8-byte id is stored in `body` (Revit 2026 ids are 8 bytes).
std::size_t occurrences(const Bytes& body, std::int64_t id) {
  std::array<std::uint8_t, 8> word{};
  for (std::size_t i = 0; i < word.size(); ++i)
    word[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(id) >> (8 * i));
  std::size_t count = 0;
  for (auto at = body.begin();
       (at = std::search(at, body.end(), word.begin(), word.end())) != body.end(); ++at)
    ++count;
  return count;
}

// Every frame of every partition of `bytes` as Python's zlib and its own
// frame and record walk read it: each inflates and closes its records, and
// none inflates past 131,072 bytes and an end record, the most Revit
// 2018-2026 write (131,084 bytes with 4-byte ids, 131,088 with 8-byte ids).
void expect_frames_read_independently(const Bytes& bytes, const char* what) {
  const RvtFile file = opened(bytes);
  const auto table = class_table(file);
  ASSERT_TRUE(table.has_value());
  const unsigned width = element_id_width(**table);
  for (const std::string& stream : partition_stream_names(file)) {
    auto payload = file.read_stream_payload(stream, file.limits().max_stream_bytes);
    ASSERT_TRUE(payload.has_value()) << what << " " << stream;
    const std::string python = writeback_testing::python_frame_check(*payload, width);
    ASSERT_FALSE(python.starts_with("ERROR")) << python;
    EXPECT_NE(python.find("\"inflate_faults\":[]"), std::string::npos) << what << " " << python;
    EXPECT_NE(python.find("\"record_faults\":[]"), std::string::npos) << what << " " << python;
    const std::string key = "\"max_inflated\":";
    const auto at = python.find(key);
    ASSERT_NE(at, std::string::npos) << python;
    EXPECT_LE(std::stoull(python.substr(at + key.size())), 131072u + width + 8)
        << what << " " << stream;
  }
}

std::unordered_set<std::int64_t> ids_of(const Bytes& bytes) {
  auto table = read_element_table(opened(bytes));
  EXPECT_TRUE(table.has_value());
  return {table->ids.begin(), table->ids.end()};
}

TEST(MetricWallInsertionCorpus, RefusesWhatIsNoDescendantAndTheShippedTemplateWithoutAWall) {
  const Bytes empty_2026 = corpus_bytes("2026_empty_doc_2026.rvt");
  const Bytes empty_2023 = corpus_bytes("2023_empty_doc_2023.rvt");
  const Bytes office_2026 = corpus_bytes("2026_02-03_OfficeLayout.rvt");
  const Bytes cut(empty_2026.begin(), empty_2026.begin() + empty_2026.size() / 2);
  struct Case {
    const char* what;
    const Bytes* project;
    const Bytes* metric_template;
    std::string refusal;
  };
  const Case cases[] = {
      {"a Revit 2023 project", &empty_2023, &empty_2026,
       "Поддерживается метрический прототип версии Revit 2026."},
      {"a Revit 2023 template", &empty_2026, &empty_2023,
       "Поддерживается метрический прототип версии Revit 2026."},
      {"another project's definitions", &office_2026, &empty_2026,
       "Набор схем или системных определений проекта отличается от прототипа."},
      // The empty project passes as the template's descendant, its empty
      // second partition not counted, and hears why there is no wall.
      {"the shipped template", &empty_2026, &empty_2026,
       "В метрическом шаблоне нет стены-образца."},
  };
  for (const Case& c : cases) {
    const Bytes before = *c.project;
    const auto got = insert_metric_wall(*c.project, *c.metric_template);
    ASSERT_FALSE(got.has_value()) << c.what;
    EXPECT_EQ(got.error(), RvtError::malformed(c.refusal)) << c.what;
    EXPECT_EQ(*c.project, before) << c.what;
  }
  // Damaged bytes are refused by the reader, whichever side they are on.
  EXPECT_FALSE(insert_metric_wall(cut, empty_2026).has_value());
  EXPECT_FALSE(insert_metric_wall(empty_2026, cut).has_value());
  EXPECT_FALSE(insert_metric_wall(Bytes{1, 2, 3}, empty_2026).has_value());
}

class MadeTemplate : public ::testing::Test {
 protected:
  void SetUp() override {
    project = corpus_bytes("2026_empty_doc_2026.rvt");
    level = class_element(project, "Level");
    style = class_element(project, "GStyleElem");
    // The prototype: a copy of a line style under the project's first free id.
    auto made = with_copy(project, style);
    metric_template = std::move(made.first);
    geometry = made.second;
    calibration.geometry_id = geometry;
    calibration.level_id = level;
    const auto bodies = bodies_of(metric_template, geometry);
    ASSERT_EQ(bodies.size(), 3u);
    std::size_t slot = 0;
    for (const auto& [kind, body] : bodies) calibration.geometry_checksums[slot++] = crc32(body);
    calibration.shared = {{level, "Level"}, {style, "GStyleElem"}};
  }

  Bytes project;
  Bytes metric_template;
  std::int64_t level = 0;
  std::int64_t style = 0;
  std::int64_t geometry = 0;
  PrototypeCalibration calibration;
};

TEST_F(MadeTemplate, WritesThePrototypesRecordsUnderTheFirstFreeIdAndReadsTheTableBack) {
  // The project's first free id is the prototype's own: its records go in
  // as they are. One more element first, and they are renewed to the next.
  const auto [grown, extra] = with_copy(project, level);
  struct Case {
    const char* what;
    const Bytes* target;
    std::int64_t wall;
  };
  const Case cases[] = {{"the prototype's id is free", &project, geometry},
                        {"the project holds one element more", &grown, extra + 1}};
  for (const Case& c : cases) {
    const auto got = insert_metric_wall(*c.target, metric_template, calibration);
    ASSERT_TRUE(got.has_value()) << c.what << ": " << got.error().display();
    EXPECT_EQ(got->wall_id, c.wall) << c.what;
    std::unordered_set<std::int64_t> expected = ids_of(*c.target);
    expected.insert(c.wall);
    EXPECT_EQ(ids_of(got->bytes), expected) << c.what;
    expect_frames_read_independently(got->bytes, c.what);
    const auto written = bodies_of(got->bytes, c.wall);
    ASSERT_EQ(written.size(), 3u) << c.what;
    const auto prototype = bodies_of(metric_template, geometry);
    if (c.wall == geometry) {
      EXPECT_EQ(written, prototype) << c.what;
      continue;
    }
    // Renewed: where the prototype names itself, the new element names
    // itself, and nothing names the prototype.
    std::size_t named = 0;
    for (const auto& [kind, body] : prototype) {
      const std::size_t own = occurrences(body, geometry);
      named += own;
      EXPECT_EQ(occurrences(written.at(kind), c.wall), own) << c.what << " kind " << kind;
      EXPECT_EQ(occurrences(written.at(kind), geometry), 0u) << c.what << " kind " << kind;
    }
    EXPECT_GT(named, 0u) << "the prototype names itself nowhere: nothing was renewed";
  }
}

TEST_F(MadeTemplate, TheProjectsDefinitionsMustBeTheTemplatesButForTheLevelsName) {
  const Bytes other_name = renamed(project, level, "Уровень проекта");
  PrototypeCalibration strict = calibration;
  strict.level_id = style;  // the level may then not differ at all
  PrototypeCalibration unknown = calibration;
  unknown.geometry_checksums[1] = *unknown.geometry_checksums[1] ^ 1;
  PrototypeCalibration lacking = calibration;
  lacking.shared.push_back({geometry, "GStyleElem"});
  struct Case {
    const char* what;
    const Bytes* target;
    const PrototypeCalibration* calibration;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"a renamed level", &other_name, &calibration, std::nullopt},
      {"a renamed level that is not the calibrated one", &other_name, &strict,
       fmt::format("Несовместимое исходное определение {}.", level)},
      {"a prototype of other bytes", &project, &unknown,
       "Неизвестная геометрия или состав метрического прототипа."},
      {"a definition the project lacks", &project, &lacking,
       fmt::format("В файле нет общих определений метрического прототипа [{}].", geometry)},
  };
  for (const Case& c : cases) {
    const auto got = insert_metric_wall(*c.target, metric_template, *c.calibration);
    if (!c.refusal) {
      EXPECT_TRUE(got.has_value()) << c.what << ": " << got.error().display();
      continue;
    }
    ASSERT_FALSE(got.has_value()) << c.what;
    EXPECT_EQ(got.error(), RvtError::malformed(*c.refusal)) << c.what;
  }
}

}  // namespace
}  // namespace quelmar
