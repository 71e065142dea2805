// The tags of every corpus project, read as a sheet reads them for its
// placed plans and decided for each view that owns some: every tag is
// lettered or named in a warning, never dropped without a word unless the
// view hides it, and what is lettered is the text of the tagged element;
// each symbol's outline reads.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/schema/file_records.hpp"
#include "src/export/sheet_publish/plan_tag_source.hpp"
#include "src/model/load_job.hpp"

namespace dorvek::native_sheet {
namespace {

namespace fs = std::filesystem;

// The projects whose plans carry tags.
constexpr const char* kFiles[] = {"2019_LittleHouse.rvt", "2021_Room.rvt", "2022_RoomsAndExits.rvt",
                                  "2023_Revit_2023.rvt"};

class PlanTagSourceCorpus : public ::testing::TestWithParam<const char*> {};

TEST_P(PlanTagSourceCorpus, LettersOrNamesEveryTag) {
  const fs::path path = quelmar::corpus::corpus_file(GetParam());
  if (!fs::exists(path)) GTEST_SKIP() << "no corpus";
  LoadProgress progress;
  auto loaded = load_model_file(progress, path, GetParam());
  ASSERT_TRUE(loaded) << loaded.error();
  const Model& model = loaded->model;
  auto file = quelmar::RvtFile::open(model.source);
  ASSERT_TRUE(file);
  auto classes = quelmar::class_table(*file);
  ASSERT_TRUE(classes);
  auto ids = quelmar::element_id_set(*file);
  ASSERT_TRUE(ids);
  const std::set<std::int64_t> views((*ids)->members.begin(), (*ids)->members.end());
  const auto source = load_plan_tags(*file, **classes, views);
  ASSERT_TRUE(source);
  ASSERT_FALSE(source->inventory.unavailable);
  // Every symbol's outline reads, drawn or, without line work, empty.
  for (const auto& [id, symbol] : source->inventory.symbols)
    EXPECT_TRUE(source->inventory.outlines.contains(id)) << id;
  std::size_t tags = 0, lettered = 0, named = 0, outlined = 0;
  for (const auto& [view, records] : source->inventory.tags_by_view) {
    const TagDrawing drawing = collect_view_tags(source->inventory, view, {}, model, std::nullopt);
    std::set<std::int64_t> seen;
    for (const PlacedTagLabel& label : drawing.labels) EXPECT_FALSE(label.text.empty());
    for (const auto& tag : records) {
      ++tags;
      const std::string id = " #" + std::to_string(tag.tag_id) + " ";
      const bool warned = std::ranges::any_of(
          drawing.warnings, [&](const std::string& w) { return w.find(id) != std::string::npos; });
      named += warned;
      // A tag drawn whole is lettered at its head without a word.
      const bool drawn = tag.head && std::ranges::any_of(drawing.labels, [&](const auto& label) {
                           return std::abs(label.position[0] - (*tag.head)[0] * 304.8) < 1e-6 &&
                                  std::abs(label.position[1] - (*tag.head)[1] * 304.8) < 1e-6;
                         });
      if (drawn) continue;
      // A tag of an element the editor does not have is the only one left
      // out silently.
      if (!warned && tag.tagged_id && !model.elements.contains(*tag.tagged_id) &&
          model.catalog.geometry && model.catalog.geometry->names.contains(*tag.tagged_id))
        continue;
      if (!warned) ADD_FAILURE() << "tag " << tag.tag_id << " neither lettered nor named";
    }
    lettered += drawing.labels.size();
    outlined += drawing.outlines.size();
    for (const std::string& w : drawing.warnings)
      EXPECT_EQ(w.find("outline"), std::string::npos) << w;
  }
  EXPECT_GT(tags, 0u);
  std::printf("[plan tags] %s: %zu tags, %zu labels lettered, %zu outlined, %zu tags named\n",
              GetParam(), tags, lettered, outlined, named);
}

INSTANTIATE_TEST_SUITE_P(Files, PlanTagSourceCorpus, ::testing::ValuesIn(kFiles),
                         [](const auto& info) {
                           std::string name;
                           for (const char* p = info.param; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace
}  // namespace dorvek::native_sheet
