// A project's plan annotations when a later save left older copies of its
// lines, dimensions and notes in another partition, listed after the
// current ones: the open reads the same dimensions, detail lines and room
// separation lines as from the project without them, and the notes a save
// reads back are the same. Taking the last copy met read each line from
// its older copy, and taking every copy listed each note twice. The
// records are a real project's (the corpus project with the most of them),
// every one stored once in the current partition; each line's older copy
// is the record of the next line, so that every copy read in the wrong
// place shows, and each note's is its own record with another text.

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "quelmar/element_index/live_record_scan.hpp"
#include "quelmar/native_notes/text_note_scan.hpp"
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

// The corpus project with the most of what `count` counts (two at least),
// with its schema and its current element records.
struct Source {
  std::string name;
  std::size_t most = 1;
  const RealSchema* schema = nullptr;
  std::optional<quelmar::RvtFile> file;
  std::vector<RecordSpec> records;
};

Source richest_project(const std::function<std::size_t(const quelmar::RvtFile&)>& count) {
  Source out;
  for (const std::string& name : quelmar::corpus::corpus_files()) {
    auto file = quelmar::RvtFile::open_path(quelmar::corpus::corpus_file(name).string());
    if (!file) continue;
    if (const std::size_t n = count(*file); n > out.most) {
      out.name = name;
      out.most = n;
    }
  }
  if (out.name.empty()) return out;
  out.schema = &real_schema(out.name);
  auto file = quelmar::RvtFile::open_bytes(
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(out.name)));
  EXPECT_TRUE(file.has_value()) << out.name;
  if (!file) return out;
  out.file.emplace(std::move(*file));
  out.records = element_records(*out.file, out.schema->table);
  return out;
}

// An older copy of every record of the classes named: the record of the
// next element of its class.
std::vector<RecordSpec> older_copies(const std::vector<RecordSpec>& current,
                                     const quelmar::ClassTable& table,
                                     std::initializer_list<std::string_view> class_names) {
  std::map<std::uint16_t, std::vector<const RecordSpec*>> by_class;
  for (const std::string_view name : class_names) {
    const auto tag = table.tag_of(name);
    if (!tag) continue;
    for (const RecordSpec& r : current)
      if (r.body.size() >= 2 && (r.body[0] | r.body[1] << 8) == *tag) by_class[*tag].push_back(&r);
  }
  std::vector<RecordSpec> older;
  for (const auto& [tag, records] : by_class)
    for (std::size_t i = 0; i < records.size(); ++i)
      older.push_back({records[i]->id, records[(i + 1) % records.size()]->body});
  return older;
}

// `body` with the first character of `text` changed where the body holds
// the text (as UTF-8 or UTF-16), so that it still decodes; none where it
// holds it neither way.
std::optional<Bytes> with_other_text(const Bytes& body, const std::string& text) {
  Bytes utf16;
  for (const char c : text) {
    utf16.push_back(static_cast<std::uint8_t>(c));
    utf16.push_back(0);
  }
  for (const Bytes& form : {Bytes(text.begin(), text.end()), utf16}) {
    const auto at = std::ranges::search(body, form);
    if (at.empty()) continue;
    Bytes out = body;
    std::uint8_t& first = out[static_cast<std::size_t>(at.begin() - body.begin())];
    first = first == 'X' ? 'Y' : 'X';
    return out;
  }
  return std::nullopt;
}

std::size_t annotation_count(const DocumentPlanAnnotations& a) {
  return a.detail_lines.size() + a.dimensions.size() + a.room_separation_lines.size();
}

TEST(StoredTwiceAnnotationsCorpus, OlderCopiesListedLastChangeNoAnnotation) {
  const Source source = richest_project([](const quelmar::RvtFile& file) {
    return annotation_count(read_document_plan_annotations(file, nullptr));
  });
  if (source.name.empty()) GTEST_SKIP() << "no corpus project with two annotations";
  ASSERT_TRUE(source.file.has_value());
  const RealSchema& schema = *source.schema;
  const std::vector<RecordSpec>& current = source.records;
  const std::vector<RecordSpec> older =
      older_copies(current, schema.table, {"CurveElem", "LinearDimString"});

  const DocumentPlanAnnotations once =
      read_document_plan_annotations(stored_twice(schema, current, {}), nullptr);
  ASSERT_FALSE(once.problem.has_value()) << *once.problem;
  ASSERT_EQ(annotation_count(once), source.most) << source.name;
  const DocumentPlanAnnotations twice =
      read_document_plan_annotations(stored_twice(schema, current, older), nullptr);
  ASSERT_FALSE(twice.problem.has_value()) << *twice.problem;
  EXPECT_EQ(shown(twice), shown(once)) << source.name;
}

// The notes a save reads back from what it wrote, and the note writer's own
// reading: each note once, from its current copy.
TEST(StoredTwiceAnnotationsCorpus, OlderCopiesListedLastChangeNoNoteReadBack) {
  const Source source = richest_project([](const quelmar::RvtFile& file) {
    const auto notes = quelmar::read_native_text_notes(file);
    return notes ? notes->notes.size() : std::size_t{0};
  });
  if (source.name.empty()) GTEST_SKIP() << "no corpus project with two text notes";
  ASSERT_TRUE(source.file.has_value());
  const RealSchema& schema = *source.schema;
  const std::vector<RecordSpec>& current = source.records;
  // The notes' reader asks the release.
  auto info = source.file->read_stream("BasicFileInfo", source.file->limits().max_stream_bytes);
  ASSERT_TRUE(info.has_value());
  const std::vector<std::pair<std::string, Bytes>> stored{{"BasicFileInfo", *info}};

  const auto once = quelmar::read_native_text_notes(stored_twice(schema, current, {}, stored));
  ASSERT_TRUE(once.has_value()) << once.error().display();
  ASSERT_EQ(once->notes.size(), source.most) << source.name;
  // A note's older copy is its own record with another text: the note reader
  // takes only a record that names its own element.
  std::vector<RecordSpec> older;
  for (const quelmar::NativeTextNote& note : once->notes) {
    const auto record =
        std::ranges::find(current, static_cast<std::uint64_t>(note.id), &RecordSpec::id);
    if (record == current.end() || note.text.empty()) continue;
    if (auto other = with_other_text(record->body, note.text))
      older.push_back({record->id, std::move(*other)});
  }
  ASSERT_FALSE(older.empty()) << "no note's text found in its record";
  const auto twice = quelmar::read_native_text_notes(stored_twice(schema, current, older, stored));
  ASSERT_TRUE(twice.has_value()) << twice.error().display();
  EXPECT_EQ(twice->notes, once->notes) << source.name;
  EXPECT_EQ(twice->prototype_notes, once->prototype_notes) << source.name;
}

}  // namespace
}  // namespace dorvek
