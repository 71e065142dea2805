// Every real project's elements through the palette's row builder, and the
// rows of its walls against what the library reads from the wall records:
// the base level, the location line's length, the unconnected height of a
// wall with no top level, and the name of the wall's type record.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/app/properties/element_params.hpp"
#include "src/app/properties/palette_header.hpp"
#include "src/i18n/language.hpp"
#include "src/model/load_job.hpp"

namespace dorvek {
namespace {

// Gathers one project's outcome as plain data. Workers fill it without touching the test's
// assertions, and the test reports the faults afterwards.
struct FileResult {
  std::string name;
  std::string error;
  std::size_t elements = 0, walls = 0, compared_heights = 0, compared_types = 0;
  std::vector<std::string> faults;
};

// Returns the first row with the id, or null. The pointer leads into the groups passed in, so
// these must outlive it.
const ParamRow* find_row(const ParamGroups& groups, std::int64_t id) {
  for (const auto& [group, rows] : groups)
    for (const ParamRow& row : rows)
      if (row.id == id) return &row;
  return nullptr;
}

// A missing row and a row holding another kind of value both give none, so callers need a single
// check.
std::optional<double> double_of(const ParamRow* row) {
  if (!row) return std::nullopt;
  if (const auto* d = std::get_if<ParamValue::Double>(&row->value.value)) return d->value;
  return std::nullopt;
}

// The wall type the record refers to, as the library's catalogue has it.
std::optional<std::int64_t> record_type(const quelmar::ElementInfo& info,
                                        const quelmar::ModelGeometry& g) {
  // References can lead to things other than types, so the first target that is both a known type
  // and has a name is taken.
  for (const auto& [field, target] : info.refs)
    if (g.types.contains(target) && g.names.contains(target)) return target;
  return std::nullopt;
}

// Expects a model with geometry and a wall; check_file tests both before calling.
void check_wall(const Model& m, const Element& wall, FileResult& r) {
  const quelmar::ModelGeometry& g = *m.catalog.geometry;
  const auto fault = [&](const std::string& what) {
    r.faults.push_back("wall " + std::to_string(wall.id) + ": " + what);
  };
  const auto info_it = g.infos.find(wall.id);
  // A wall without a library record has nothing to be compared with, and it is not counted either.
  if (info_it == g.infos.end()) return;
  const quelmar::ElementInfo& info = info_it->second;
  ++r.walls;
  const auto context = wall_constraint_context(wall, m);
  const ParamGroups groups = collect_element_params(wall, m, context);
  const ParamRow* base = find_row(groups, kWallBaseConstraintParam);
  if (!base) return fault("no base constraint row");
  const auto* base_id = std::get_if<ParamValue::Id>(&base->value.value);
  // A record without a level is expected to show as id -1, not as a missing row.
  if (!base_id || base_id->value != info.level.value_or(-1))
    fault("base level row differs from the record's level");
  if (info.wall_axis) {
    const auto& [a, b] = *info.wall_axis;
    // Measured in plan from x and y only. The tolerance grows with the length: 50 ft allows 0.005
    // ft, while anything up to 1 ft allows 0.0001 ft.
    const double axis = std::hypot(b[0] - a[0], b[1] - a[1]);
    const auto length = double_of(find_row(groups, kCurveElemLengthParam));
    if (!length) {
      fault("no length row");
    } else if (std::abs(*length - axis) > 1e-4 * std::max(1.0, axis)) {
      fault("length " + std::to_string(*length) + " ft, location line " + std::to_string(axis));
    }
  }
  // A free wall's height is its unconnected height as the record stores it.
  if (!wall_top_level_id(wall, m)) {
    for (const auto& [param, value] : info.params)
      if (param == kWallUserHeight)
        if (const auto* stored = std::get_if<ParamValue::Double>(&value.value)) {
          // Counted only when the record stores a height as a double, so the printed total tells
          // how many comparisons were really made.
          ++r.compared_heights;
          const auto shown = double_of(find_row(groups, kWallUserHeight));
          if (!shown || std::abs(*shown - stored->value) > 1e-4)
            fault("height " + (shown ? std::to_string(*shown) : "missing") + " ft, record " +
                  std::to_string(stored->value));
          break;
        }
  }
  // The header is built as if this wall alone were selected, with no category filter, and its type
  // line must equal the record's type name exactly.
  if (const auto type = record_type(info, g)) {
    ++r.compared_types;
    const std::vector<ElementId> one{wall.id};
    const CategoryMap categories = category_map(m, {wall.id});
    const PaletteHeader header = palette_header(m, one, categories, std::nullopt, {}, false);
    if (header.type != g.names.at(*type))
      fault("type line \"" + header.type + "\", type record \"" + g.names.at(*type) + "\"");
  }
}

// A file that does not load returns with its error set. One that loads without geometry returns
// with no error and zero counts, so it still counts as opened.
FileResult check_file(const std::string& name) {
  FileResult r;
  r.name = name;
  LoadProgress progress;
  LoadResult loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
  if (!loaded) {
    r.error = loaded.error();
    return r;
  }
  const Model& m = loaded->model;
  if (!m.catalog.geometry) return r;
  for (const auto& [id, element] : m.elements) {
    ++r.elements;
    // Every element's rows build, whatever the record held.
    const auto context = wall_constraint_context(element, m);
    (void)collect_element_params(element, m, context);
    if (is_wall(element) && element.wall_line) check_wall(m, element, r);
  }
  // The shared rows of everything at once build too.
  std::vector<ElementId> all;
  // Takes at most 400 elements in the map's order; a model of 1000 contributes its first 400. This
  // bounds the work of comparing shared parameters.
  for (const auto& [id, element] : m.elements) all.push_back(id);
  if (all.size() > 400) all.resize(400);
  (void)common_selection_params(all, m);
  return r;
}

TEST(PaletteCorpus, EveryElementGivesRowsAndWallRowsAgreeWithTheirRecords) {
  std::vector<std::string> names;
  for (const std::string& name : quelmar::corpus::corpus_files())
    if (name.ends_with(".rvt")) names.push_back(name);
  // A machine without corpus files skips the test instead of failing at the wall count below.
  if (names.empty()) GTEST_SKIP() << "no corpus";
  // Set once before the workers start, so they build their rows under one language.
  set_current_language(Language::Russian);
  // Sized beforehand so that each worker writes only the slot of its own index; the vector never
  // grows during the loop and needs no lock.
  std::vector<FileResult> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(),
                    [&](std::size_t i) { results[i] = check_file(names[i]); });
  std::size_t walls = 0, heights = 0, types = 0, opened = 0;
  for (const FileResult& r : results) {
    // A file the loader refuses is printed and passed over; by itself it does not fail the test.
    if (!r.error.empty()) {
      std::printf("%s: refused: %s\n", r.name.c_str(), r.error.c_str());
      continue;
    }
    ++opened;
    walls += r.walls;
    heights += r.compared_heights;
    types += r.compared_types;
    // Faults become test failures only here, after the parallel loop, each with the name of its
    // project.
    for (const std::string& fault : r.faults) ADD_FAILURE() << r.name << ": " << fault;
  }
  std::printf("palette corpus: %zu projects, %zu opened, %zu walls, %zu heights, %zu types\n",
              names.size(), opened, walls, heights, types);
  // Without this the test would pass when no file opened or no wall was compared.
  EXPECT_GT(walls, 0u);
}

}  // namespace
}  // namespace dorvek
