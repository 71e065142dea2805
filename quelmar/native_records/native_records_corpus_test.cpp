// Every corpus file from 2019 on: one scan of each partition stream feeds
// every native record reader of this module at once, and the test logs what
// they found per file. What the readers report is checked against a plain
// walk of the same records: the live "Level" and "Grid" records, and the
// live project dimensions owned by a view.
//
// The grid-plane, dimension and detail-curve readings belong to the native
// writers; the test stands in for them with the least that shows names,
// ends and counts.

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_records/grid_plane_line.hpp"
#include "quelmar/native_records/native_detail_lines.hpp"
#include "quelmar/native_records/native_dimensions.hpp"
#include "quelmar/native_records/native_grids.hpp"
#include "quelmar/native_records/native_levels.hpp"
#include "quelmar/native_records/paper_symbols.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {
namespace {

// `index` is the position among the selected files, not in the whole corpus; the test uses it to
// choose the files whose styles are read.
struct CorpusFile {
  std::string name;
  std::size_t index = 0;
};

// Compares the first four characters as text, which orders four-digit years correctly: "2019_..."
// is kept and "2018_..." is not. The index is the list's size before the push, so it starts at 0.
std::vector<CorpusFile> files_from_2019() {
  std::vector<CorpusFile> out;
  for (const std::string& name : corpus::corpus_files())
    if (name.size() > 4 && name.substr(0, 4) >= "2019") out.push_back({name, out.size()});
  return out;
}

// The elements a dimension measures between: the "m_elemId" of every
// reference object of the record.
std::optional<LinearDimensionReading> witness_dimension(const ClassTable&, const DecodedRecord& rec,
                                                        std::int64_t id, std::int64_t view) {
  LinearDimensionReading out;
  out.dimension.id = id;
  out.dimension.owner_view_id = view;
  // Goes over all decoded objects, not just the root; an object without an embedded "m_geomRef" is
  // passed over.
  for (const ObjectEntry& entry : rec.objects) {
    const ArchiveValue* ref = entry.object.field("m_geomRef");
    const Object* geom = ref ? ref->get_if<av::Obj>() : nullptr;
    const auto elem = geom ? field_element_id(*geom, "m_elemId") : std::nullopt;
    // Ids of zero or below are dropped. Repeated ids are kept, so two references to one element
    // count as two.
    if (elem && *elem > 0) out.referenced_ids.push_back(*elem);
  }
  out.dimension.references = out.referenced_ids;
  // A dimension needs two ends to measure between; with fewer references no reading is given.
  if (out.referenced_ids.size() < 2) return std::nullopt;
  return out;
}

// Takes two steps, from the root to its driver and from the driver to its curve. The result is the
// curve's index within the decoded record, and a missing target at either step gives nothing.
std::optional<std::uint64_t> driven_line(const ClassTable&, const DecodedRecord& rec) {
  const auto driver = single_target(rec, 0, "m_pCurveDriver");
  return driver ? single_target(rec, *driver, "m_pCrv") : std::nullopt;
}

// Counts made by the plain walk, without help from the readers under test. `level_records`
// includes dead records; the other three count live ones only.
struct Census {
  std::size_t level_records = 0, live_levels = 0, live_grids = 0, view_dimensions = 0;
};

// The readers' contexts hold references to these members while the streams are scanned, so the
// report has to stay in place until the scan is over.
struct FileReport {
  unsigned id_width = 0;
  bool element_table = false;
  std::vector<LevelElevation> levels;
  GridRecordOutputs grids;
  DimensionContextOutputs dimensions;
  DetailLineContextOutputs detail_lines;
  std::map<std::int64_t, GraphicStyleEntry> styles;
  std::optional<PenWidthTable> pens;
  std::set<std::int64_t> solid_fills;
  Census census;
};

// Fails if the class table cannot be read or a stream's scan ends in error; no partial report is
// returned. With `styles_too` false the style, pen and fill members stay empty.
RvtResult<FileReport> read_file_report(const RvtFile& file, bool styles_too) {
  auto classes = quelmar::class_table(file);
  if (!classes) return fail(classes.error());
  const ClassTable& table = **classes;
  FileReport r;
  r.id_width = element_id_width(table);
  std::unordered_set<std::uint64_t> live;
  // An unreadable element table is not treated as a failure: `live` stays empty, `element_table`
  // stays false and all live counts come out as 0.
  if (auto elements = read_element_table(file)) {
    r.element_table = true;
    for (const std::int64_t id : elements->ids) live.insert(static_cast<std::uint64_t>(id));
  }
  const auto level_tag = table.tag_of("Level");
  const auto grid_tag = table.tag_of("Grid");
  const auto dim_tag = table.tag_of("LinearDimString");
  // The 0 merely fills the field when the file has no "Level" class; the visitor is not called in
  // that case.
  LevelElevationContext levels{r.id_width, level_tag.value_or(0), table, r.levels};
  // The callback that judges whether a grid is plain accepts each one here, and the null pointer
  // asks for no type information.
  GridRecordContext grids{r.id_width,
                          table,
                          kGridClasses,
                          live,
                          grid_line_of_plane,
                          [](const Object&) { return true; },
                          r.grids,
                          nullptr};
  DimensionContext dims{r.id_width, live, table, {witness_dimension, {}, {}}, r.dimensions};
  DetailLineContext lines{r.id_width,    live, table, styles_too, {driven_line, {}, {}},
                          r.detail_lines};
  GraphicStyleContext styles =
      graphic_style_context(table, r.id_width, r.styles, r.pens, r.solid_fills);
  for (const std::string& stream : partition_stream_names(file)) {
    auto outcome = scan_partitions_with<Found>(
        file, stream, r.id_width, [&](std::span<const std::uint8_t> run) {
          // The records are located once per run, and the census and all readers work from the
          // same spans. That saves repeated scans and means a difference in counts comes from the
          // readers' own choices.
          const std::vector<RecordSpan> spans = scan_tagged_records(run, r.id_width);
          for (const RecordSpan& span : spans) {
            const auto tag = span_class_tag(run, span);
            if (!tag) continue;
            const bool alive = live.contains(span.id);
            // The comma keeps both counts under the one condition, and `alive` adds 0 or 1. `tag`
            // holds a value here, so it cannot equal the empty optional of a class the file lacks.
            if (tag == level_tag) ++r.census.level_records, r.census.live_levels += alive;
            if (tag == grid_tag) r.census.live_grids += alive;
            // Decoding is the costly step, so the census does it only for live dimension records.
            if (tag == dim_tag && alive) {
              const DecodedRecord rec = decode_span_root(table, run, span);
              const auto view =
                  rec.root() ? field_element_id(*rec.root(), "m_ownerDBViewId") : std::nullopt;
              // Counts a dimension only if its root decoded, it belongs to the project and it
              // names an owner view with a positive id.
              if (rec.root() && is_project_level(*rec.root()) && view && *view > 0)
                ++r.census.view_dimensions;
            }
          }
          if (level_tag) visit_level_elevation_records(levels, run, spans);
          visit_grid_records(grids, run, spans);
          visit_dimension_context_records(dims, run, spans);
          visit_detail_line_context_records(lines, run, spans);
          if (styles_too) visit_graphic_style_records(styles, run, spans);
          // Every run answers "not found", because the results leave through the contexts and not
          // through the scan's own outcome.
          return ScanOutcome<Found>::not_found();
        });
    if (outcome.is_error()) return fail(outcome.error());
  }
  return r;
}

// What some projects evidently hold, counted by hand from a plain walk of
// their records: the live "Level" records less those with an unplaced
// owner (group and detail-group copies), the live "Grid" records and the
// view-owned project "LinearDimString" records.
struct KnownProject {
  const char* file;
  std::size_t levels;
  std::size_t grids;
  std::size_t dimensions;
  std::size_t detail_lines;
};
// Exact counts for these files only; the others are held to the upper bounds from the census. The
// numbers follow the order of the fields: levels, grids, dimensions, detail lines.
constexpr KnownProject kKnownProjects[] = {
    {"2019_LittleHouse.rvt", 2, 1, 13, 38},          {"2019_walls-tutorial.rvt", 11, 0, 0, 0},
    {"2021_ProjectGroupDetail2021.rvt", 7, 0, 0, 0}, {"2023_Revit_2023.rvt", 2, 2, 0, 0},
    {"2023_02-03_OfficeLayout.rvt", 2, 0, 0, 6},     {"2024_02-03_OfficeLayout.rvt", 2, 0, 0, 6},
};

class NativeRecordsCorpus : public ::testing::TestWithParam<CorpusFile> {};

// Logs the findings before comparing them, so a failing count can be read next to the ids and
// coordinates behind it.
TEST_P(NativeRecordsCorpus, ReadersRunAndAgreeWithAPlainWalk) {
  const std::string& name = GetParam().name;
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(name)));
  ASSERT_TRUE(file) << file.error().display();
  // Styles are thousands of records per file and read alike in every
  // release: every fourth file is enough to meet each kind of file.
  auto report = read_file_report(*file, GetParam().index % 4 == 0);
  ASSERT_TRUE(report) << report.error().display();
  const FileReport& r = *report;
  std::string levels, grids;
  for (const LevelElevation& l : r.levels)
    levels += fmt::format(" {}@{:.4f}", l.id, l.elevation_ft);
  for (const GridEntry& g : r.grids.grids)
    grids += fmt::format(" {}({:.3f},{:.3f})-({:.3f},{:.3f})", g.line.name, g.line.start[0],
                         g.line.start[1], g.line.end[0], g.line.end[1]);
  std::printf(
      "[%s] ids %u bytes; levels %zu of %zu live (%zu Level records):%s; grids %zu of %zu live "
      "(%llu incomplete):%s; dimensions %zu of %zu view-owned, %zu styles, %zu plans; detail "
      "lines %zu, thin style %lld; graphic styles %zu, pens %s, solid fills %zu\n",
      name.c_str(), r.id_width, r.levels.size(), r.census.live_levels, r.census.level_records,
      levels.c_str(), r.grids.grids.size(), r.census.live_grids,
      static_cast<unsigned long long>(r.grids.incomplete_grids), grids.c_str(),
      r.dimensions.existing_dimensions.size(), r.census.view_dimensions,
      r.dimensions.linear_style_ids.size(), r.dimensions.plan_view_levels.size(),
      r.detail_lines.detail_curves.size(),
      static_cast<long long>(r.detail_lines.thin_line_style.value_or(-1)), r.styles.size(),
      r.pens ? "yes" : "no", r.solid_fills.size());
  // An upper bound, since a live level with an owner or without a readable height is counted by
  // the census but not listed.
  EXPECT_LE(r.levels.size(), r.census.live_levels);
  for (const KnownProject& known : kKnownProjects) {
    // Files missing from the table run through this loop without a check.
    if (name != known.file) continue;
    EXPECT_EQ(r.levels.size(), known.levels);
    EXPECT_EQ(r.grids.grids.size(), known.grids);
    EXPECT_EQ(r.dimensions.existing_dimensions.size(), known.dimensions);
    EXPECT_EQ(r.detail_lines.detail_curves.size(), known.detail_lines);
  }
  EXPECT_LE(r.dimensions.existing_dimensions.size(), r.census.view_dimensions);
  // Listed and incomplete grids are disjoint. Their sum may fall short of the live count, because
  // a grid that decodes but whose plane gives no line is in neither group.
  EXPECT_LE(r.grids.grids.size() + r.grids.incomplete_grids, r.census.live_grids);
}

