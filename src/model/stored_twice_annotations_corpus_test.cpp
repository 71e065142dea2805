// A project's plan annotations when a later save left older copies of its
// lines and dimensions in another partition, listed after the current
// ones: the open reads the same dimensions, detail lines and room
// separation lines as from the project without them. Taking the last copy
// met read each from its older copy. The records are a real project's
// (the corpus project with the most of them),
// every one stored once in the current partition; each older copy is the
// record of the next element of its class, so that every copy read in the
// wrong place shows.

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "quelmar/element_index/live_record_scan.hpp"
#include "quelmar/native_views/native_views_test_support.hpp"
#include "src/model/document_plan_annotations.hpp"

namespace dorvek {
namespace {

using namespace quelmar::views_testing;

// What the open's plans show of the annotations, to compare two readings.
std::string shown(const DocumentPlanAnnotations& a) {
  std::string out;
  for (const DocumentDimension& d : a.dimensions)
    out += fmt::format("dimension {} view {} level {} points {} line {} {}\n", d.id, d.owner_view,
                       d.level_id, d.points, d.origin, d.direction);
  for (const DocumentDetailLine& l : a.detail_lines)
    out += fmt::format("detail line level {} {} {}\n", l.level_id, l.a, l.b);
  for (const DocumentDetailLine& l : a.room_separation_lines)
    out += fmt::format("separation line level {} {} {}\n", l.level_id, l.a, l.b);
  return out;
}

// The file's current element records, in the order met.
std::vector<RecordSpec> element_records(const quelmar::RvtFile& file,
                                        const quelmar::ClassTable& table) {
  std::vector<RecordSpec> out;
  auto scanned = quelmar::scan_live_records(
      file, quelmar::element_id_width(table), quelmar::kElementFrameKind,
      [&](std::span<const std::uint8_t> run,
          std::span<const quelmar::RecordSpan> spans) -> quelmar::RvtResult<bool> {
        for (const quelmar::RecordSpan& span : spans) {
          const auto body = quelmar::span_body(run, span);
          out.push_back({span.id, Bytes(body.begin(), body.end())});
        }
        return false;
      });
  EXPECT_TRUE(scanned.has_value());
  return out;
}

TEST(StoredTwiceAnnotationsCorpus, OlderCopiesListedLastChangeNoAnnotation) {
  // The corpus project with the most annotations.
  std::string source_name;
  std::size_t most = 1;
  for (const std::string& name : quelmar::corpus::corpus_files()) {
    auto file = quelmar::RvtFile::open_path(quelmar::corpus::corpus_file(name).string());
    if (!file) continue;
    const DocumentPlanAnnotations read = read_document_plan_annotations(*file, nullptr);
    const std::size_t count =
        read.detail_lines.size() + read.dimensions.size() + read.room_separation_lines.size();
    if (count > most) {
      source_name = name;
      most = count;
    }
  }
  if (source_name.empty()) GTEST_SKIP() << "no corpus project with two annotations";
  const RealSchema& schema = real_schema(source_name);
  auto source = quelmar::RvtFile::open_bytes(
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(source_name)));
  ASSERT_TRUE(source.has_value());
  const std::vector<RecordSpec> current = element_records(*source, schema.table);

  // Each line's and dimension's older copy: the next one's record.
  std::map<std::uint16_t, std::vector<const RecordSpec*>> by_class;
  for (const std::string_view name : {"CurveElem", "LinearDimString"}) {
    const auto tag = schema.table.tag_of(name);
    if (!tag) continue;
    for (const RecordSpec& r : current)
      if (r.body.size() >= 2 && (r.body[0] | r.body[1] << 8) == *tag) by_class[*tag].push_back(&r);
  }
  std::vector<RecordSpec> older;
  for (const auto& [tag, records] : by_class)
    for (std::size_t i = 0; i < records.size(); ++i)
      older.push_back({records[i]->id, records[(i + 1) % records.size()]->body});

  const DocumentPlanAnnotations once =
      read_document_plan_annotations(stored_twice(schema, current, {}), nullptr);
  ASSERT_FALSE(once.problem.has_value()) << *once.problem;
  ASSERT_EQ(once.detail_lines.size() + once.dimensions.size() + once.room_separation_lines.size(),
            most)
      << source_name;
  const DocumentPlanAnnotations twice =
      read_document_plan_annotations(stored_twice(schema, current, older), nullptr);
  ASSERT_FALSE(twice.problem.has_value()) << *twice.problem;
  EXPECT_EQ(shown(twice), shown(once)) << source_name;
}

}  // namespace
}  // namespace dorvek
