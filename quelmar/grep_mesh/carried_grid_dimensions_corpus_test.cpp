// The view check of carried grid dimensions on the real projects: every
// project gives its floor plans and levels or a clear error; a dimension on
// any floor plan of a level with a datum plane keeps its view when carried
// into the same project; and between copies of one project saved by
// different releases a dimension keeps its own view or none, and some
// views are kept. Files are read in parallel.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/carried_grid_dimensions.hpp"

namespace quelmar {
namespace {

struct Project {
  std::string name, error;
  std::optional<GridDimensionProject> read;
};

std::optional<double> elevation_of(const GridDimensionProject& p, std::int64_t level) {
  for (const LevelElevation& l : p.levels)
    if (l.id == level) return l.elevation_ft;
  return std::nullopt;
}

// The project a file is a copy of: its name without the release prefix.
std::string project_of(const std::string& file) {
  const auto cut = file.find('_');
  return cut == std::string::npos ? file : file.substr(cut + 1);
}

TEST(CarriedGridDimensionsCorpus, FloorPlansKeepTheirViewsWhereBothCopiesHoldThem) {
  std::vector<Project> projects;
  for (const std::string& name : corpus::corpus_files())
    if (name.ends_with(".rvt") && name.substr(0, 4) >= "2019") projects.push_back({name, {}, {}});
  if (projects.empty()) GTEST_SKIP() << "no corpus";
  tbb::parallel_for(std::size_t{0}, projects.size(), [&](std::size_t i) {
    Project& p = projects[i];
    auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(p.name)));
    if (!file) {
      p.error = file.error().display();
      return;
    }
    auto read = read_grid_dimension_project(*file);
    if (read)
      p.read = std::move(*read);
    else
      p.error = read.error().display();
  });

  std::uint64_t plans = 0, kept_in_place = 0, unread = 0;
  for (const Project& p : projects) {
    if (!p.read) {
      ++unread;
      std::printf("%s: %s\n", p.name.c_str(), p.error.c_str());
      continue;
    }
    for (const auto& [view, level] : p.read->plan_view_levels) {
      const auto elevation = elevation_of(*p.read, level);
      if (!elevation) continue;
      ++plans;
      const auto kept = carried_grid_dimension_view(*p.read, *p.read, {level, *elevation, view});
      kept_in_place += kept == view;
      EXPECT_EQ(kept, view) << p.name << ": view " << view << " on level " << level;
    }
  }

  std::uint64_t pairs = 0, carried = 0, refused = 0;
  for (const Project& a : projects)
    for (const Project& b : projects) {
      if (&a == &b || !a.read || !b.read || project_of(a.name) != project_of(b.name)) continue;
      ++pairs;
      for (const auto& [view, level] : a.read->plan_view_levels) {
        const auto elevation = elevation_of(*a.read, level);
        if (!elevation) continue;
        const auto kept = carried_grid_dimension_view(*a.read, *b.read, {level, *elevation, view});
        if (kept) {
          EXPECT_EQ(*kept, view);
        }
        ++(kept ? carried : refused);
      }
    }
  std::printf(
      "carried grid dimensions: %zu projects (%llu unread), %llu floor plans kept in place of "
      "%llu; %llu copy pairs: %llu views carried, %llu refused\n",
      projects.size(), static_cast<unsigned long long>(unread),
      static_cast<unsigned long long>(kept_in_place), static_cast<unsigned long long>(plans),
      static_cast<unsigned long long>(pairs), static_cast<unsigned long long>(carried),
      static_cast<unsigned long long>(refused));
  EXPECT_GT(plans, 0u);
  if (pairs != 0) {
    EXPECT_GT(carried, 0u);
  }
}

}  // namespace
}  // namespace quelmar
