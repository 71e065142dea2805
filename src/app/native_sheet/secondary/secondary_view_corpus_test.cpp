// Every section view and every 3D view of every corpus project, placed at
// the sheet's origin by a viewport of our own and drawn from its model:
// each reads or is left out without a fault, and what is drawn stays inside
// its crop box (or, for a 3D view without one, the extent it shows), at its
// scale, on the sheet, a 3D view cutting nothing (a camera's seen from its
// eye).

#include <cmath>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "src/app/native_sheet/secondary/corpus_views.hpp"
#include "src/plan_view/plan_edges.hpp"

namespace dorvek::native_sheet {
namespace {

namespace fs = std::filesystem;

using testing::kOurViewport;
using testing::open_project;
using testing::views_of_class;

class SecondaryViewCorpus : public ::testing::TestWithParam<std::string> {};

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

// The corpus's one camera of a project, placed on a sheet: seen from its
// eye, its frame prints 17 × 11 in as its scale gives it, what it draws
// lies in that frame and nothing is cut.
TEST(CameraViewCorpus, TheCameraOf2013InstparamPrintsItsFrameAt17By11Inches) {
  auto opened = open_project("2013_instparam.rvt");
  if (!opened) GTEST_SKIP() << "no corpus: " << opened.error();
  const Model& model = opened->loaded.model;
  std::shared_ptr<const quelmar::ClassTable> classes;
  const auto found = views_of_class(opened->file, "DBView3d", true, classes);
  ASSERT_TRUE(found);
  const auto edges = plan_edges_of(model);
  std::size_t cameras = 0;
  for (const std::int64_t id : found->views) {
    const auto view = read_axonometric_view(
        {id, kOurViewport, "3D"}, SecondaryContext{found->records, *classes, model, edges.get()});
    if (!view || !view->perspective) continue;
    ++cameras;
    EXPECT_EQ(id, 237303);
    EXPECT_NEAR((view->bounds.x_max - view->bounds.x_min) * view->scale * 12, 17, 1e-4);
    EXPECT_NEAR((view->bounds.y_max - view->bounds.y_min) * view->scale * 12, 11, 1e-4);
    expect_inside(*view);
    EXPECT_TRUE(
        std::ranges::none_of(view->segments, [](const SecondarySegment& s) { return s.cut != 0; }));
    if (edges) {
      EXPECT_FALSE(view->segments.empty());
    }
  }
  EXPECT_EQ(cameras, 1u);
}

INSTANTIATE_TEST_SUITE_P(Projects, SecondaryViewCorpus,
                         ::testing::ValuesIn(testing::corpus_projects()), [](const auto& info) {
                           return testing::corpus_test_name(info.index, info.param);
                         });

}  // namespace
}  // namespace dorvek::native_sheet
