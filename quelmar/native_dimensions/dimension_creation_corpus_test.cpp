// New dimensions between two new parallel grids of each corpus project the
// dimension writers take, made from a dimension of the same file lifted as
// the calibration the writer is given (the library ships none: no known file
// holds one fit for a project): the value reads back as the grids' distance,
// only the element and global streams change, the census grows by the new
// dimension alone, deleting it gives back the element table before it, and
// each bad request is refused with its reason and nothing written.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_dimensions/dimension_census.hpp"
#include "quelmar/native_dimensions/dimension_context.hpp"
#include "quelmar/native_dimensions/dimension_creation.hpp"
#include "quelmar/native_dimensions/dimension_deletion.hpp"
#include "quelmar/native_dimensions/dimension_test_calibration.hpp"
#include "quelmar/native_grids/grid_creation.hpp"
#include "quelmar/native_grids/grid_records.hpp"
#include "quelmar/native_records/native_levels.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/id_renewal.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;

// These paths are the parameters of every TEST_P below. The year is taken from the file name
// alone, so "2023_x.rvt" is picked up, while a 2024 file, or a 2023 project without the prefix, is
// passed over.
std::vector<fs::path> projects() {
  std::vector<fs::path> out;
  for (const fs::path& path : corpus::corpus_paths()) {
    const std::string name = path.filename().string();
    if (path.extension() == ".rvt" && (name.starts_with("2023_") || name.starts_with("2026_")))
      out.push_back(path);
  }
  return out;
}

// Two grids 10 and 13 ft to the left of `first`, named after it.
std::vector<NativeGrid> parallel_pair(const NativeGrid& first) {
  // The offset runs along (-dy, dx) / length, the unit normal to the left of the grid's direction.
  // For a grid from (0,0) to (0,20), dx = 0 and dy = 20, so the copies stand at x = -10 and x =
  // -13. The grid must have a length above zero, since it is the divisor. The gap of 13 - 10 = 3
  // ft is the value the tests expect to read back.
  const double dx = first.end[0] - first.start[0], dy = first.end[1] - first.start[1];
  const double length = std::hypot(dx, dy);
  std::vector<NativeGrid> out;
  for (const double at : {10.0, 13.0}) {
    NativeGrid g = first;
    // The distance in the name keeps the two copies apart from each other and from the grid they
    // copy; requests find their grids by name, and a name that is not unique is refused.
    g.name = fmt::format("{}-dim-{}", first.name, at);
    g.start = {first.start[0] - at * dy / length, first.start[1] + at * dx / length};
    g.end = {first.end[0] - at * dy / length, first.end[1] + at * dx / length};
    out.push_back(g);
  }
  return out;
}

// Everything one test needs. Each test builds its own, so it may alter the request or the
// calibration without touching another test. The request holds grid names from `grids` and is
// meant for `bytes`, not for the corpus file as it lies on disk.
struct Setting {
  std::vector<std::uint8_t> bytes;  // the project with the two new grids
  std::vector<NativeGrid> grids;
  DimensionCalibration calibration;
  DimensionRequest request;
  std::int64_t level_plan = 0;
  std::int64_t grid_id = 0;
};

