// The levels and grids every section of every corpus project sees, as a
// sheet placing it draws them: the levels' planes and types read from
// their records, the grids from the model; each level a horizontal line at
// its elevation, each grid an upright one, all of finite length within
// the section's crop, and every level's type saying which ends show a head.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "src/app/native_sheet/secondary/corpus_views.hpp"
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
  auto levels = quelmar::collect_wanted_records(opened->file, *classes, level_record_ids(model));
  ASSERT_TRUE(levels);
  found->records.merge(*levels);
  auto types = quelmar::collect_wanted_records(opened->file, *classes,
                                               level_type_ids(model, found->records));
  ASSERT_TRUE(types);
  found->records.merge(*types);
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
  std::size_t sections = 0, levels_drawn = 0, grids_drawn = 0;
  for (const std::int64_t id : found->views) {
    const auto view =
        read_secondary_view({id, testing::kOurViewport, "section"},
                            SecondaryContext{found->records, *classes, model, nullptr});
    if (!view) continue;
    ++sections;
    for (const DatumDrawing& d : section_datums(sources, *view, model)) {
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
      "%zu level and %zu grid lines\n",
      GetParam().c_str(), level_sources, with_heads, sources.size() - level_sources, sections,
      levels_drawn, grids_drawn);
}

INSTANTIATE_TEST_SUITE_P(Projects, SectionDatumsCorpus,
                         ::testing::ValuesIn(testing::corpus_projects()), [](const auto& info) {
                           return testing::corpus_test_name(info.index, info.param);
                         });

}  // namespace
}  // namespace dorvek::native_sheet
