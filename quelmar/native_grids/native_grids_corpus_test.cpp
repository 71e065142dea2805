// Grid writers on copies of every corpus project that holds grids: two new
// grids parallel to the first one are written, the file is read again by
// our reader and by olefile, and in the releases grid moves take one new
// grid is moved sideways; the project's own grids are refused when another
// element's records name them.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_grids/grid_creation.hpp"
#include "quelmar/native_grids/grid_movement.hpp"
#include "quelmar/native_grids/grid_records.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

// Keeps the raw bytes beside the parsed grids because the writers take bytes, while the expected
// results are computed from the grids.
struct Project {
  std::vector<std::uint8_t> bytes;
  GridRecordOutputs grids;
  std::uint32_t year = 0;
};

// Gives nothing when the file does not open or when its basic info or its grids cannot be read;
// the caller decides whether that is a skip or a failure.
std::optional<Project> read_project(const std::filesystem::path& path) {
  Project p;
  p.bytes = corpus::read_file_bytes(path);
  auto file = RvtFile::open_bytes(p.bytes);
  if (!file) return std::nullopt;
  auto info = basic_file_info(*file);
  auto grids = read_grid_records(*file);
  if (!info || !grids) return std::nullopt;
  p.year = info->version;
  p.grids = std::move(*grids);
  return p;
}

std::vector<std::filesystem::path> projects() {
  std::vector<std::filesystem::path> out;
  // The names are compared as text: "2018_a.rvt" sorts before "2019" and is left out, "2023_a.rvt"
  // is kept. A name starting with a letter is kept too, as letters sort after digits.
  for (const auto& path : corpus::corpus_paths())
    if (path.extension() == ".rvt" && path.filename().string() >= "2019") out.push_back(path);
  return out;
}

// Two grids parallel to `first`, 10 and 13 ft to its left.
std::vector<NativeGrid> parallel_pair(const NativeGrid& first) {
  const double dx = first.end[0] - first.start[0], dy = first.end[1] - first.start[1];
  const double length = std::hypot(dx, dy);
  // The unit normal to the left of the direction from start to end. For (0, 0) to (10, 0) it is
  // (0, 1), which puts the two grids at y = 10 and y = 13. The given grid must have a length, or
  // the division yields no usable numbers.
  const double nx = -dy / length, ny = dx / length;
  std::vector<NativeGrid> out;
  for (double at : {10.0, 13.0}) {
    NativeGrid g = first;
    g.name = fmt::format("{}-{}", first.name, at);
    g.start = {first.start[0] + at * nx, first.start[1] + at * ny};
    g.end = {first.end[0] + at * nx, first.end[1] + at * ny};
    out.push_back(g);
  }
  return out;
}

class NativeGridsCorpus : public ::testing::TestWithParam<std::filesystem::path> {};