// The collectors that walk every stream themselves give what the shared
// scan gave, on files with 4-byte and with 8-byte element ids.
TEST(NativeRecordCollectors, AgreeWithTheSharedScanOnBothIdWidths) {
  for (const char* name : {"2023_Revit_2023.rvt", "2024_02-03_OfficeLayout.rvt"}) {
    SCOPED_TRACE(name);
    auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(name)));
    ASSERT_TRUE(file);
    auto report = read_file_report(*file, false);
    ASSERT_TRUE(report) << report.error().display();
    auto levels = collect_level_datum_records(*file);
    ASSERT_TRUE(levels) << levels.error().display();
    // Equality covers order too: the collector, which goes by current copies, must list the same
    // levels in the same sequence as the shared scan.
    EXPECT_EQ(*levels, report->levels);
    // Without this the comparison above would also hold if both sides had found nothing.
    EXPECT_FALSE(levels->empty());

    auto classes = quelmar::class_table(*file);
    ASSERT_TRUE(classes);
    auto elements = read_element_table(*file);
    ASSERT_TRUE(elements);
    std::unordered_set<std::uint64_t> live(elements->ids.begin(), elements->ids.end());
    GridRecordOutputs grids;
    GridTypeInfo types;
    // Unlike the shared scan, this context asks for the extent classes and type information; the
    // grid lines and type ids must come out the same regardless.
    GridRecordContext ctx{element_id_width(**classes),
                          **classes,
                          kGridClassesWithExtents,
                          live,
                          grid_line_of_plane,
                          [](const Object&) { return true; },
                          grids,
                          &types};
    ASSERT_TRUE(collect_grid_records(*file, ctx));
    // Asserted, not just expected, because the loop below indexes both lists by the same `i`.
    ASSERT_EQ(grids.grids.size(), report->grids.grids.size());
    for (std::size_t i = 0; i < grids.grids.size(); ++i)
      EXPECT_EQ(grids.grids[i].line, report->grids.grids[i].line);
    EXPECT_EQ(grids.grid_type_ids, report->grids.grid_type_ids);

    DimensionContextOutputs dims;
    DimensionContext dctx{
        element_id_width(**classes), live, **classes, {witness_dimension, {}, {}}, dims};
    ASSERT_TRUE(collect_dimension_records(*file, dctx));
    // Only the number of dimensions is compared, while the plan views below are compared by
    // content.
    EXPECT_EQ(dims.existing_dimensions.size(), report->dimensions.existing_dimensions.size());
    EXPECT_EQ(dims.plan_view_levels, report->dimensions.plan_view_levels);
    EXPECT_FALSE(dims.plan_view_levels.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Files, NativeRecordsCorpus, ::testing::ValuesIn(files_from_2019()),
                         [](const auto& info) {
                           // The parameter's index goes into the test name along with the file
                           // name.
                           return corpus::test_name(info.index, info.param.name);
                         });

}  // namespace
}  // namespace quelmar
