// A native dimension the user removed, saved with a real Revit 2023
// project: the dimension writer is asked, and its reason is what the save
// lists when it refuses (no dimension of the corpus has the supported shape
// between two grids); a new grid dimension drawn in the editor is asked of
// the dimension writer, and its reason is listed: no calibrated dimension
// prototype ships.

#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_dimensions/dimension_context.hpp"
#include "quelmar/native_dimensions/dimension_test_calibration.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "src/i18n/language.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/save/session_changes.hpp"

namespace dorvek {
namespace {

constexpr const char* kProject = "2023_Revit_2023.rvt";

const std::vector<std::uint8_t>& project_bytes() {
  static const auto bytes =
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(kProject));
  return bytes;
}

TEST(DimensionSaveCorpus, ARemovedDimensionIsListedWithTheWritersReason) {
  set_current_language(Language::Russian);
  auto opened = Model::from_rvt_bytes(project_bytes(), kProject);
  ASSERT_TRUE(opened) << opened.error();
  Model& m = opened->first;
  m.native_dims.push_back(
      {.element = 224340, .deleted = true, .owner_view = {}, .linear_format = {}});
  auto saved = save_native(m);
  ASSERT_TRUE(saved) << saved.error();
  const auto found = std::find_if(saved->unwritable.begin(), saved->unwritable.end(),
                                  [](const auto& u) { return u.label == "Размеры"; });
  ASSERT_NE(found, saved->unwritable.end());
  EXPECT_EQ(found->reason, "dimension 224340 is locked or unsupported");
}

// The project's first grid and a new one drawn 3 m beside it, dimensioned
// at their middles.
std::expected<double, std::string> dimension_two_grids(Model& m) {
  if (m.grids.empty()) return std::unexpected(std::string("no grid"));
  GridLine beside = m.grids.front();
  const double dx = beside.b[0] - beside.a[0], dy = beside.b[1] - beside.a[1];
  const double length = std::hypot(dx, dy);
  for (PlanPoint* p : {&beside.a, &beside.b})
    *p = {(*p)[0] - 3000 * dy / length, (*p)[1] + 3000 * dx / length};
  beside.label = "Д-новая";
  m.grids.push_back(beside);
  for (std::size_t i = 0; i < m.grids.size(); ++i)
    for (std::size_t j = i + 1; j < m.grids.size(); ++j) {
      const GridLine& a = m.grids[i];
      const GridLine& b = m.grids[j];
      if (a.level != b.level) continue;
      const PlanPoint ma{(a.a[0] + a.b[0]) / 2, (a.a[1] + a.b[1]) / 2};
      const PlanPoint mb{(b.a[0] + b.b[0]) / 2, (b.a[1] + b.b[1]) / 2};
      auto added = m.add_grid_dimension(a.level, 0, 0, ma, mb, ma, 1.0, false);
      if (added) return added;
    }
  return std::unexpected(std::string("no two parallel grids"));
}

TEST(DimensionSaveCorpus, ANewGridDimensionIsListedWithTheWritersReason) {
  set_current_language(Language::Russian);
  auto opened = Model::from_rvt_bytes(project_bytes(), kProject);
  ASSERT_TRUE(opened) << opened.error();
  Model& m = opened->first;
  const auto added = dimension_two_grids(m);
  ASSERT_TRUE(added) << added.error();
  auto saved = save_native(m);
  ASSERT_TRUE(saved) << saved.error();
  const auto found = std::find_if(saved->unwritable.begin(), saved->unwritable.end(),
                                  [](const auto& u) { return u.label == "Размеры"; });
  ASSERT_NE(found, saved->unwritable.end());
  EXPECT_EQ(found->reason, "native dimension authoring is unavailable for Revit 2023");
  // The grid drawn with it is written all the same.
  EXPECT_EQ(std::count_if(saved->unwritable.begin(), saved->unwritable.end(),
                          [](const auto& u) { return u.label == "Д-новая"; }),
            0);
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

// What the save asks of the writer, given the calibration the library does
// not ship: the dimension is written across the grid saved with it and
// measures the 3 m the editor drew.
TEST(DimensionSaveCorpus, TheSavesRequestWritesTheDrawnDimensionWithACalibration) {
  set_current_language(Language::Russian);
  const auto& bytes = project_bytes();
  auto source = quelmar::RvtFile::open_bytes(bytes);
  ASSERT_TRUE(source);
  auto calibration = quelmar::testing::lifted_calibration(*source, 2023);
  ASSERT_TRUE(calibration);
  auto opened = Model::from_rvt_bytes(bytes, kProject);
  ASSERT_TRUE(opened) << opened.error();
  Model& m = opened->first;
  ASSERT_TRUE(dimension_two_grids(m));
  auto saved = save_native(m);
  ASSERT_TRUE(saved) << saved.error();
  auto written = saved->bytes.copy();
  ASSERT_TRUE(written);

  UnwritableEdits unwritable;
  const auto requests = new_grid_dimension_requests(m, unwritable);
  EXPECT_TRUE(unwritable.empty());
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].dimension.grids[1], "Д-новая");
  auto made = quelmar::create_native_dimensions(*written, requests, std::span(&*calibration, 1));
  ASSERT_TRUE(made) << made.error().display();
  ASSERT_TRUE(made->rejected.empty());
  auto context = quelmar::read_dimension_context(*quelmar::RvtFile::open_bytes(made->bytes));
  ASSERT_TRUE(context);
  ASSERT_EQ(context->dimension_values.size(), 1u);
  EXPECT_NEAR(context->dimension_values.begin()->second.value * 304.8, 3000, 1e-6);
}

}  // namespace
}  // namespace dorvek
