// The native readers over the real files: a report per file of the levels,
// grids, views, sheets and walls the readers find, and for a few projects
// the same counts taken by a plain walk of the records, independent of the
// partition scan the readers share.

#include <charconv>
#include <iostream>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/archive/archive_corpus_support.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/container/crc32.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/native_views/file_report.hpp"
#include "quelmar/native_views/native_plan_copy.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

// Reads the release year from the first four characters, so "2019_LittleHouse.rvt" gives 2019. A
// name that does not start with a number gives 0 and is then treated as older than 2019. The
// minimum keeps the range inside names shorter than four characters.
int release_of(std::string_view file) {
  int year = 0;
  std::from_chars(file.data(), file.data() + std::min<std::size_t>(4, file.size()), year);
  return year;
}

// Hands the open error back to the caller, since some tests accept it for old releases and others
// do not.
RvtResult<RvtFile> open_corpus_file(const std::string& name) {
  return RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(name)));
}

// Pairs sheets with layouts by index, so both vectors of the report must have the same length and
// order.
std::string report_line(const std::string& name, const FileReport& r) {
  std::string levels;
  for (const LevelElevation& l : r.levels)
    levels += fmt::format(" {}@{:.3f}", l.id, l.elevation_ft);
  std::size_t plans = 0;
  // The flag adds 1 for a plan view and 0 for another view.
  for (const ReportedView& v : r.views) plans += v.plan;
  std::string sheets;
  for (std::size_t i = 0; i < r.sheets.size(); ++i) {
    const SheetLayout& layout = r.sheet_layouts[i];
    sheets +=
        fmt::format(" {} \"{}\" ({} title blocks, {} viewports, {} schedules, {} instances{})",
                    r.sheets[i].number, r.sheets[i].name, layout.title_blocks.size(),
                    layout.viewports.size(), layout.schedules.size(),
                    layout.family_instances.size(), layout.resolved ? "" : ", unresolved");
  }
  return fmt::format(
      "{}: ids {} B, partitions {} B; levels {}:{}; grids {} ({} incomplete):{}; views {} "
      "({} plans, {} in several partitions); sheets {}:{}; walls {}",
      name, r.id_width, r.partition_bytes, r.levels.size(), levels, r.grid_names.size(),
      r.incomplete_grids, fmt::format(" {}", fmt::join(r.grid_names, ", ")), r.views.size(), plans,
      r.views_in_several_partitions, r.sheets.size(), sheets, r.walls.size());
}

// The projects whose one sheet, A100, carries the title block its record
// names as its owner view (the others' sheets carry none).
constexpr std::string_view kTitledSheets[] = {
    "2020_DocumentPurgeUnusedTest.rvt", "2021_Opening.rvt",
    "2023_02-03_OfficeLayout.rvt",      "2024_02-03_OfficeLayout.rvt",
    "2025_02-03_OfficeLayout.rvt",      "2026_02-03_OfficeLayout.rvt",
};

// Checks first what must hold for the sheets of any file, then the exact sheet of the projects in
// kTitledSheets. A fatal assertion here ends this function but not the test that called it.
void check_sheet_layouts(const std::string& name, const FileReport& report) {
  // Must come first, because the loop indexes the layouts by sheet.
  ASSERT_EQ(report.sheet_layouts.size(), report.sheets.size());
  for (std::size_t i = 0; i < report.sheets.size(); ++i) {
    const SheetLayout& layout = report.sheet_layouts[i];
    // Every title block is one of the sheet's instances, of the title-block category.
    for (const std::int64_t id : layout.title_blocks) {
      const auto it = std::find_if(layout.family_instances.begin(), layout.family_instances.end(),
                                   [&](const SheetFamilyInstance& f) { return f.id == id; });
      // Fatal, because the next check dereferences the iterator.
      ASSERT_NE(it, layout.family_instances.end()) << name;
      EXPECT_EQ(it->category, kTitleBlockCategory) << name;
    }
    for (const SheetPlacedSchedule& s : layout.schedules)
      if (s.revision_title_block) {
        // A schedule tied to a revision title block is accepted just on sheets with exactly one
        // title block.
        EXPECT_EQ(layout.title_blocks.size(), 1u) << name;
      }
    // Holds in both directions: a resolved layout lists nothing unresolved, and an unresolved one
    // must say what is missing.
    EXPECT_EQ(layout.resolved, layout.unresolved.empty()) << name;
  }
  const bool titled = std::find(std::begin(kTitledSheets), std::end(kTitledSheets), name) !=
                      std::end(kTitledSheets);
  // A file outside the list must have no title blocks at all, so a corpus file whose sheets do
  // carry one has to be added to kTitledSheets.
  if (!titled) {
    for (const SheetLayout& layout : report.sheet_layouts)
      EXPECT_TRUE(layout.title_blocks.empty()) << name;
    return;
  }
  // Fatal, because the checks below read element 0 of both vectors.
  ASSERT_EQ(report.sheets.size(), 1u) << name;
  EXPECT_EQ(report.sheets[0].id, 179432) << name;
  EXPECT_EQ(report.sheets[0].number, "A100") << name;
  const SheetLayout& layout = report.sheet_layouts[0];
  EXPECT_EQ(layout.title_blocks, std::vector<std::int64_t>{179438}) << name;
  EXPECT_TRUE(layout.resolved) << name << ": "
                               << fmt::format("{}", fmt::join(layout.unresolved, "; "));
}

