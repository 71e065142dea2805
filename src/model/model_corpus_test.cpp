// Every real file opens into a Model or gives a clear error naming why, and
// what the model holds agrees with the record readers: its elements are the
// geometry's placed elements, its native levels are the document's levels,
// lookups by id find the element of that id, and a second open with one
// thread gives the same model and the same catalogue as the first with eight.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/native_records/native_levels.hpp"
#include "quelmar/native_views/file_report.hpp"
#include "src/i18n/language.hpp"
#include "src/i18n/translation_tables.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/curtain_walls.hpp"
#include "src/model/dimension_figures.hpp"
#include "src/model/document_name.hpp"
#include "src/model/geometry_fields_test_support.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model_build.hpp"
#include "src/model/model_test_support.hpp"

namespace dorvek {
namespace {

struct FileResult {
  std::string name;
  std::string error;
  std::size_t elements = 0, historical = 0, levels = 0, groups = 0, sheets = 0, grids = 0,
              views = 0, notes = 0, dimensions = 0, detail_lines = 0;
  double first_segment_mm = 0;
  std::string first_label;  // the first segment's text on its plan
  std::size_t elements_with_level = 0, walls_with_line = 0, named_levels = 0;
  std::vector<std::string> faults;
  double seconds = 0;
};

void check_model(const Model& m, const std::filesystem::path& path, FileResult& r) {
  const quelmar::ModelGeometry& geometry = *m.catalog.geometry;
  r.elements = m.elements.size();
  r.historical = m.historical_elements.size();
  r.levels = m.levels.size();
  r.groups = m.groups.size();
  auto fault = [&](std::string text) { r.faults.push_back(std::move(text)); };
  if (m.revision != 1 || m.saved_revision != 1 || m.next_temp != -1 ||
      m.next_custom != kFirstCustomElementId || !m.journal.empty())
    fault("a fresh model does not start in its fresh state");
  if (m.name.empty()) fault("no display name");
  if (is_placeholder_project_name(m.name)) fault("named by a template placeholder: " + m.name);
  // The current elements are the geometry's placed elements less the
  // historical ones, with each curtain wall standing for its members.
  std::size_t placed_current = 0;
  for (const auto& [id, parts] : geometry.instances)
    if (!m.historical_elements.contains(id) && !curtain_wall_of_member(geometry, id)) {
      ++placed_current;
      if (!m.elements.contains(id)) fault("placed element " + std::to_string(id) + " missing");
    }
  for (const auto& [wall, members] : curtain_wall_members(geometry))
    if (!geometry.instances.contains(wall)) ++placed_current;
  if (placed_current != m.elements.size())
    fault("elements " + std::to_string(m.elements.size()) + " but placed " +
          std::to_string(placed_current));
  if (m.base == nullptr || *m.base != m.elements) fault("base differs from elements");
  if (m.mesh_boxes == nullptr || m.mesh_boxes->size() != geometry.meshes.size())
    fault("one mesh box per mesh");
  if (m.base_meshes != geometry.meshes.size()) fault("base_meshes is not the mesh count");
  std::set<ElementId> level_ids;
  for (const Level& level : m.levels) {
    level_ids.insert(level.id);
    if (!level.name.empty()) ++r.named_levels;
  }
  for (const auto& [id, e] : m.elements) {
    const Element* found = m.element(id);
    if (found == nullptr || found->id != id) fault("lookup of " + std::to_string(id) + " fails");
    for (const MeshPlacement& part : e.parts)
      if (part.mesh_index >= geometry.meshes.size())
        fault("element " + std::to_string(id) + " places a missing mesh");
    for (int k = 0; k < 3; ++k)
      if (!std::isfinite(e.lo[k]) || !std::isfinite(e.hi[k]) || e.lo[k] > e.hi[k])
        fault("element " + std::to_string(id) + " has a broken box");
    if (e.level) {
      ++r.elements_with_level;
      if (!level_ids.contains(*e.level) && geometry.host_level_ids.contains(*e.level))
        fault("element " + std::to_string(id) + " names level " + std::to_string(*e.level) +
              " the model lacks");
    }
    if (e.wall_line) ++r.walls_with_line;
    if (m.element_label(id).empty()) fault("element " + std::to_string(id) + " has no label");
    // The label's parts: a category the interface shows in Russian and in
    // English, and a name of the element's own.
    const std::string_view category = category_label_for_ifc_class(e.ifc);
    const TranslationRow* row = find_translation_row(category_translation_table(), category);
    if (row == nullptr) row = find_translation_row(main_translation_table(), category);
    if (category.empty() || row == nullptr || row->cells[1].empty())
      fault("element " + std::to_string(id) + " has no English category for " +
            std::string(category));
    if (m.element_display_name(e).empty()) fault("element " + std::to_string(id) + " has no name");
    if (m.level_of_element(e) == nullptr && !m.levels.empty())
      fault("element " + std::to_string(id) + " stands on no level");
  }
  // Every grid line is a grid of the document on one of the model's levels.
  std::set<std::string> grid_names;
  for (const auto& [id, grid] : m.wall_grid.grids) grid_names.insert(grid.name);
  for (const GridLine& line : m.grids) {
    if (!grid_names.contains(line.label)) fault("grid line " + line.label + " is no grid");
    if (line.level >= m.levels.size()) fault("grid line " + line.label + " on a missing level");
    for (const double v : {line.a[0], line.a[1], line.b[0], line.b[1]})
      if (!std::isfinite(v)) fault("grid line " + line.label + " is not finite");
  }
  if (m.grids.size() != m.native_grid_count) fault("native_grid_count is not the grid lines'");
  // Every saved 3D view: a name, unit view and up directions at right
  // angles, finite camera points and a section box no side of which is
  // inverted; each id once, in name order.
  std::set<ElementId> view_ids;
  for (std::size_t i = 0; i < m.views_3d.size(); ++i) {
    const View3DDef& v = m.views_3d[i];
    const std::string what = "view " + std::to_string(v.id) + " ";
    if (!view_ids.insert(v.id).second) fault(what + "listed twice");
    if (i > 0 && m.views_3d[i - 1].name > v.name) fault(what + "out of name order");
    if (v.name.empty()) fault(what + "has no name");
    const auto dot = [](const Point3d& a, const Point3d& b) {
      return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    if (std::abs(dot(v.dir, v.dir) - 1) > 1e-6 || std::abs(dot(v.up, v.up) - 1) > 1e-6 ||
        std::abs(dot(v.dir, v.up)) > 1e-6)
      fault(what + "has no orthonormal view and up directions");
    for (const auto& p : {v.eye, v.target})
      if (p && !(std::isfinite((*p)[0]) && std::isfinite((*p)[1]) && std::isfinite((*p)[2])))
        fault(what + "has a camera point that is not finite");
    if (v.section_box)
      for (int k = 0; k < 3; ++k)
        if (!(v.section_box->lo[k] <= v.section_box->hi[k]))
          fault(what + "has an inverted section box");
  }
  r.views = m.views_3d.size();
  for (const TextNote& note : m.text_notes) {
    if (note.level >= m.levels.size()) fault("a text note on a missing level");
    if (note.text.empty() || !is_valid_utf8(note.text)) fault("a text note without valid text");
    if (!std::isfinite(note.at[0]) || !std::isfinite(note.at[1])) fault("a text note off the plan");
  }
  if (m.native_note_count != m.text_notes.size()) fault("native_note_count is not the notes'");
  // Every detail line and dimension segment lies on one of the model's
  // levels with finite plan points; a dimension measures along a unit
  // direction, and its plan is one of the listed dimension plans of its level.
  const auto finite_point = [](const PlanPoint& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]);
  };
  for (const DetailLine& line : m.detail_lines) {
    if (line.level >= m.levels.size()) fault("a detail line on a missing level");
    if (!finite_point(line.a) || !finite_point(line.b)) fault("a detail line off the plan");
  }
  if (m.native_detail_line_count != m.detail_lines.size())
    fault("native_detail_line_count is not the detail lines'");
  std::set<ElementId> dimension_ids, plans_in_use;
  for (const NativePlanDimension& d : m.native_dims) {
    const std::string what = "dimension " + std::to_string(d.element.value_or(0)) + " ";
    if (!d.element || *d.element <= 0 || d.deleted) fault(what + "is not a document dimension");
    if (d.level_index >= m.levels.size() || m.levels[d.level_index].id != d.level_id ||
        m.levels[d.level_index].elevation != d.level_elevation)
      fault(what + "is not on its level");
    if (!finite_point(d.witnesses[0]) || !finite_point(d.witnesses[1]) ||
        !finite_point(d.placement) || !std::isfinite(d.axis_distance_mm) ||
        std::abs(std::hypot(d.normal[0], d.normal[1]) - 1) > 1e-6)
      fault(what + "is out of shape");
    const bool listed = std::any_of(
        m.dimension_plans.begin(), m.dimension_plans.end(), [&](const DimensionFloorPlan& plan) {
          return d.owner_view && plan.id == *d.owner_view && plan.level_id == d.level_id;
        });
    if (!listed) fault(what + "belongs to no dimension plan of its level");
    if (d.element) dimension_ids.insert(*d.element);
    if (d.owner_view) plans_in_use.insert(*d.owner_view);
    // Its plan draws it, measuring what the file measured, in the file's
    // own format when the file's units give one.
    if (!d.owner_view) continue;
    const std::vector<DimensionFigure> figures =
        m.plan_dimensions(d.level_index, true, *d.owner_view);
    const auto drawn = std::ranges::find_if(figures, [&](const DimensionFigure& f) {
      return f.source_id == d.element && f.native_value_mm == d.axis_distance_mm;
    });
    if (drawn == figures.end()) {
      fault(what + "is not drawn on its plan");
      continue;
    }
    if (d.linear_format && !drawn->native_label) fault(what + "has no text of its own");
    if (r.first_label.empty()) r.first_label = drawn->native_label.value_or(drawn->label);
  }
  for (const DimensionFloorPlan& plan : m.dimension_plans)
    if (!plans_in_use.contains(plan.id))
      fault("plan " + std::to_string(plan.id) + " has no dimension");
  r.dimensions = dimension_ids.size();
  if (!m.native_dims.empty()) r.first_segment_mm = m.native_dims.front().axis_distance_mm;
  r.detail_lines = m.detail_lines.size();
  r.notes = m.text_notes.size();
  r.grids = m.wall_grid.grids.size();
  std::size_t listed = 0;
  for (const auto& [category, families] : m.browser_tree())
    for (const auto& [family, types] : families)
      for (const auto& [type, ids] : types) {
        listed += ids.size();
        if (category.empty() || family.empty() || type.empty()) fault("a blank browser entry");
      }
  if (listed != m.elements.size()) fault("the browser does not list every element once");
  const Model::Box box = m.building_bounds();
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(box.min[k]) || !std::isfinite(box.max[k])) fault("building box not finite");
  // The native levels are levels of the document's level records, and the
  // sheets those the sheet records give.
  auto file = quelmar::RvtFile::open_path(path.string());
  if (!file) return fault("reopen: " + file.error().display());
  r.sheets = m.native_sheets.size();
  if (auto report = quelmar::read_file_report(*file)) {
    std::set<ElementId> sheet_ids;
    for (const auto& sheet : report->sheets) sheet_ids.insert(sheet.id);
    if (sheet_ids.size() != m.native_sheets.size())
      fault("sheets " + std::to_string(m.native_sheets.size()) + " but records " +
            std::to_string(sheet_ids.size()));
    // Each sheet carries what its records place on it, as the report's walk reads it.
    for (std::size_t i = 0; i < report->sheets.size(); ++i) {
      const auto sheet = m.native_sheets.find(report->sheets[i].id);
      if (sheet == m.native_sheets.end()) continue;
      const quelmar::SheetLayout& layout = report->sheet_layouts[i];
      if (sheet->second.title_blocks != layout.title_blocks ||
          sheet->second.views.size() != layout.viewports.size() ||
          sheet->second.schedules != layout.schedules ||
          sheet->second.family_instances != layout.family_instances ||
          sheet->second.layout_resolved != layout.resolved ||
          sheet->second.drawn_by != report->sheets[i].drawn_by)
        fault("sheet " + report->sheets[i].number + " is not carried as its records place it");
    }
    // The grids and the saved 3D views are those the report's own walk finds.
    const std::set<std::string> report_grids(report->grid_names.begin(), report->grid_names.end());
    if (report->incomplete_grids == 0 && report_grids != grid_names)
      fault("grids " + std::to_string(grid_names.size()) + " but records " +
            std::to_string(report_grids.size()));
    std::set<ElementId> report_views;
    for (const auto& view : report->views) report_views.insert(view.id);
    for (const View3DDef& v : m.views_3d)
      if (!report_views.contains(v.id))
        fault("3D view " + std::to_string(v.id) + " is no view record");
  }
  auto records = quelmar::collect_level_datum_records(*file);
  if (!records) return;  // the reader's own sweep reports its errors
  for (const Level& level : m.levels) {
    if (level.id < 0) continue;
    const bool known = std::any_of(records->begin(), records->end(),
                                   [&](const auto& record) { return record.id == level.id; });
    if (!known) fault("level " + std::to_string(level.id) + " is no level record");
  }
}

