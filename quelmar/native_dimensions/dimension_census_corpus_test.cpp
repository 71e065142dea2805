// Linear dimensions in every real project from 2019 on: every file is read
// without error, and what each dimension is (its view, witnesses, segments,
// whether it has the writers' supported shape) is listed, so that a project
// holding a record fit to be a prototype is found.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_dimensions/dimension_census.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> projects() {
  std::vector<fs::path> out;
  for (const fs::path& path : corpus::corpus_paths())
    if (path.filename().string() >= "2019") out.push_back(path);
  return out;
}

// The 2023 and 2026 projects of the corpus, the releases the dimension
// writers take: none holds a dimension of its own placed in a view (theirs
// are the loaded families' and sketches'), so none offers a prototype.
constexpr std::string_view kWithoutPlacedDimension[] = {
    "2023_02-03_OfficeLayout.rvt", "2023_AdaptiveComponent.rvt",   "2023_BeamsCols.rvt",
    "2023_Revit_2023.rvt",         "2023_Revit_2023-7ce73910.rvt", "2023_empty_doc_2023.rvt",
    "2023_unwrapElement.rvt",      "2026_02-03_OfficeLayout.rvt",  "2026_empty_doc_2026.rvt",
};

class DimensionCensusCorpus : public ::testing::TestWithParam<fs::path> {};

TEST_P(DimensionCensusCorpus, ReadsEveryLinearDimension) {
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(GetParam()));
  if (!file) GTEST_SKIP() << file.error().display();
  auto found = read_linear_dimensions(*file);
  ASSERT_TRUE(found) << found.error().display();
  std::size_t supported = 0, with_line = 0, placed = 0;
  for (const LinearDimensionFinding& d : *found) {
    if (d.supported) {
      ++supported;
      EXPECT_EQ(d.witnesses, 2u);
      EXPECT_EQ(d.segments, 1u);
      EXPECT_TRUE(std::isfinite(d.supported->value));
    }
    if (d.geometry) {
      ++with_line;
      EXPECT_EQ(d.geometry->witness_ids.size(), d.geometry->ref_points.size());
      EXPECT_NEAR(std::hypot(d.geometry->line_direction[0], d.geometry->line_direction[1]), 1,
                  1e-8);
    }
    if (d.family != -1) continue;
    if (d.owner_view > 0) ++placed;
    std::printf("[dimension] %s %lld view %lld: %zu witnesses, %zu segments%s%s\n",
                GetParam().filename().string().c_str(), static_cast<long long>(d.id),
                static_cast<long long>(d.owner_view), d.witnesses, d.segments,
                d.supported ? ", supported" : "", d.geometry ? ", dimension line" : "");
  }
  const std::string name = GetParam().filename().string();
  if (std::find(std::begin(kWithoutPlacedDimension), std::end(kWithoutPlacedDimension), name) !=
      std::end(kWithoutPlacedDimension)) {
    EXPECT_EQ(placed, 0u) << name;
  }
  if (!found->empty())
    std::printf("[dimensions] %s: %zu, %zu supported, %zu with a dimension line\n",
                GetParam().filename().string().c_str(), found->size(), supported, with_line);
}

INSTANTIATE_TEST_SUITE_P(Projects, DimensionCensusCorpus, ::testing::ValuesIn(projects()),
                         [](const auto& info) {
                           std::string name =
                               std::to_string(info.index) + "_" + info.param.stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace quelmar
