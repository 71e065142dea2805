// Every real file from Revit 2019 on: the sheet passes run over all its
// partitions without error, on 4- and 8-byte-id files alike, and what they
// find agrees with a plain scan of the record classes in the same batches.
// Each file is scanned once for the independent passes; the tag and room
// passes that depend on earlier ids scan again only when there is something
// to look for. The style and datum passes decode thousands of small records
// per file, the costly part under the sanitizers: they read the first
// batches of every file, and the checked projects whole.

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/native_views/colour_fills.hpp"
#include "quelmar/native_views/datums.hpp"
#include "quelmar/native_views/line_styles.hpp"
#include "quelmar/native_views/materials.hpp"
#include "quelmar/native_views/plan_tags.hpp"
#include "quelmar/native_views/rooms.hpp"
#include "quelmar/native_views/sheet_scan.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar::native_sheet {
namespace {

// The first four characters are compared as text, which orders four-digit years rightly: "2018"
// falls below "2019" and "2022" above. The length test comes first so that a shorter name is
// passed over and never compared.
std::vector<std::string> files_from_2019() {
  std::vector<std::string> out;
  for (const std::string& name : quelmar::corpus::corpus_files())
    if (name.size() >= 4 && name.substr(0, 4) >= "2019") out.push_back(name);
  return out;
}

// Ids per class name of the records in the element table, as a plain scan sees them.
using Census = std::map<std::string, IdSet, std::less<>>;

// A class with no record in the file has no entry and counts as 0. The transparent std::less<> of
// the map lets find take the string_view without building a string.
std::size_t count_of(const Census& census, std::string_view name) {
  const auto it = census.find(name);
  return it == census.end() ? 0 : it->second.size();
}

// The pass contexts are built over these fields and the checks read the results back from here, so
// one object must outlive all the scans of a file.
struct SheetFindings {
  MaterialFillPatterns materials;
  // These sets carry ids from one pass to a later one: the tag pass fills referenced, the pass
  // over those fills next, and an empty set means that the scan it would feed is not made.
  IdSet views, rooms, referenced, next;
  std::map<std::int64_t, std::vector<PlanTagRecord>> tags_by_view;
  std::map<std::int64_t, TagSymbolRecord> symbols;
  std::map<std::int64_t, ElementTexts> elements;
  std::map<std::int64_t, std::int64_t> family_category;
  std::map<std::int64_t, TextParameters> symbol_texts;
  // The plan pass and the fill pass each write levels of their own, so that the test can compare
  // the two results instead of having one overwrite the other.
  RoomLevels room_levels, fill_levels;
  RoomPlanReadings topology, boundaries;
  std::optional<UnitsSettings> units_settings;
  std::vector<std::int64_t> view_ids;
  LineStyleTables styles;
  std::map<std::int64_t, SymbolTagNotes> symbol_tag_notes;
  LineTables line_tables;
  std::optional<Object> units;
  std::map<std::int64_t, std::int64_t> tag_note_font;
  std::map<std::int64_t, double> font_size;
  std::map<std::int64_t, DatumRecord> datums;
  std::map<std::int64_t, DatumAttributes> datum_attributes;
  IdSet extent_views;
  std::map<std::int64_t, DatumExtents> extents_by_view;
  IdSet schemes_wanted, solid_patterns;
  std::map<std::int64_t, ColourFillScheme> schemes;
  std::map<std::int64_t, RoomFillData> fill_rooms;
  std::map<std::int64_t, IdSet> legends_by_view;
  bool incomplete_rooms = false;

  std::size_t tag_count() const {
    std::size_t n = 0;
    for (const auto& [view, tags] : tags_by_view) n += tags.size();
    return n;
  }
};

// What a few projects evidently hold, counted by a plain class scan of the
// same files and checked against what the passes found.
struct Expected {
  // The rooms number is checked twice, against the rooms given a level and against those read for
  // colour fills. In "2022_RoomsAndExits.rvt" both must be 20.
  std::string_view file;
  std::size_t tags, rooms, fill_patterns;
};
constexpr Expected kExpected[] = {
    {"2019_LittleHouse.rvt", 3, 1, 48},
    {"2022_RoomsAndExits.rvt", 4, 20, 48},
    {"2023_Revit_2023.rvt", 10, 0, 8},
    {"2021_Room.rvt", 4, 4, 53},
};

constexpr std::size_t kStyleBatches = 1;

class SheetCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(SheetCorpus, PassesFindWhatThePlainClassScanSees) {
  const auto started = std::chrono::steady_clock::now();
  auto file = quelmar::RvtFile::open_bytes(
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(GetParam())));
  ASSERT_TRUE(file.has_value()) << file.error().display();
  const auto scan = prepare_sheet_scan(*file);
  // A file that gives no scan ends the test here as passed, with a line in the output to tell it
  // from one that was really checked.
  if (!scan) {
    std::printf("[sheet] %s: no class table\n", GetParam().c_str());
    return;
  }
  auto ids = quelmar::element_id_set(*file);
  if (!ids) {
    // Family files and templates without a readable table: a clear error, not a crash.
    std::printf("[sheet] %s: %s\n", GetParam().c_str(), ids.error().display().c_str());
    return;
  }
  const FileIdSet& file_ids = (*ids)->members;
  const ClassTable& classes = *scan->classes;
  const unsigned width = scan->id_width;
  // The width comes from the class table and the version from the basic file info, so each checks
  // the other: ids take eight bytes from the 2024 release on and four before it. A file whose info
  // cannot be read skips this check alone.
  if (auto info = quelmar::basic_file_info(*file)) {
    EXPECT_EQ(width, info->version >= 2024 ? 8u : 4u) << "the class table and the release agree";
  }