FileResult open_one(const std::string& name) {
  FileResult r;
  r.name = name;
  const auto path = quelmar::corpus::corpus_file(name);
  const auto start = std::chrono::steady_clock::now();
  LoadProgress progress;
  LoadResult first = std::unexpected(std::string());
  tbb::task_arena eight_threads(8);
  eight_threads.execute([&] { first = load_model_file(progress, path, name); });
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!first) {
    r.error = first.error();
    return r;
  }
  check_model(first->model, path, r);
  // The same file again, on one thread: the same model as on eight.
  LoadResult second = std::unexpected(std::string());
  tbb::task_arena one_thread(1);
  one_thread.execute([&] { second = load_model_file(progress, path, name); });
  if (!second) {
    r.faults.push_back("second open failed: " + second.error());
  } else {
    if (test::model_digest(first->model) != test::model_digest(second->model))
      r.faults.push_back("a second open on one thread gives a different model");
    // The catalogue too: names, types, parameters and element information
    // feed the type tree and the properties, and none of them is in the
    // model's digest.
    const auto& eight = first->model.catalog.geometry;
    const auto& one = second->model.catalog.geometry;
    if (!eight || !one)
      r.faults.push_back("an open holds no geometry catalogue");
    else if (const std::string fields = test::differing_geometry_fields(*eight, *one);
             !fields.empty())
      r.faults.push_back("a second open on one thread gives a different catalogue in" + fields);
  }
  return r;
}

