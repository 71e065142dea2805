// Every section view and every 3D view of every corpus project, placed at
// the sheet's origin by a viewport of our own and drawn from its model:
// each reads or is left out without a fault, and what is drawn stays inside
// its crop box (or, for a 3D view without one, the extent it shows), at its
// scale, on the sheet, a 3D view cutting nothing.

#include <cmath>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/class_queries.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_views/sheet_scan.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "quelmar/visitors/wanted_records.hpp"
#include "src/app/native_sheet/secondary/secondary_view.hpp"
#include "src/model/load_job.hpp"
#include "src/plan_view/plan_edges.hpp"

namespace dorvek::native_sheet {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kOurViewport = -7;

std::vector<std::string> projects() {
  std::vector<std::string> out;
  for (const std::string& name : quelmar::corpus::corpus_files())
    if (name.ends_with(".rvt")) out.push_back(name);
  return out;
}

class SecondaryViewCorpus : public ::testing::TestWithParam<std::string> {};

// The project's views of the class (and, with `derived`, of the classes
// derived from it) by id, with the records of their viewers, suns and our
// viewport; none when the project has none.
struct PlacedViews {
  std::set<std::int64_t> views;
  std::map<std::int64_t, quelmar::DecodedRecord> records;
};

std::optional<PlacedViews> views_of_class(const quelmar::RvtFile& file, const char* name,
                                          bool derived,
                                          std::shared_ptr<const quelmar::ClassTable>& classes) {
  // The views are found by their records' class: the model keeps no list
  // of them, and the geometry's class list holds only what has graphics.
  const auto scan = quelmar::native_sheet::prepare_sheet_scan(file);
  if (!scan) return std::nullopt;
  classes = scan->classes;
  const auto tag = classes->tag_of(name);
  if (!tag) return std::nullopt;
  const std::vector<bool> mask = quelmar::subclass_mask(*classes, *tag);
  PlacedViews out;
  quelmar::native_sheet::scan_sheet_partitions(file, *scan, [&](quelmar::RunBytes batch) {
    for (const quelmar::RecordSpan& span : quelmar::batch_records(batch, scan->id_width)) {
      const auto found = quelmar::span_class_tag(batch, span);
      if (!found) continue;
      const std::size_t index = *found - quelmar::kFirstClassTag;
      if (*found == *tag ||
          (derived && *found >= quelmar::kFirstClassTag && index < mask.size() && mask[index]))
        out.views.insert(quelmar::span_id(span));
    }
    return false;
  });
  if (out.views.empty()) return std::nullopt;
  auto records = quelmar::collect_wanted_records(file, *classes, out.views);
  EXPECT_TRUE(records);
  if (!records) return std::nullopt;
  std::set<std::int64_t> more;
  for (const std::int64_t view : out.views) {
    if (const auto viewer = section_viewer_of(*records, view)) more.insert(*viewer);
    if (const auto sun = section_sun_settings_of(*records, *classes, view)) more.insert(*sun);
  }
  auto found = quelmar::collect_wanted_records(file, *classes, more);
  EXPECT_TRUE(found);
  if (!found) return std::nullopt;
  records->merge(*found);
  quelmar::DecodedRecord viewport;
  viewport.objects.push_back(
      {std::nullopt,
       quelmar::Object{0,
                       {quelmar::testing::named(
                           "m_offset", quelmar::av::List{{quelmar::av::F64{0}, quelmar::av::F64{0},
                                                          quelmar::av::F64{0}}})}}});
  viewport.pointer_targets.resize(1);
  (*records)[kOurViewport] = std::move(viewport);
  out.records = std::move(*records);
  return out;
}

// What is drawn lies inside the view's bounds at its scale.
void expect_inside(const SecondaryView& view) {
  const ViewBounds& b = view.bounds;
  const double slack = 1e-4;
  for (const SecondarySegment& s : view.segments)
    for (const auto& p : {s.start, s.end}) {
      ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1])) << view.view_id;
      EXPECT_GE(p[0], b.x_min * view.scale - slack) << view.view_id;
      EXPECT_LE(p[0], b.x_max * view.scale + slack) << view.view_id;
      EXPECT_GE(p[1], b.y_min * view.scale - slack) << view.view_id;
      EXPECT_LE(p[1], b.y_max * view.scale + slack) << view.view_id;
    }
  for (const ShadowRect& r : view.shadow_rects) {
    EXPECT_LT(r.shade, 255);
    EXPECT_TRUE(r.x0 >= b.x_min && r.x1 <= b.x_max && r.y0 >= b.y_min && r.y1 <= b.y_max)
        << view.view_id;
  }
}