  SheetFindings f;
  f.views = IdSet(file_ids.begin(), file_ids.end());  // every view of the file is wanted
  f.schemes_wanted = f.views;
  // Records are split by whether the element table lists their id, since most checks below count
  // the listed ones and the style check needs both.
  Census census, unlisted;
  // records counts every copy while record_ids keeps distinct ids, so the gap between them in the
  // printed line shows how many records repeat an id.
  std::size_t records = 0, listed = 0;
  IdSet record_ids;

  MaterialFillContext materials{
      width,   classes.tag_of("MaterialElem"), classes.tag_of("FillPatternElem"),
      classes, f.materials.materials,          f.materials.fill_patterns};
  PlanTagContext tags{width, classes, file_ids, f.views, f.rooms, f.referenced, f.tags_by_view};
  LineStyleContext styles{width, classes, f.view_ids, f.styles};
  DatumContext datums{
      width,          file_ids,         classes,     f.symbol_tag_notes, f.line_tables,
      f.units,        f.tag_note_font,  f.font_size, f.datums,           f.datum_attributes,
      f.extent_views, f.extents_by_view};
  ColourFillContext colour{width,
                           classes.tag_of("RoomElem"),
                           classes.tag_of("ColorFillLegend"),
                           classes.tag_of("FillPatternElem"),
                           classes.tag_of("ColorFillSchema"),
                           f.schemes_wanted,
                           file_ids,
                           classes,
                           f.schemes,
                           f.fill_rooms,
                           f.legends_by_view,
                           f.solid_patterns,
                           f.incomplete_rooms};
  // A file named in kExpected has its styles and datums read from every batch, and it is also
  // compared with the standalone material driver further down.
  bool checked = false;
  for (const Expected& e : kExpected) checked = checked || GetParam() == e.file;
  std::size_t batches = 0;
  auto dropped = scan_sheet_partitions(*file, *scan, [&](RunBytes batch) {
    // With a limit of 1, the first batch compares 0 < 1 and is read, and the second compares 1 < 1
    // and is not. For a checked file the left side already decides, so the counter never moves.
    const bool styles_too = checked || batches++ < kStyleBatches;
    // The record bounds are found once per batch and handed to the census and to each pass, so
    // that they all look at the same records.
    const std::vector<RecordSpan> spans = batch_records(batch, width);
    for (const RecordSpan& span : spans) {
      const auto tag = span_class_tag(batch, span);
      const std::string* name = tag ? class_name_of(classes, *tag) : nullptr;
      ++records;
      record_ids.insert(span_id(span));
      listed += file_ids.contains(span_id(span));
      // A record whose tag names no class stays in the totals above but enters neither census, as
      // it has no name to be counted under.
      if (!name) continue;
      (file_ids.contains(span_id(span)) ? census : unlisted)[*name].insert(span_id(span));
    }
    visit_material_fill_records(materials, batch, spans);
    visit_plan_tag_records(tags, batch, spans);
    if (styles_too) {
      visit_line_style_records(styles, batch, spans);
      visit_datum_records(datums, batch, spans);
    }
    visit_colour_fill_records(colour, batch, spans);
    return false;
  });
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(dropped.empty()) << GetParam() << ": " << dropped.front().display();

  // A symbol may be stored before the tag that names it, so the referenced ids are complete only
  // once the first scan is over. That is why this takes a scan of its own.
  if (!f.referenced.empty()) {
    TagReferenceContext pass2{width, classes, f.referenced, f.next, f.symbols, f.elements};
    scan_sheet_partitions(*file, *scan, [&](RunBytes b) {
      visit_tag_reference_records(pass2, b);
      return false;
    });
  }
  // The ids in next come from the scan just made, so this one cannot be merged with it or moved
  // ahead of it.
  if (!f.next.empty()) {
    TagFamilyContext pass3{width, classes, f.next, f.family_category, f.symbol_texts};
    scan_sheet_partitions(*file, *scan, [&](RunBytes b) {
      visit_tag_family_records(pass3, b);
      return false;
    });
  }
  // The rooms come from the plain census and not from f.rooms, so rooms that no tag points to are
  // read and checked as well.
  const auto room_census = census.find("RoomElem");
  const IdSet all_rooms = room_census == census.end() ? IdSet{} : room_census->second;
  if (!all_rooms.empty()) {
    RoomPlanContext plan{width,      classes,      all_rooms, file_ids, f.units_settings,
                         f.topology, f.room_levels};
    RoomFillContext fill{width, classes, all_rooms, file_ids, f.boundaries, f.fill_levels};
    scan_sheet_partitions(*file, *scan, [&](RunBytes b) {
      const std::vector<RecordSpan> spans = batch_records(b, width);
      visit_room_plan_records(plan, b, spans);
      visit_room_fill_records(fill, b, spans);
      return false;
    });
    // Both passes got the same rooms and the same batches, so any difference in levels means that
    // one of them reads a room differently.
    EXPECT_EQ(f.room_levels, f.fill_levels);
  }