// The dimension strings and straight detail lines the floor plans of some
// projects own, counted by hand from a plain walk of their records (most
// dimensions and detail lines of the corpus are drafted in drafting views
// or belong to loaded families' own views; 2021_Curve's plan also holds a
// detail circle, which is no straight line).
struct KnownPlanAnnotations {
  const char* file;
  std::size_t dimensions;
  std::size_t detail_lines;
  double first_segment_mm = 0;   // the value Revit stored for the first segment
  const char* first_label = "";  // as the plan writes it
};
constexpr KnownPlanAnnotations kKnownPlanAnnotations[] = {
    {"2019_LittleHouse.rvt", 1, 0, 15000, "15000 mm"},
    {"2021_LittleHouse.rvt", 1, 0, 15000, "15000"},
    {"2020_revit-links_v20_host.rvt", 0, 4},
    {"2021_Curve-7acc131b.rvt", 0, 10},
    {"2023_02-03_OfficeLayout.rvt", 0, 6},
    {"2026_02-03_OfficeLayout.rvt", 0, 6},
    {"2012_test_01.rvt", 0, 0},
};

// What the process keeps of a file's class table (its schemas, and what the
// readers work out from its classes) serves the next open of a file with
// that table: files of other releases opened between, and a family with a
// table of its own, leave each project to open again into the model its
// first open gave.
TEST(ModelCorpus, AReopenGivesTheFirstOpensModelWhateverWasOpenedBetween) {
  const std::vector<std::string> order = {
      "2020_revit-curtainwalls_v20.rvt", "2021_DeleteWalls2021.rvt",
      "2020_revit-curtainwalls_v20.rvt", "2019_08_GM_Truss.rfa",
      "2022_DeleteWalls2022.rvt",        "2021_DeleteWalls2021.rvt",
      "2022_DeleteWalls2022.rvt"};
  std::map<std::string, std::string> first_digest;
  for (const std::string& name : order) {
    const auto path = quelmar::corpus::corpus_file(name);
    if (!std::filesystem::exists(path)) {
      GTEST_SKIP() << name << " not in the corpus";
    }
    auto built = build_model_from_rvt(quelmar::SharedBytes(quelmar::corpus::read_file_bytes(path)),
                                      name, false, {});
    // A file refused is refused alike again.
    const std::string digest =
        built ? test::model_digest(built->first) : "refused: " + built.error();
    const auto [first, fresh] = first_digest.try_emplace(name, digest);
    if (!fresh) {
      EXPECT_EQ(digest, first->second) << name << " opened again";
    }
  }
}