class CorpusReport : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusReport, ReadsEveryFileFrom2019OnAndGivesAClearErrorOtherwise) {
  const std::string& name = GetParam();
  auto file = open_corpus_file(name);
  if (!file) {
    // A file that does not open is accepted up to 2018; from 2019 on it fails the test with the
    // error text.
    EXPECT_LT(release_of(name), 2019) << file.error().display();
    return;
  }
  const auto report = read_file_report(*file);
  // An older file that opens may or may not give a report. A failure is printed for information
  // and nothing is asserted.
  if (release_of(name) < 2019) {
    if (!report) std::cout << name << ": " << report.error().display() << "\n";
    return;
  }
  ASSERT_TRUE(report.has_value()) << name << ": " << report.error().display();
  std::cout << report_line(name, *report) << "\n";
  // The id width changes with release 2024: a 2023 file must report 4 bytes and a 2024 file 8.
  EXPECT_EQ(report->id_width, release_of(name) >= 2024 ? 8u : 4u);
  for (const LevelElevation& l : report->levels) EXPECT_TRUE(std::isfinite(l.elevation_ft));
  check_sheet_layouts(name, *report);
}

// Projects keep older copies of views in other partitions: the plan copy's
// reader takes a settled view's current copy, and refuses a view met twice
// only where the file does not settle which of its copies is current.
TEST_P(CorpusReport, PlanCopyViewsAreAmbiguousOnlyWhereTheCopiesAreUnsettled) {
  const std::string& name = GetParam();
  if (release_of(name) < 2019) return;
  auto file = open_corpus_file(name);
  ASSERT_TRUE(file.has_value()) << file.error().display();
  auto classes = class_table(*file);
  ASSERT_TRUE(classes.has_value());
  const std::unordered_set<std::int64_t> skip;
  std::unordered_map<std::int64_t, std::uint32_t> expected;
  ExistingViews views;
  // The context refers to these locals, so they have to outlive the read. With skip and expected
  // empty, no id is singled out and no checksum is demanded.
  PlanCopyContext ctx{**classes, skip,    expected, (*classes)->tag_of("DBViewPlan"), {}, views,
                      {},        nullptr, {}};
  const auto read = read_plan_copy_views(*file, ctx);
  // A successful read needs no further proof; the rest of the test justifies a refusal.
  if (read) return;
  // Compares the whole error, message included, so a refusal for another reason fails here instead
  // of passing as ambiguity.
  ASSERT_EQ(read.error(), RvtError::malformed("Неоднозначная запись существующего вида."))
      << name << ": " << read.error().display();
  auto copies = live_copies(*file);
  ASSERT_TRUE(copies.has_value());
  // One unsettled element anywhere in the file is enough to accept the refusal.
  bool unsettled = false;
  for (const StoredCopies& c : (*copies)->records) unsettled = unsettled || !c.settled;
  EXPECT_TRUE(unsettled) << name;
  std::cout << name << ": a view stored twice is not settled; the plan copy refuses\n";
}

// The index goes into the test name together with the file name.
INSTANTIATE_TEST_SUITE_P(Files, CorpusReport, ::testing::ValuesIn(corpus::corpus_files()),
                         [](const auto& info) {
                           return corpus::test_name(info.index, info.param);
                         });

// What a plain walk of a file's element records shows, class by class.
// An element may be stored in several partitions; each counts once.
struct PlainCensus {
  std::set<std::int64_t> named_views;  // "DBView..." records with a text "m_viewName"
  std::set<std::int64_t> plan_views;   // of those, "DBViewPlan"
  std::set<std::int64_t> sheets;       // "DBViewDrafting" project records with a sheet number
  std::set<std::int64_t> walls;        // project elements of a class derived from "VWall"
};