// Writes two grids, then reads the result with our reader and compares it with the input in
// elements, grids and streams. The move and the repeated name come last and work on the file just
// written, so each part depends on the ones before it.
TEST_P(NativeGridsCorpus, NewParallelGridsReadBackAndOnlyRecordStreamsChange) {
  auto project = read_project(GetParam());
  if (!project) GTEST_SKIP() << "not a readable project";
  if (project->grids.grids.empty()) GTEST_SKIP() << "no grid";
  const auto wanted = parallel_pair(project->grids.grids.front().line);
  auto created = create_native_grids(project->bytes, wanted);
  // A file without a plain grid to copy from must be refused as a whole, with its year in the
  // text. That counts as a pass, and nothing after it applies.
  if (!project->grids.prototype) {
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().text(),
              fmt::format("no compatible straight grid prototype for Revit {}", project->year));
    return;
  }
  ASSERT_TRUE(created) << created.error().display();
  ASSERT_TRUE(created->rejected.empty()) << created->rejected.front().second;
  ASSERT_EQ(created->applied.size(), 2u);

  auto file = RvtFile::open_bytes(created->bytes);
  ASSERT_TRUE(file);
  auto before = RvtFile::open_bytes(project->bytes);
  // Taken from the untouched bytes, because the new grids are expected at this id and the next, in
  // the order they were requested.
  auto first_id = next_free_element_id(*before);
  ASSERT_TRUE(first_id);
  // The census: exactly the two new elements join the element table.
  auto ids_before = element_id_set(*before);
  auto ids_after = element_id_set(*file);
  ASSERT_TRUE(ids_before && ids_after);
  EXPECT_EQ((*ids_after)->size(), (*ids_before)->size() + 2);
  auto again = read_grid_records(*file);
  ASSERT_TRUE(again) << again.error().display();
  ASSERT_EQ(again->grids.size(), project->grids.grids.size() + 2);
  for (std::size_t k = 0; k < 2; ++k) {
    // Looked up by id rather than by position, since the order in which grids are read back is not
    // part of what is checked.
    const auto found =
        std::find_if(again->grids.begin(), again->grids.end(),
                     [&](const GridEntry& e) { return e.id == *first_id + std::int64_t(k); });
    ASSERT_NE(found, again->grids.end()) << k;
    EXPECT_TRUE(native_grid_eq(found->line, wanted[k])) << k;
  }

  // The second reader works on files on disk, so both versions are written to a temporary folder
  // first.
  testing::TempFolder folder("native-grids");
  testing::write_file(folder.path / "before.rvt", project->bytes);
  testing::write_file(folder.path / "after.rvt", created->bytes);
  std::string failure;
  const auto old_streams = testing::olefile_stream_digests(folder.path / "before.rvt", failure);
  const auto new_streams = testing::olefile_stream_digests(folder.path / "after.rvt", failure);
  ASSERT_TRUE(failure.empty()) << failure;
  ASSERT_EQ(old_streams.size(), new_streams.size());
  // Equal counts, together with every new stream being found among the old ones, prove that the
  // two sets of names are the same. Only Partitions/ and Global/ streams may differ in content.
  for (const auto& [stream, digest] : new_streams) {
    ASSERT_TRUE(old_streams.contains(stream)) << stream;
    if (stream.starts_with("Partitions/") || stream.starts_with("Global/")) continue;
    EXPECT_EQ(old_streams.at(stream), digest) << stream;
  }

  // Ends the test for all other years, so the repeated name below is also tried only on files of
  // these two.
  if (project->year != 2023 && project->year != 2026) return;
  NativeGrid moved = wanted[0];
  const double dx = wanted[0].end[0] - wanted[0].start[0],
               dy = wanted[0].end[1] - wanted[0].start[1];
  const double length = std::hypot(dx, dy);
  // The same left normal, scaled to 2 ft: a grid written at y = 10 along x is expected at y = 12.
  // Being perpendicular, the offset passes the check made before the file is opened.
  const double ox = -dy / length * 2, oy = dx / length * 2;
  auto shifted = move_native_grid(created->bytes, wanted[0], ox, oy);
  ASSERT_TRUE(shifted) << shifted.error().display();
  auto shifted_file = RvtFile::open_bytes(*shifted);
  ASSERT_TRUE(shifted_file);
  auto after_move = read_grid_records(*shifted_file);
  ASSERT_TRUE(after_move);
  // The moved grid must still be found under its old id.
  const auto found = std::find_if(after_move->grids.begin(), after_move->grids.end(),
                                  [&](const GridEntry& e) { return e.id == *first_id; });
  ASSERT_NE(found, after_move->grids.end());
  moved.start = {wanted[0].start[0] + ox, wanted[0].start[1] + oy};
  moved.end = {wanted[0].end[0] + ox, wanted[0].end[1] + oy};
  // Start is compared with start and end with end, so a reversed line would fail here, although
  // native_grid_eq accepts one. The tolerance is tighter than that function's as well.
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(found->line.start[i], moved.start[i], 1e-9);
    EXPECT_NEAR(found->line.end[i], moved.end[i], 1e-9);
  }
  // A name already used, in the project or in the same call, is refused
  // and nothing is written.
  const std::vector<NativeGrid> duplicate{wanted[1]};
  auto twice = create_native_grids(*shifted, duplicate);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().text(), "invalid or duplicate native grid " + wanted[1].name);
}

INSTANTIATE_TEST_SUITE_P(Files, NativeGridsCorpus, ::testing::ValuesIn(projects()),
                         [](const auto& info) {
                           // GoogleTest wants unique names of plain letters and digits, so the
                           // index goes in along with the file name.
                           return corpus::test_name(info.index, info.param.filename().string());
                         });