  // What the passes found never exceeds what the file holds, and tags are complete.
  EXPECT_LE(f.materials.materials.size(), count_of(census, "MaterialElem"));
  // These are upper bounds because a pass may leave out a record it finds nothing to keep in, such
  // as a material without a cut pattern.
  EXPECT_LE(f.materials.fill_patterns.size(), count_of(census, "FillPatternElem"));
  // Styles and images are read whether or not the element table lists them.
  EXPECT_LE(f.styles.object_style_pens.size(),
            count_of(census, "GStyleElem") + count_of(unlisted, "GStyleElem"));
  EXPECT_LE(f.font_size.size(), count_of(census, "FontElem"));
  // Tags must match exactly, not just stay within a bound. The census holds distinct ids, so a tag
  // stored in two copies must come out of the pass as one.
  EXPECT_EQ(f.tag_count(), count_of(census, "IndependentTag") + count_of(census, "RoomTag"));
  EXPECT_LE(f.room_levels.size(), all_rooms.size());
  EXPECT_LE(f.rooms.size(), all_rooms.size());
  for (const auto& [material, cut] : f.materials.materials) {
    EXPECT_GT(cut.pattern_id, 0);
    // The top byte is the alpha, so each colour must be fully opaque: 0xFF808080 >> 24 gives 0xFF.
    EXPECT_EQ(cut.argb >> 24, 0xFFu);
  }
  if (checked) {
    // The driver alone finds the same materials and patterns as the shared scan.
    const MaterialFillPatterns alone = read_material_fill_patterns(*file);
    EXPECT_EQ(alone.materials, f.materials.materials);
    EXPECT_EQ(alone.fill_patterns, f.materials.fill_patterns);
  }
  for (const Expected& e : kExpected) {
    if (GetParam() != e.file) continue;
    EXPECT_EQ(f.tag_count(), e.tags) << e.file;
    EXPECT_EQ(f.room_levels.size(), e.rooms) << e.file;
    EXPECT_EQ(f.fill_rooms.size(), e.rooms) << e.file;
    EXPECT_EQ(f.materials.fill_patterns.size(), e.fill_patterns) << e.file;
  }

  std::size_t tags_with_head = 0, tags_with_problem = 0;
  for (const auto& [view, list] : f.tags_by_view)
    for (const PlanTagRecord& t : list) {
      // has_value() adds as 0 or 1, so a tag can count in both totals, in one or in neither.
      tags_with_head += t.head.has_value();
      tags_with_problem += t.problem.has_value();
    }
  // The time runs from before the file was opened, so it covers reading, all the scans and the
  // checks above.
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "[sheet] %s: id width %u, %zu records of %zu ids (%zu listed, table %zu ids); materials %zu "
      "with a cut pattern of %zu; fill patterns %zu of %zu "
      "(%zu solid); rooms %zu placed of %zu (%zu tagged, %zu colour-fill); tags %zu (%zu with a "
      "head, %zu flagged) in %zu views, %zu symbols, %zu families; line styles %zu of %zu, "
      "%zu images (%zu styles unlisted); fonts %zu, line patterns %zu of %zu, datums %zu, datum "
      "attributes %zu; "
      "%.0f ms\n",
      GetParam().c_str(), width, records, record_ids.size(), listed, file_ids.size(),
      f.materials.materials.size(), count_of(census, "MaterialElem"),
      f.materials.fill_patterns.size(), count_of(census, "FillPatternElem"),
      f.solid_patterns.size(), f.room_levels.size(), all_rooms.size(), f.rooms.size(),
      f.fill_rooms.size(), f.tag_count(), tags_with_head, tags_with_problem, f.tags_by_view.size(),
      f.symbols.size(), f.family_category.size(), f.styles.object_style_pens.size(),
      count_of(census, "GStyleElem"), f.styles.images.size(), count_of(unlisted, "GStyleElem"),
      f.font_size.size(), f.line_tables.line_patterns.size(), count_of(census, "LinePatternElem"),
      f.datums.size(), f.datum_attributes.size(), ms);
}

// Test names may hold only letters, digits and underscores, which a file name with its dot breaks,
// so the name is made from the index and the file name by the corpus helper.
std::string param_name(const ::testing::TestParamInfo<std::string>& info) {
  return quelmar::corpus::test_name(info.index, info.param);
}

INSTANTIATE_TEST_SUITE_P(From2019, SheetCorpus, ::testing::ValuesIn(files_from_2019()), param_name);
// Without corpus files the parameter list is empty, which GoogleTest would otherwise report as a
// failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SheetCorpus);

}  // namespace
}  // namespace quelmar::native_sheet
