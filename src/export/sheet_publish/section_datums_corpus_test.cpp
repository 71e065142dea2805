// The levels and grids every section of every corpus project sees, as a
// sheet placing it draws them: the levels' planes and types read from
// their records, the grids from the model; each level a horizontal line at
// its elevation, each grid an upright one, all of finite length within
// the section's crop, and every level's type saying which ends show a head.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>

#include <gtest/gtest.h>

#include "src/app/native_sheet/secondary/corpus_views.hpp"
#include "src/app/native_sheet/secondary_datums/datum_readers.hpp"
#include "src/export/sheet_publish/datum_type_heads.hpp"
#include "src/export/sheet_publish/section_datums.hpp"

namespace dorvek::native_sheet {
namespace {

class SectionDatumsCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(SectionDatumsCorpus, LevelsLieAcrossAndGridsStandUpInEverySection) {
  auto opened = testing::open_project(GetParam());
  if (!opened) GTEST_SKIP() << "not a model we open: " << opened.error();
  const Model& model = opened->loaded.model;
  std::shared_ptr<const quelmar::ClassTable> classes;
  auto found = testing::views_of_class(opened->file, "DBViewSection", false, classes);
  if (!found) GTEST_SKIP() << "no sections";
  auto levels = quelmar::collect_wanted_records(opened->file, *classes, datum_record_ids(model));
  ASSERT_TRUE(levels);
  found->records.merge(*levels);
  // The level types, and the ends and heads each section gives its datums.
  std::set<std::int64_t> more = datum_type_ids(model, found->records);
  for (const std::int64_t id : found->views)
    if (const auto extents = view_datum_extents_id(found->records, id)) more.insert(*extents);
  auto typed = quelmar::collect_wanted_records(opened->file, *classes, more);
  ASSERT_TRUE(typed);
  found->records.merge(*typed);
  // Every head symbol a type names reads as a head, in the file's one pass
  // over the types' symbols and fonts.
  const std::set<std::int64_t> types = datum_type_ids(model, found->records);
  const auto heads = read_datum_type_heads(opened->file, types, found->records);
  ASSERT_TRUE(heads);
  std::size_t symbols = 0;
  for (const std::int64_t type : types)
    if (const auto named = found->records.find(type); named != found->records.end() &&
                                                      named->second.root() &&
                                                      datum_head_symbol_id(named->second)) {
      ++symbols;
      EXPECT_TRUE(heads->contains(type)) << type;
    }
  const std::vector<DatumSource> sources =
      section_datum_sources(model, found->records, *classes, 0);
  std::size_t level_sources = 0, with_heads = 0;
  for (const DatumSource& d : sources) {
    level_sources += d.is_level;
    with_heads += d.is_level && (d.heads[0] || d.heads[1]);
  }
  // Every level of the model has a plane in its record, and its type says
  // where its heads are.
  EXPECT_EQ(level_sources, model.levels.size());
  EXPECT_EQ(with_heads, level_sources);
  std::size_t sections = 0, levels_drawn = 0, grids_drawn = 0, moved = 0, with_family_heads = 0;
  for (const std::int64_t id : found->views) {
    const auto view =
        read_secondary_view({id, testing::kOurViewport, "section"},
                            SecondaryContext{found->records, *classes, model, nullptr});
    if (!view) continue;
    ++sections;
    const std::vector<DatumSource> own = section_datum_sources(model, found->records, *classes, id);
    moved += static_cast<std::size_t>(
        std::ranges::count_if(own, [](const DatumSource& d) { return d.view_extent.has_value(); }));
    const std::vector<DatumDrawing> drawn = section_datums(own, *view, model);
    for (const auto& [type, head] : datum_heads(drawn, *heads)) {
      ++with_family_heads;
      // Every name label's text type names a font that reads.
      if (head.name) {
        EXPECT_TRUE(head.name_font) << type;
      }
    }
    for (const DatumDrawing& d : drawn) {
      for (const auto& p : d.line) ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1])) << id;
      // Within the crop, at the view's scale.
      const ViewBounds& b = view->bounds;
      for (const auto& p : d.line) {
        EXPECT_GE(p[0], b.x_min * view->scale - 1e-9) << id << " " << d.id;
        EXPECT_LE(p[0], b.x_max * view->scale + 1e-9) << id << " " << d.id;
        EXPECT_GE(p[1], b.y_min * view->scale - 1e-9) << id << " " << d.id;
        EXPECT_LE(p[1], b.y_max * view->scale + 1e-9) << id << " " << d.id;
      }
      const int cross = d.is_level ? 1 : 0;
      EXPECT_NEAR(d.line[0][cross], d.line[1][cross], 0.001 * view->scale) << id << " " << d.id;
      if (d.is_level) {
        const auto level = std::ranges::find(model.levels, d.id, &Level::id);
        ASSERT_NE(level, model.levels.end());
        // At its elevation as the view's up axis measures it.
        const double up = (level->elevation - view->origin[2]) * view->vert_dir[2];
        EXPECT_NEAR(d.line[0][1], up * view->scale, 0.002 * view->scale) << id << " " << d.id;
      }
      (d.is_level ? levels_drawn : grids_drawn) += 1;
    }
  }
  std::printf(
      "[section datums] %s: %zu levels (%zu with heads), %zu grids; %zu sections show "
      "%zu level and %zu grid lines, %zu with ends of the view's own, %zu head symbols "
      "(drawn by their symbols in %zu sections' datum types)\n",
      GetParam().c_str(), level_sources, with_heads, sources.size() - level_sources, sections,
      levels_drawn, grids_drawn, moved, symbols, with_family_heads);
}