// Each of the two grids of this project and its twin is named by the grid intersection tracker
// (element 1818) and one also by a sketch plane met before it.
TEST(NativeGridsDependents, GridsOtherElementsNameAreNotMoved) {
  for (const char* name : {"2023_Revit_2023.rvt", "2023_Revit_2023-7ce73910.rvt"}) {
    auto project = read_project(corpus::corpus_file(name));
    ASSERT_TRUE(project) << name;
    ASSERT_EQ(project->grids.grids.size(), 2u) << name;
    for (const GridEntry& grid : project->grids.grids) {
      const double dx = grid.line.end[0] - grid.line.start[0];
      const double dy = grid.line.end[1] - grid.line.start[1];
      const double length = std::hypot(dx, dy);
      // One foot to the left, a valid offset, so that the refusal comes from the dependent element
      // and not from the offset check.
      auto moved = move_native_grid(project->bytes, grid.line, -dy / length, dx / length);
      ASSERT_FALSE(moved) << name << " " << grid.id;
      // The error names a single element, so the grid that has two dependents is expected to
      // report the sketch plane, the one met first.
      const std::string dependent = grid.id == 224438 ? "236276" : "1818";
      EXPECT_EQ(moved.error().text(),
                fmt::format("grid {} is referenced by or cannot be separated from element {}",
                            grid.id, dependent))
          << name;
    }
  }
}

// Requests the writers refuse on a real project, each with its text and
// nothing written.
TEST(NativeGridsRefusals, BadRequestsAreRefusedWithTheirText) {
  auto project = read_project(corpus::corpus_file("2023_Revit_2023.rvt"));
  ASSERT_TRUE(project);
  const NativeGrid first = project->grids.grids.front().line;
  const NativeGrid fresh = parallel_pair(first).front();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Copies the fresh grid and applies one change, so each case below that uses it has a single
  // reason to be refused.
  const auto with = [&](auto change) {
    NativeGrid g = fresh;
    change(g);
    return g;
  };
  const struct {
    const char* what;
    std::vector<NativeGrid> grids;
    std::string name;
  } creations[] = {
      {"a name the project uses", {with([&](NativeGrid& g) { g.name = first.name; })}, first.name},
      {"a name of spaces", {with([](NativeGrid& g) { g.name = "   "; })}, "   "},
      {"the same name twice", {fresh, fresh}, fresh.name},
      {"a NaN end", {with([&](NativeGrid& g) { g.end[0] = nan; })}, fresh.name},
      {"no height", {with([](NativeGrid& g) { g.top = g.bottom; })}, fresh.name},
      {"no length", {with([](NativeGrid& g) { g.end = g.start; })}, fresh.name},
  };
  // A bad grid fails the call itself instead of appearing in the report's rejected list, and the
  // text quotes that grid's name.
  for (const auto& c : creations) {
    auto created = create_native_grids(project->bytes, c.grids);
    ASSERT_FALSE(created) << c.what;
    EXPECT_EQ(created.error().text(), "invalid or duplicate native grid " + c.name) << c.what;
  }

  NativeGrid gone = first;
  // The name still matches but the top is 1 ft higher than in the file. The refusal comes although
  // the offset is zero, so the extents are compared even when nothing would move.
  gone.top += 1;
  auto missing = move_native_grid(project->bytes, gone, 0, 0);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(),
            fmt::format("grid {} no longer has its captured extents", first.name));
  // With matching extents a zero offset succeeds and returns the input byte for byte.
  auto unchanged = move_native_grid(project->bytes, first, 0, 0);
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(*unchanged, project->bytes);

  auto other = read_project(corpus::corpus_file("2022_Revit_2022-48e29b22.rvt"));
  ASSERT_TRUE(other);
  ASSERT_FALSE(other->grids.grids.empty());
  const NativeGrid& line = other->grids.grids.front().line;
  const double dx = line.end[0] - line.start[0], dy = line.end[1] - line.start[1];
  // A perpendicular offset of 1 ft on a grid just read from the file, which leaves the release as
  // the reason for the refusal.
  auto refused =
      move_native_grid(other->bytes, line, -dy / std::hypot(dx, dy), dx / std::hypot(dx, dy));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "native grid movement supports Revit 2023 and 2026");
}

}  // namespace
}  // namespace quelmar