// The grids, the calibration and a request across the new grids at a level
// that has a floor plan and lies within the grids' height.
std::optional<Setting> setting_of(const fs::path& path, std::string& why) {
  // Each early return sets `why` through the comma operator and then yields nullopt, so the caller
  // can give the reason when it skips. An empty result means the project lacks something the
  // fixture needs.
  auto bytes = corpus::read_file_bytes(path);
  auto file = RvtFile::open_bytes(bytes);
  if (!file) return why = "not readable", std::nullopt;
  auto info = basic_file_info(*file);
  auto grids = read_grid_records(*file);
  if (!info || !grids || grids->grids.empty() || !grids->prototype)
    return why = "no grid to copy", std::nullopt;
  // The calibration is lifted from the project before the new grids are written, so it comes from
  // a dimension the file already held.
  auto calibration = testing::lifted_calibration(*file, info->version);
  if (!calibration) return why = "no dimension to lift", std::nullopt;
  // The values are positional and must follow the field order of Setting: bytes, grids,
  // calibration, request, level_plan, grid_id. Bytes and request start empty and are filled in
  // below.
  Setting s{{}, parallel_pair(grids->grids.front().line), std::move(*calibration), {}, 0, 0};
  auto created = create_native_grids(bytes, s.grids);
  if (!created || !created->rejected.empty()) return why = "grids not written", std::nullopt;
  s.bytes = std::move(created->bytes);
  // The context and the levels are read from the project that already holds the new grids, because
  // that is the project the dimension will be written into.
  auto with_grids = RvtFile::open_bytes(s.bytes);
  auto context = read_dimension_context(*with_grids);
  auto levels = collect_level_datum_records(*with_grids);
  if (!context || !levels) return why = "no dimension context", std::nullopt;
  for (const LevelElevation& level : *levels) {
    const auto plan = context->level_plans.find(level.id);
    if (plan == context->level_plans.end()) continue;
    // Both copies keep the bottom and top of the grid they were made from, so testing the first
    // one covers the second. A level exactly at either end is accepted.
    if (level.elevation_ft < s.grids[0].bottom || level.elevation_ft > s.grids[0].top) continue;
    // The plan is noted here but the request's owner_view stays empty, so the writer has to choose
    // the plan itself and the test can compare its choice with this one.
    s.level_plan = plan->second;
    NewGridDimension& d = s.request.dimension;
    d.grids = {s.grids[0].name, s.grids[1].name};
    d.level_id = level.id;
    // Taken from the level record itself, because the writer refuses an elevation that differs
    // from the level's; one of the cases below is only 2e-6 ft off.
    d.elevation_feet = level.elevation_ft;
    const auto middle = [](const NativeGrid& g) {
      return std::array<double, 2>{(g.start[0] + g.end[0]) / 2, (g.start[1] + g.end[1]) / 2};
    };
    // A midpoint lies on its own grid, as a witness must. Since the second grid is the first one
    // shifted squarely sideways, the two midpoints are exactly the grid distance apart.
    d.witnesses = {middle(s.grids[0]), middle(s.grids[1])};
    // Halfway between the witnesses, then 1 ft along x. With grids at x = -10 and x = -13 running
    // from y = 0 to 20, the witnesses are (-10,10) and (-13,10) and the placement is (-10.5,10).
    d.placement = {(d.witnesses[0][0] + d.witnesses[1][0]) / 2 + 1,
                   (d.witnesses[0][1] + d.witnesses[1][1]) / 2};
    // The id of a real element that is a grid, and so neither a view, a level nor a style. The
    // refusal cases put it where one of those is expected.
    s.grid_id = grids->grids.front().id;
    return s;
  }
  return why = "no floor plan within the grids' height", std::nullopt;
}

// A success becomes the word "written", so a case that should have been refused fails with a
// readable difference. A report with rejected edits counts as written here too; only an error
// carries a refusal text.
std::string refusal_of(const RvtResult<CommitReport>& result) {
  return result ? std::string("written") : result.error().text();
}

// The fixture holds no state; its parameter is the path of one project, and each test calls
// setting_of for itself.
class DimensionCreationCorpus : public ::testing::TestWithParam<fs::path> {};