// The ends Revit keeps for a datum in a section, of its own and as the
// view moved them, are measured along the line its plane makes there: for
// the datums of every section of every project (levels, grids and
// reference planes, which views keep alike), the datum's own ends lie
// where its plane's corners do along that line, or run the other way along
// it; a view that measured them elsewhere keeps the datum's own ends.
TEST_P(SectionDatumsCorpus, TheEndsAViewKeepsForItsDatumsLieAlongTheirLineThere) {
  auto file = quelmar::RvtFile::open_path(quelmar::corpus::corpus_file(GetParam()).native());
  if (!file) GTEST_SKIP() << "not a file we open";
  std::shared_ptr<const quelmar::ClassTable> classes;
  auto found = testing::views_of_class(*file, "DBViewSection", false, classes);
  if (!found) GTEST_SKIP() << "no sections";
  std::set<std::int64_t> wanted;
  for (const std::int64_t id : found->views)
    if (const auto extents = view_datum_extents_id(found->records, id)) wanted.insert(*extents);
  auto extents = quelmar::collect_wanted_records(*file, *classes, wanted);
  ASSERT_TRUE(extents);
  std::set<std::int64_t> datums;
  for (const auto& [id, record] : *extents)
    if (record.root())
      for (const DatumExtent& e : read_datum_extents(record, *classes)) datums.insert(e.datum_id);
  auto planes = quelmar::collect_wanted_records(*file, *classes, datums);
  ASSERT_TRUE(planes);
  std::size_t measured = 0, elsewhere = 0;
  for (const std::int64_t id : found->views) {
    const auto extents_id = view_datum_extents_id(found->records, id);
    const auto view = found->records.find(id);
    if (!extents_id || !extents->contains(*extents_id) || !view->second.root()) continue;
    const auto towards_viewer = read_xyz_field(*view->second.root(), "m_viewDir");
    if (!towards_viewer) continue;
    for (const DatumExtent& e : read_datum_extents(extents->at(*extents_id), *classes)) {
      const auto plane = planes->find(e.datum_id);
      if (!e.own_ends || plane == planes->end() || !plane->second.root()) continue;
      const auto corners = datum_plane_corners(plane->second, *classes);
      const auto normal = datum_plane_normal(plane->second, *classes);
      if (!corners || !normal) continue;
      const bool along =
          datum_line_direction(*normal, *towards_viewer, *corners, e.own_ends).has_value();
      (along ? measured : elsewhere) += 1;
    }
  }
  // Of the corpus's 4,456, 25 lie elsewhere: one in 2016_MAGN_8367, twelve
  // in a view of each ModelCreation project.
  EXPECT_LE(elsewhere * 10, measured + elsewhere);
  std::printf("[section datum ends] %s: %zu along their line, %zu elsewhere\n", GetParam().c_str(),
              measured, elsewhere);
}

// No 3D view of the corpus keeps an extent of its own for any level or
// grid: as Revit draws them, none shows one, and a sheet placing one names
// none as not drawn.
TEST_P(SectionDatumsCorpus, NoThreeDViewShowsALevelOrGrid) {
  auto opened = testing::open_project(GetParam());
  if (!opened) GTEST_SKIP() << "not a model we open: " << opened.error();
  std::shared_ptr<const quelmar::ClassTable> classes;
  auto found = testing::views_of_class(opened->file, "DBView3d", true, classes);
  if (!found) GTEST_SKIP() << "no 3D views";
  std::set<std::int64_t> extents;
  for (const std::int64_t id : found->views)
    if (const auto named = view_datum_extents_id(found->records, id)) extents.insert(*named);
  auto more = quelmar::collect_wanted_records(opened->file, *classes, extents);
  ASSERT_TRUE(more);
  found->records.merge(*more);
  for (const std::int64_t id : found->views) {
    const auto view = found->records.find(id);
    if (view == found->records.end() || !view->second.root()) continue;
    if (const auto named = view_datum_extents_id(found->records, id)) {
      EXPECT_TRUE(found->records.contains(*named)) << id;
    }
    EXPECT_FALSE(three_d_view_shows_datums(opened->loaded.model, found->records, *classes, id,
                                           read_view_visibility(view->second, *classes)))
        << id;
  }
}

INSTANTIATE_TEST_SUITE_P(Projects, SectionDatumsCorpus,
                         ::testing::ValuesIn(testing::corpus_projects()), [](const auto& info) {
                           return testing::corpus_test_name(info.index, info.param);
                         });

}  // namespace
}  // namespace dorvek::native_sheet