// Walks the runs and decodes the records of interest one by one, without read_file_report, so its
// counts can be held against the report. Ids go into sets, which is what makes an element stored
// in several partitions count once.
PlainCensus plain_census(const std::string& name) {
  PlainCensus census;
  auto records = testing::load_corpus_records(corpus::corpus_file(name));
  // A function that returns a value cannot use a fatal assertion, so the failure is recorded here
  // and the empty census is returned by the next line.
  EXPECT_TRUE(records.has_value());
  if (!records) return census;
  const ClassTable& table = records->table;
  const auto wall = table.tag_of("VWall");
  for (const testing::RecordRun& run : records->runs) {
    // Runs of other kinds do not hold element records and would distort the counts.
    if (run.kind != kElementFrameKind) continue;
    for (const RecordSpan& span : run.records) {
      // The class tag takes the first two bytes, so a shorter record has none to read.
      if (span.len < 2) continue;
      const std::uint16_t tag = load_u16le(run.payload.data() + span.offset);
      const ClassDef* def = table.class_def(tag);
      if (!def) continue;
      const bool view = def->name.starts_with("DBView");
      // If the file's table has no VWall class, no record counts as a wall.
      const bool is_wall = wall && table.derives_from(tag, *wall);
      // Records of other classes are dropped before the decoding step.
      if (!view && !is_wall) continue;
      const DecodedRecord record = decode_element_record(table, {}, run.payload, span);
      const Object* root = record.root();
      if (!root) continue;
      const ArchiveValue* fam = root->field("m_famId");
      // A record counts as a project element when m_famId is present and equals -1; a missing
      // field does not count.
      const bool project = fam && element_id_of_value(*fam) == -1;
      const auto id = static_cast<std::int64_t>(span.id);
      // Walls have to be counted before the next filter, which skips whatever is not a view with a
      // text name.
      if (is_wall && project) census.walls.insert(id);
      const ArchiveValue* view_name = root->field("m_viewName");
      if (!view || !view_name || !view_name->is<av::Str>()) continue;
      // Views count whether or not they belong to the project; the project condition applies to
      // walls and sheets.
      census.named_views.insert(id);
      if (def->name == "DBViewPlan") census.plan_views.insert(id);
      const ArchiveValue* number = root->field("m_sheetNumber");
      // An empty sheet number does not make a sheet, so a drafting view that merely has the field
      // is counted as a view alone.
      if (def->name == "DBViewDrafting" && project && number && number->is<av::Str>() &&
          !number->get_if<av::Str>()->value.empty())
        census.sheets.insert(id);
    }
  }
  return census;
}

// The figures these projects evidently hold (by the plain walk), stated here
// so that a reader that drifts is noticed even when the walk drifts with it.
struct ProjectCounts {
  const char* file;
  std::size_t named_views;
  std::size_t plan_views;
  std::size_t sheets;
  std::size_t walls;

  // GoogleTest finds this by argument-dependent lookup and prints the file name for the parameter
  // instead of its raw bytes.
  friend void PrintTo(const ProjectCounts& c, std::ostream* os) { *os << c.file; }
};

class ProjectCountsTest : public ::testing::TestWithParam<ProjectCounts> {};

// Compares in two steps: the report with the plain walk, then the walk with the fixed figures. A
// failure in the first step points to a disagreement between the two readings, one in the second
// to a walk that no longer gives the known counts.
TEST_P(ProjectCountsTest, ReportAgreesWithAPlainWalkOfTheRecords) {
  const ProjectCounts& want = GetParam();
  auto file = open_corpus_file(want.file);
  ASSERT_TRUE(file.has_value());
  const auto report = read_file_report(*file);
  ASSERT_TRUE(report.has_value()) << report.error().display();
  const PlainCensus census = plain_census(want.file);
  std::size_t plans = 0;
  for (const ReportedView& v : report->views) plans += v.plan;
  // Compares the number of distinct ids in the census with the length of the report's list, so a
  // view reported twice would show up as a surplus.
  EXPECT_EQ(report->views.size(), census.named_views.size());
  EXPECT_EQ(plans, census.plan_views.size());
  EXPECT_EQ(report->sheets.size(), census.sheets.size());
  EXPECT_EQ(report->walls.size(), census.walls.size());
  EXPECT_EQ(census.named_views.size(), want.named_views);
  EXPECT_EQ(census.plan_views.size(), want.plan_views);
  EXPECT_EQ(census.sheets.size(), want.sheets);
  EXPECT_EQ(census.walls.size(), want.walls);
}