// The project as the editor loads it, and its file.
struct OpenProject {
  LoadedModel loaded;
  quelmar::RvtFile file;
};

std::expected<OpenProject, std::string> open_project(const std::string& name) {
  LoadProgress progress;
  auto loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
  if (!loaded) return std::unexpected(loaded.error());
  auto file = quelmar::RvtFile::open(loaded->model.source);
  if (!file) return std::unexpected(std::string("the file does not open again"));
  return OpenProject{std::move(*loaded), std::move(*file)};
}

TEST_P(SecondaryViewCorpus, SectionsReadOrAreLeftOutAndStayInTheirCrop) {
  auto opened = open_project(GetParam());
  if (!opened) GTEST_SKIP() << "not a model we open: " << opened.error();
  const Model& model = opened->loaded.model;
  std::shared_ptr<const quelmar::ClassTable> classes;
  const auto found = views_of_class(opened->file, "DBViewSection", false, classes);
  if (!found) GTEST_SKIP() << "no sections";

  const auto edges = plan_edges_of(model);
  std::size_t read = 0, segments = 0, shaded = 0;
  for (const std::int64_t view : found->views) {
    const auto section =
        read_secondary_view({view, kOurViewport, "section"},
                            SecondaryContext{found->records, *classes, model, edges.get()});
    if (!section) continue;
    ++read;
    expect_inside(*section);
    segments += section->segments.size();
    shaded += section->shadow_rects.size();
  }
  std::printf("[sections] %s: %zu of %zu read, %zu lines, %zu shaded rectangles\n",
              GetParam().c_str(), read, found->views.size(), segments, shaded);
}

TEST_P(SecondaryViewCorpus, ThreeDViewsReadOrAreLeftOutAndCutNothing) {
  auto opened = open_project(GetParam());
  if (!opened) GTEST_SKIP() << "not a model we open: " << opened.error();
  const Model& model = opened->loaded.model;
  std::shared_ptr<const quelmar::ClassTable> classes;
  const auto found = views_of_class(opened->file, "DBView3d", true, classes);
  if (!found) GTEST_SKIP() << "no 3D views";

  const auto edges = plan_edges_of(model);
  std::size_t read = 0, segments = 0, boxed = 0;
  for (const std::int64_t id : found->views) {
    const auto view = read_axonometric_view(
        {id, kOurViewport, "3D"}, SecondaryContext{found->records, *classes, model, edges.get()});
    if (!view) continue;
    ++read;
    EXPECT_TRUE(view->axonometric);
    expect_inside(*view);
    EXPECT_TRUE(std::ranges::none_of(view->segments, [](const SecondarySegment& s) {
      return s.cut != 0;
    })) << id;
    // A view that shows the model with the model's mesh edges draws lines.
    if (!view->visibility.models_excluded && edges && !view->section_box) {
      EXPECT_FALSE(view->segments.empty()) << id;
    }
    segments += view->segments.size();
    boxed += view->section_box ? 1 : 0;
  }
  std::printf("[3D views] %s: %zu of %zu read (%zu with a section box), %zu lines\n",
              GetParam().c_str(), read, found->views.size(), boxed, segments);
}

INSTANTIATE_TEST_SUITE_P(Projects, SecondaryViewCorpus, ::testing::ValuesIn(projects()),
                         [](const auto& info) {
                           // Two files differ only in a dash and an underscore.
                           std::string name = std::to_string(info.index) + "_";
                           for (const char c : info.param)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace dorvek::native_sheet
