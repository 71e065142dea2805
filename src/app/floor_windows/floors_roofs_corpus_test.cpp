// The list of floors and roofs over every project of the corpus: each row is
// a floor or roof with an outline of positive area or the reader's reason
// for none, and a Revit 2023 project's floors carry their offsets.

#include <filesystem>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/floor_windows/floors_roofs_window.hpp"
#include "src/model/load_job.hpp"

namespace dorvek {
namespace {

TEST(FloorsRoofsCorpus, EveryRowHasAnOutlineOrSaysWhyNot) {
  std::size_t outlines = 0;
  for (const std::string& name : quelmar::corpus::corpus_files()) {
    if (!name.ends_with(".rvt")) continue;
    LoadProgress progress;
    LoadResult loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
    if (!loaded) continue;
    const Model& model = loaded->model;
    for (const FloorRoofRow& row : floor_roof_rows(model)) {
      SCOPED_TRACE(name + ": " + std::to_string(row.id));
      EXPECT_TRUE(row.element_class == "Floor" || row.element_class == "Roof" ||
                  row.element_class == "ProfileRoof");
      if (row.outline) {
        EXPECT_GT(row.outline->area_ft2, 0);
        EXPECT_TRUE(row.outline_refusal.empty());
        ++outlines;
      } else {
        EXPECT_FALSE(row.outline_refusal.empty());
      }
      if (row.floor && model.rvt_version == 2023u && model.document_kind == "rvt") {
        EXPECT_TRUE(row.offset_mm.has_value());
      }
    }
  }
  EXPECT_GT(outlines, 0u) << "no outline was read in the whole corpus";
}

}  // namespace
}  // namespace dorvek