INSTANTIATE_TEST_SUITE_P(
    Projects, ProjectCountsTest,
    ::testing::Values(ProjectCounts{"2019_LittleHouse.rvt", 214, 46, 0, 4},
                      ProjectCounts{"2023_02-03_OfficeLayout.rvt", 110, 27, 1, 18},
                      ProjectCounts{"2025_02-03_OfficeLayout.rvt", 110, 27, 1, 18},
                      ProjectCounts{"2020_hostedElements.rvt", 190, 54, 0, 2}),
    [](const auto& info) { return corpus::test_name(info.index, info.param.file); });

}  // namespace
}  // namespace quelmar

namespace quelmar {
namespace {

// The plan copy and the matching-view readers on one project saved by two
// releases: 4-byte ids (2023) and 8-byte ids (2025).
class ViewReadersCorpus : public ::testing::TestWithParam<const char*> {};

// Runs the plan copy reader with a correct and a wrong checksum for view 312, then the
// matching-view reader with two candidate levels. The same expected ids serve both files, so a
// difference caused by the id width shows up as a failure.
TEST_P(ViewReadersCorpus, FindTheViewsAndCheckTheDependenciesOfEitherWidth) {
  auto file = open_corpus_file(GetParam());
  ASSERT_TRUE(file.has_value());
  const auto table = quelmar::class_table(*file);
  ASSERT_TRUE(table.has_value());
  const ClassTable& classes = **table;

  // View 312 is the project's "Level 0" plan; its body checksum by a plain walk.
  auto records = testing::load_corpus_records(corpus::corpus_file(GetParam()));
  ASSERT_TRUE(records.has_value());
  // Stays empty until view 312 is met; the first copy found supplies the checksum and later ones
  // are ignored.
  std::optional<std::uint32_t> checksum;
  for (const testing::RecordRun& run : records->runs)
    for (const RecordSpan& span : run.records)
      if (run.kind == kElementFrameKind && span.id == 312 && !checksum)
        checksum = crc32(std::span(run.payload).subspan(span.offset, span.len));
  ASSERT_TRUE(checksum.has_value());

  const std::unordered_set<std::int64_t> skip;
  for (const bool changed : {false, true}) {
    // The flag adds 0 in the first pass and 1 in the second, so the second checksum is sure to
    // differ from the stored one.
    std::unordered_map<std::int64_t, std::uint32_t> expected = {{312, *checksum + changed}};
    ExistingViews views;
    PlanCopyContext ctx{classes, skip,    expected, classes.tag_of("DBViewPlan"), {}, views,
                        {},      nullptr, {}};
    const auto read = read_plan_copy_views(*file, ctx);
    // The reader must take the entry out of expected in both passes, even when the checksum does
    // not match. The map is therefore built anew for each pass.
    EXPECT_TRUE(expected.empty());
    if (changed) {
      ASSERT_FALSE(read.has_value());
      // The message must name the changed dependency by its id, 312.
      EXPECT_EQ(read.error(), RvtError::malformed("Исходная зависимость №312 изменена."));
      continue;
    }
    ASSERT_TRUE(read.has_value()) << read.error().display();
    // The same 110 named views that ProjectCountsTest states for these two files.
    EXPECT_EQ(views.size(), 110u);
    EXPECT_EQ(views.at(312).name, "Level 0");
  }

  // A match refers to a candidate by its position here: index 0 stands for level 694 and index 1
  // for level 311.
  const std::vector<ViewTemplateCandidate> candidates = {{-1, 694}, {-1, 311}};
  std::vector<MatchingView> matches;
  MatchingViewContext ctx{*classes.tag_of("DBViewPlan"), classes, candidates,
                          [](const Object& root, const ViewTemplateCandidate& c) {
                            return element_id_of_value(*root.field("m_genElemId")) == c.level_id;
                          },
                          matches};
  ASSERT_TRUE(read_matching_views(*file, ctx).has_value());
  std::vector<std::pair<std::int64_t, std::size_t>> found;
  for (const MatchingView& m : matches) {
    found.emplace_back(m.view_id, m.candidate_index);
    EXPECT_GT(m.viewer_id, 0);
  }
  // Views 312, 316 and 8251 belong to level 311, views 695 and 699 to level 694. Vector comparison
  // depends on order, so the matches must also arrive by ascending view id.
  const std::vector<std::pair<std::int64_t, std::size_t>> want = {
      {312, 1}, {316, 1}, {695, 0}, {699, 0}, {8251, 1}};
  EXPECT_EQ(found, want);
}

// The first four characters, 2023 and 2025, name the tests; a second file of the same year would
// clash.
INSTANTIATE_TEST_SUITE_P(Releases, ViewReadersCorpus,
                         ::testing::Values("2023_02-03_OfficeLayout.rvt",
                                           "2025_02-03_OfficeLayout.rvt"),
                         [](const auto& info) { return std::string(info.param).substr(0, 4); });

}  // namespace
}  // namespace quelmar