TEST_P(DimensionCreationCorpus, NewDimensionMeasuresItsGridsAndDeletesCleanly) {
  std::string why;
  auto s = setting_of(GetParam(), why);
  if (!s) GTEST_SKIP() << why;
  const std::vector<DimensionRequest> one{s->request};
  auto made = create_native_dimensions(s->bytes, one, std::span(&s->calibration, 1));
  ASSERT_TRUE(made) << made.error().display();
  ASSERT_TRUE(made->rejected.empty()) << made->rejected.front().second;

  auto before = RvtFile::open_bytes(s->bytes);
  auto after = RvtFile::open_bytes(made->bytes);
  ASSERT_TRUE(before && after);
  // The id is predicted from the project as it was before the write, since a new dimension takes
  // the next free one. Asked of the written file, the same call would no longer name the
  // dimension.
  const std::int64_t id = *next_free_element_id(*before);
  auto ids_before = element_id_set(*before);
  auto ids_after = element_id_set(*after);
  ASSERT_TRUE(ids_before && ids_after);
  // Three records are written, yet they belong to one element, so the table grows by one.
  EXPECT_EQ((*ids_after)->size(), (*ids_before)->size() + 1);
  auto context = read_dimension_context(*after);
  ASSERT_TRUE(context) << context.error().display();
  const auto found = std::find_if(context->dimensions.begin(), context->dimensions.end(),
                                  [&](const NativeDimensionRecord& d) { return d.id == id; });
  ASSERT_NE(found, context->dimensions.end());
  EXPECT_TRUE(found->two_grid);
  // The request named no view, so this shows that the writer fell back to the level's own plan.
  EXPECT_EQ(found->owner_view, s->level_plan);
  ASSERT_TRUE(context->dimension_values.contains(id));
  EXPECT_NEAR(context->dimension_values.at(id).value, 3.0, 1e-9);

  testing::TempFolder folder("native-dimensions");
  testing::write_file(folder.path / "before.rvt", s->bytes);
  testing::write_file(folder.path / "after.rvt", made->bytes);
  std::string failure;
  const auto old_streams = testing::olefile_stream_digests(folder.path / "before.rvt", failure);
  const auto new_streams = testing::olefile_stream_digests(folder.path / "after.rvt", failure);
  ASSERT_TRUE(failure.empty()) << failure;
  // Equal counts, together with the check below that each new stream name existed before, prove
  // that the set of streams is the same: none added, none dropped.
  ASSERT_EQ(old_streams.size(), new_streams.size());
  for (const auto& [stream, digest] : new_streams) {
    ASSERT_TRUE(old_streams.contains(stream)) << stream;
    // Streams under these two prefixes may change because they hold the elements and the tables
    // over them; a changed digest anywhere else means the write reached further than it should.
    if (!stream.starts_with("Partitions/") && !stream.starts_with("Global/")) {
      EXPECT_EQ(old_streams.at(stream), digest) << stream;
    }
  }

  const std::int64_t removed[] = {id};
  auto deleted = delete_native_dimensions(made->bytes, removed);
  ASSERT_TRUE(deleted) << deleted.error().display();
  auto gone = RvtFile::open_bytes(*deleted);
  ASSERT_TRUE(gone);
  auto ids_gone = element_id_set(*gone);
  ASSERT_TRUE(ids_gone);
  // The ordered lists are compared, not just their sizes, so deletion must restore the very same
  // ids in the same order.
  EXPECT_EQ((*ids_gone)->ordered, (*ids_before)->ordered);
}

// A dimension the writer made is one a calibration may be lifted from: the
// project's own, placed in its plan, plain; and what is lifted makes the
// same dimension again. The source dimension of the fixture, a family's, is
// refused.
TEST_P(DimensionCreationCorpus, AWrittenDimensionIsACalibrationSource) {
  std::string why;
  auto s = setting_of(GetParam(), why);
  if (!s) GTEST_SKIP() << why;
  const std::vector<DimensionRequest> one{s->request};
  auto made = create_native_dimensions(s->bytes, one, std::span(&s->calibration, 1));
  ASSERT_TRUE(made && made->rejected.empty());
  auto file = RvtFile::open_bytes(made->bytes);
  ASSERT_TRUE(file);
  const std::int64_t id = *next_free_element_id(*RvtFile::open_bytes(s->bytes));
  auto lifted = lift_dimension_calibration(*file, id, "written", "test only");
  ASSERT_TRUE(lifted) << lifted.error().display();
  EXPECT_EQ(lifted->release, s->calibration.release);
  EXPECT_EQ(lifted->prototype.witness_targets, 2u);
  // The second write starts again from the project without the dimension, so only the calibration
  // differs from the first.
  auto again = create_native_dimensions(s->bytes, one, std::span(&*lifted, 1));
  ASSERT_TRUE(again) << again.error().display();
  EXPECT_TRUE(again->rejected.empty());

  // The dimension the fixture lifted from is still present in the written project, so the refusal
  // is about its kind and not about a missing id.
  auto source = lift_dimension_calibration(*file, s->calibration.source_element, "corpus", "");
  ASSERT_FALSE(source);
  EXPECT_EQ(source.error().text(),
            fmt::format("element {} is a family's dimension", s->calibration.source_element));
}

