// Every section view of every corpus project, placed at the sheet's origin
// by a viewport of our own and drawn from its model: each reads or is left
// out without a fault, and what is drawn stays inside its crop box, at its
// scale, on the sheet.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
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

TEST_P(SecondaryViewCorpus, SectionsReadOrAreLeftOutAndStayInTheirCrop) {
  const fs::path path = quelmar::corpus::corpus_file(GetParam());
  LoadProgress progress;
  auto loaded = load_model_file(progress, path, GetParam());
  if (!loaded) GTEST_SKIP() << "not a model we open: " << loaded.error();
  const Model& model = loaded->model;
  auto file = quelmar::RvtFile::open(model.source);
  ASSERT_TRUE(file);
  // The views are found by their records' class: the model keeps no list
  // of them, and the geometry's class list holds only what has graphics.
  const auto scan = quelmar::native_sheet::prepare_sheet_scan(*file);
  if (!scan) GTEST_SKIP() << "no class table";
  const quelmar::ClassTable& classes = *scan->classes;
  const auto section_tag = classes.tag_of("DBViewSection");
  if (!section_tag) GTEST_SKIP() << "no sections";
  std::set<std::int64_t> sections;
  quelmar::native_sheet::scan_sheet_partitions(*file, *scan, [&](quelmar::RunBytes batch) {
    for (const quelmar::RecordSpan& span : quelmar::batch_records(batch, scan->id_width))
      if (quelmar::span_class_tag(batch, span) == section_tag)
        sections.insert(quelmar::span_id(span));
    return false;
  });
  if (sections.empty()) GTEST_SKIP() << "no sections";

  auto records = quelmar::collect_wanted_records(*file, classes, sections);
  ASSERT_TRUE(records);
  std::set<std::int64_t> more;
  for (const std::int64_t view : sections) {
    if (const auto viewer = section_viewer_of(*records, view)) more.insert(*viewer);
    if (const auto sun = section_sun_settings_of(*records, classes, view)) more.insert(*sun);
  }
  auto found = quelmar::collect_wanted_records(*file, classes, more);
  ASSERT_TRUE(found);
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

  const auto edges = plan_edges_of(model);
  std::size_t read = 0, segments = 0, shaded = 0;
  for (const std::int64_t view : sections) {
    const auto section = read_secondary_view(
        {view, kOurViewport, "section"}, SecondaryContext{*records, classes, model, edges.get()});
    if (!section) continue;
    ++read;
    const ViewBounds& b = section->bounds;
    const double slack = 1e-4;
    for (const SecondarySegment& s : section->segments)
      for (const auto& p : {s.start, s.end}) {
        ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1])) << view;
        EXPECT_GE(p[0], b.x_min * section->scale - slack) << view;
        EXPECT_LE(p[0], b.x_max * section->scale + slack) << view;
        EXPECT_GE(p[1], b.y_min * section->scale - slack) << view;
        EXPECT_LE(p[1], b.y_max * section->scale + slack) << view;
      }
    for (const ShadowRect& r : section->shadow_rects) {
      EXPECT_LT(r.shade, 255);
      EXPECT_TRUE(r.x0 >= b.x_min && r.x1 <= b.x_max && r.y0 >= b.y_min && r.y1 <= b.y_max) << view;
    }
    segments += section->segments.size();
    shaded += section->shadow_rects.size();
  }
  std::printf("[sections] %s: %zu of %zu read, %zu lines, %zu shaded rectangles\n",
              GetParam().c_str(), read, sections.size(), segments, shaded);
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
