// The dimension context and the dimension deletion on real projects. No
// project of the corpus holds a supported dimension between two grids, so
// every deletion is refused with nothing written: a dimension of another
// shape as unsupported, any dimension of a release the writers do not take
// by the release, and an empty request hands the bytes back untouched.

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_dimensions/dimension_census.hpp"
#include "quelmar/native_dimensions/dimension_context.hpp"
#include "quelmar/native_dimensions/dimension_deletion.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> projects() {
  std::vector<fs::path> out;
  for (const fs::path& path : corpus::corpus_paths())
    if (path.extension() == ".rvt" && path.filename().string() >= "2023") out.push_back(path);
  return out;
}

class DimensionDeletionCorpus : public ::testing::TestWithParam<fs::path> {};

TEST_P(DimensionDeletionCorpus, RefusesWhatItCannotDeleteAndWritesNothing) {
  const std::vector<std::uint8_t> bytes = corpus::read_file_bytes(GetParam());
  auto file = RvtFile::open_bytes(bytes);
  ASSERT_TRUE(file) << file.error().display();
  auto info = basic_file_info(*file);
  ASSERT_TRUE(info);
  auto context = read_dimension_context(*file);
  ASSERT_TRUE(context) << context.error().display();
  for (const NativeDimensionRecord& d : context->dimensions) {
    EXPECT_TRUE(context->plan_levels.contains(d.owner_view));
    EXPECT_EQ(d.level_id, context->plan_levels.at(d.owner_view));
    EXPECT_FALSE(d.two_grid) << d.id;
  }
  // Each level's default plan is its plan of lowest id.
  for (const auto& [level, plan] : context->level_plans)
    for (const auto& [view, of] : context->plan_levels)
      if (of == level) {
        EXPECT_LE(plan, view);
      }

  auto unchanged = delete_native_dimensions(bytes, {});
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(*unchanged, bytes);

  auto found = read_linear_dimensions(*file);
  ASSERT_TRUE(found);
  if (found->empty()) return;
  const std::int64_t ids[] = {found->front().id};
  auto deleted = delete_native_dimensions(bytes, ids);
  ASSERT_FALSE(deleted);
  if (info->version == 2023 || info->version == 2026)
    EXPECT_EQ(deleted.error().text(),
              fmt::format("dimension {} is locked or unsupported", found->front().id));
  else
    EXPECT_EQ(deleted.error().text(), "native dimension deletion requires Revit 2023 or 2026");
}

INSTANTIATE_TEST_SUITE_P(Projects, DimensionDeletionCorpus, ::testing::ValuesIn(projects()),
                         [](const auto& info) {
                           std::string name =
                               std::to_string(info.index) + "_" + info.param.stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST(DimensionWriterContextCorpus, ReadsThePlansGridsAndUnitsOfAProject) {
  auto file =
      RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file("2023_Revit_2023.rvt")));
  ASSERT_TRUE(file);
  auto context = read_dimension_context(*file);
  ASSERT_TRUE(context) << context.error().display();
  EXPECT_EQ(context->grid_ids, (std::set<std::int64_t>{224340, 224438}));
  EXPECT_EQ(context->units_ids.size(), 1u);
  EXPECT_FALSE(context->plan_levels.empty());
  EXPECT_FALSE(context->styles.empty());
  for (const auto& [view, level] : context->plan_levels)
    EXPECT_TRUE(context->view_names.contains(view));
}

}  // namespace
}  // namespace quelmar