TEST_P(DimensionCreationCorpus, TwoRequestsTakeConsecutiveIdsInOneCommit) {
  std::string why;
  auto s = setting_of(GetParam(), why);
  if (!s) GTEST_SKIP() << why;
  DimensionRequest second = s->request;
  // Grids and witnesses are swapped together, because witness i has to lie on grid i; swapping
  // only one pair would get the request refused. The distance is the same from either side, so
  // both dimensions read back as 3 ft.
  std::swap(second.dimension.grids[0], second.dimension.grids[1]);
  std::swap(second.dimension.witnesses[0], second.dimension.witnesses[1]);
  // This request names its plan while the first leaves it to the writer, so one commit covers both
  // ways of finding it.
  second.owner_view = s->level_plan;
  const std::vector<DimensionRequest> two{s->request, second};
  auto made = create_native_dimensions(s->bytes, two, std::span(&s->calibration, 1));
  ASSERT_TRUE(made) << made.error().display();
  ASSERT_TRUE(made->rejected.empty());
  const std::int64_t first = *next_free_element_id(*RvtFile::open_bytes(s->bytes));
  // Ids follow the order of the requests: if the next free id is 500, the first request gets 500
  // and the second 501.
  EXPECT_EQ(made->applied,
            (std::vector<std::string>{fmt::format("LinearDimString {}", first),
                                      fmt::format("LinearDimString {}", first + 1)}));
  auto context = read_dimension_context(*RvtFile::open_bytes(made->bytes));
  ASSERT_TRUE(context);
  for (const std::int64_t id : {first, first + 1}) {
    ASSERT_TRUE(context->dimension_values.contains(id)) << id;
    EXPECT_NEAR(context->dimension_values.at(id).value, 3.0, 1e-9) << id;
  }
}