TEST(ModelCorpus, EveryFileOpensIntoAModelOrGivesAClearError) {
  const auto names = quelmar::corpus::corpus_files();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  set_current_language(Language::English);
  const auto start = std::chrono::steady_clock::now();
  std::vector<FileResult> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(),
                    [&](std::size_t i) { results[i] = open_one(names[i]); });
  std::size_t opened = 0, elements = 0, walls = 0;
  for (const FileResult& r : results) {
    if (!r.error.empty()) {
      std::printf("%s: refused: %s\n", r.name.c_str(), r.error.c_str());
      continue;
    }
    ++opened;
    elements += r.elements;
    walls += r.walls_with_line;
    for (const std::string& fault : r.faults) ADD_FAILURE() << r.name << ": " << fault;
    for (const KnownPlanAnnotations& known : kKnownPlanAnnotations)
      if (r.name == known.file) {
        EXPECT_EQ(r.dimensions, known.dimensions) << r.name;
        EXPECT_EQ(r.detail_lines, known.detail_lines) << r.name;
        EXPECT_NEAR(r.first_segment_mm, known.first_segment_mm, 1e-6) << r.name;
        if (known.dimensions > 0) {
          EXPECT_EQ(r.first_label, known.first_label) << r.name;
        }
      }
    std::printf(
        "%s: %zu elements (%zu historical), %zu levels (%zu named), %zu sheets, %zu groups, %zu "
        "grids, %zu 3D views, %zu notes, %zu dimensions (first \"%s\"), %zu detail lines, %zu with "
        "a level, %zu "
        "wall lines, %.2f s\n",
        r.name.c_str(), r.elements, r.historical, r.levels, r.named_levels, r.sheets, r.groups,
        r.grids, r.views, r.notes, r.dimensions, r.first_label.c_str(), r.detail_lines,
        r.elements_with_level, r.walls_with_line, r.seconds);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("model corpus: %zu files, %zu opened, %zu elements, %zu wall lines, %.1f s\n",
              results.size(), opened, elements, walls, seconds);
  // Refusals must be rare and deliberate.
  EXPECT_GE(opened * 10, results.size() * 9);
}

}  // namespace
}  // namespace dorvek