TEST_P(DimensionCreationCorpus, BadRequestsAreRefusedWithTheirReasons) {
  std::string why;
  auto s = setting_of(GetParam(), why);
  if (!s) GTEST_SKIP() << why;
  const std::uint32_t year = s->calibration.release;
  // A reference into the setting, which stays unchanged because the cases edit copies; every case
  // therefore starts from good witnesses.
  const auto& w = s->request.dimension.witnesses;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each change spoils one thing in a copy of the request or the calibration, and `reason` is the
  // full text of the refusal, so a request refused for some other cause fails the test.
  struct Case {
    const char* what;
    std::function<void(DimensionRequest&, DimensionCalibration&)> change;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"no calibration of the release", [](auto&, auto& c) { c.release = 1999; },
       fmt::format("native dimension authoring is unavailable for Revit {}", year)},
      {"a witness 2e-4 ft off its grid",
       [&](auto& r, auto&) {
         // The witness moves along the grid's normal, which puts it the full 2e-4 ft off the line.
         // A shift along the grid would leave it on the line and prove nothing.
         const NativeGrid& g = s->grids[0];
         const double dx = g.end[0] - g.start[0], dy = g.end[1] - g.start[1];
         const double length = std::hypot(dx, dy);
         r.dimension.witnesses[0] = {w[0][0] - 2e-4 * dy / length, w[0][1] + 2e-4 * dx / length};
       },
       "a captured witness no longer lies on its native grid"},
      {"a grid that is gone", [](auto& r, auto&) { r.dimension.grids[1] = "no such grid"; },
       "grid no such grid has no unique, visible native datum face on the plan"},
      {"a placement that is not a number", [&](auto& r, auto&) { r.dimension.placement[0] = nan; },
       "dimension requires finite witness points and placement"},
      {"an elevation 2e-6 ft off its level",
       [](auto& r, auto&) { r.dimension.elevation_feet += 2e-6; },
       "the dimension elevation differs from the target level"},
      {"an owner view that is no plan of the level",
       [&](auto& r, auto&) { r.owner_view = s->grid_id; },
       fmt::format("view {} is not a floor plan on level {}", s->grid_id,
                   s->request.dimension.level_id)},
      {"a level without a floor plan", [&](auto& r, auto&) { r.dimension.level_id = s->grid_id; },
       fmt::format("no floor plan on level {}", s->grid_id)},
      {"a style that is no dimension style", [&](auto& r, auto&) { r.style = s->grid_id; },
       "project has no matching continuous native linear DimensionStyle"},
      {"a prototype of another witness count",
       [](auto&, auto& c) { c.prototype.witness_targets = 7; },
       "unexpected grid dimension prototype witnesses"},
      {"a prototype cut short", [](auto&, auto& c) { c.prototype.records.pop_back(); },
       "truncated dimension prototype body"},
      {"a prototype with a byte after it", [](auto&, auto& c) { c.prototype.records.push_back(0); },
       "trailing native dimension prototype data"},
      {"a prototype that is not this release's records",
       [](auto&, auto& c) {
         // Flipping a bit with XOR changes the byte whatever it held, which writing a fixed value
         // would not guarantee.
         c.prototype.records[4] ^= 0x01;  // the header's class tag
       },
       "incompatible native dimension prototype"},
  };
  // Request and calibration are copied afresh for each case, so no damage carries over into the
  // next.
  for (const Case& c : cases) {
    DimensionRequest request = s->request;
    DimensionCalibration calibration = s->calibration;
    c.change(request, calibration);
    const std::vector<DimensionRequest> one{request};
    EXPECT_EQ(refusal_of(create_native_dimensions(s->bytes, one, std::span(&calibration, 1))),
              c.reason)
        << c.what;
  }
  // The table the library ships holds no prototype.
  const std::vector<DimensionRequest> one{s->request};
  // Leaving out the third argument selects the shipped table; the request itself is the good one,
  // so the missing prototype is the sole cause of the refusal.
  EXPECT_EQ(refusal_of(create_native_dimensions(s->bytes, one)),
            fmt::format("native dimension authoring is unavailable for Revit {}", year));
}

TEST_P(DimensionCreationCorpus, TheHeadersParentListsAreAscendingAndDistinct) {
  std::string why;
  auto s = setting_of(GetParam(), why);
  if (!s) GTEST_SKIP() << why;
  auto file = RvtFile::open_bytes(s->bytes);
  auto classes = class_table(*file);
  ASSERT_TRUE(classes);
  GridDimensionGeometry g;
  g.direction = {1, 0, 0};
  g.value = 3;
  // The first grid is the style too, and the ids come in no order.
  const DimensionParents parents{
      .grid_a = 900, .grid_b = 40, .dimension = 7000, .owner_view = 55, .style = 900, .units = 12};
  auto bodies = instantiate_dimension_prototype(**classes, s->calibration.prototype, parents, g);
  ASSERT_TRUE(bodies) << bodies.error().display();
  const std::vector<std::uint8_t>& header = (*bodies)[0];
  // The body opens with its class tag, low byte first: 0x34 0x12 gives 0x1234. The fields are
  // decoded from offset 2, just past it.
  const auto tag = static_cast<std::uint16_t>(header[0] | header[1] << 8);
  const DecodedRecord record = decode_record(**classes, {}, header, 2, tag, kElementRootIndex);
  ASSERT_TRUE(record.complete());
  const auto graph = record.field_pointer_targets(0, "m_parents");
  ASSERT_EQ(graph.size(), 1u);
  // Items are kept in stored order and not sorted, so the comparisons below prove the order as
  // well as the content. An item that yields no id becomes 0, which matches none of the expected
  // ids.
  const auto ids = [&](const char* name) {
    std::vector<std::int64_t> out;
    for (const ArchiveValue& item :
         record.objects[graph.front()].object.field(name)->get_if<av::List>()->items)
      out.push_back(element_id_of_value(item).value_or(0));
    return out;
  };
  // Grid b is 40, the view 55 and the dimension 7000, while 900 is both grid a and the style and
  // must appear once. The units record, 12, is absent here; it stands alone in the next list and
  // beside the grids and the style in the last.
  EXPECT_EQ(ids("m_deletion"), (std::vector<std::int64_t>{40, 55, 900, 7000}));
  EXPECT_EQ(ids("m_regenOnly"), (std::vector<std::int64_t>{12}));
  EXPECT_EQ(ids("m_appearanceParents"), (std::vector<std::int64_t>{12, 40, 900}));
  EXPECT_EQ((*bodies)[2].size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Projects, DimensionCreationCorpus, ::testing::ValuesIn(projects()),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter name, so "2023_a-b" becomes "2023_a_b". The cast is needed
                           // because isalnum is undefined for negative char values. Two stems that
                           // differ only in punctuation would clash.
                           std::string name = info.param.stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// A prototype read against another project's class table: the same
// classes at the same tags take it, any other table is told it is not its
// release's, and none is read past.
TEST(DimensionCreationCorpusRelease, APrototypeFitsOnlyTheClassTablesOfItsRecords) {
  std::string why;
  // Unlike the parameterized tests, this one fails instead of skipping when the setting cannot be
  // built, since everything after it depends on this project.
  auto s = setting_of(corpus::corpus_file("2023_Revit_2023.rvt"), why);
  ASSERT_TRUE(s) << why;
  GridDimensionGeometry g;
  g.direction = {1, 0, 0};
  const DimensionParents parents{1, 2, 3, 4, 5, 6};
  std::size_t took = 0, refused = 0;
  for (const fs::path& path : corpus::corpus_paths()) {
    // This is a plain text comparison: "2018_x" sorts before "2019" and is skipped, "2019_x" sorts
    // after it and is kept, as is a name that begins with a letter.
    if (path.extension() != ".rvt" || path.filename().string() < "2019") continue;
    auto file = RvtFile::open_bytes(corpus::read_file_bytes(path));
    if (!file) continue;
    auto classes = class_table(*file);
    if (!classes) continue;
    auto made = instantiate_dimension_prototype(**classes, s->calibration.prototype, parents, g);
    if (made) {
      ++took;
      // The check runs one way only: a prototype that fits must have met a 2023 project, but a
      // 2023 project may still refuse it if its class table differs.
      EXPECT_TRUE(path.filename().string().starts_with("2023_")) << path.filename();
    } else {
      ++refused;
      EXPECT_EQ(made.error().text(), "incompatible native dimension prototype") << path.filename();
    }
  }
  // Without these two counts the test would pass on a corpus where no file could be opened or
  // where only one outcome ever occurred.
  EXPECT_GT(took, 0u);
  EXPECT_GT(refused, 0u);
}

TEST(DimensionCreationCorpusRelease, AnotherReleaseIsRefusedAndNoRequestWritesNothing) {
  const auto bytes = corpus::read_file_bytes(corpus::corpus_file("2024_02-03_OfficeLayout.rvt"));
  // One default request with no grids or level. The answer still names the release, so the release
  // is checked before the content of the request.
  const std::vector<DimensionRequest> one(1);
  EXPECT_EQ(refusal_of(create_native_dimensions(bytes, one)),
            "native dimension authoring is unavailable for Revit 2024");
  // The same 2024 project succeeds when nothing is asked for, which shows that the empty case is
  // settled before the release is looked at.
  auto none = create_native_dimensions(bytes, {});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->bytes, bytes);
  EXPECT_TRUE(none->applied.empty());
}

}  // namespace
}  // namespace quelmar
