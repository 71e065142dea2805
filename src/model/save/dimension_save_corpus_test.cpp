// A native dimension the user removed, saved with a real Revit 2023
// project: the dimension writer is asked, and its reason is what the save
// lists when it refuses (no dimension of the corpus has the supported shape
// between two grids); a new dimension still has no writer.

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/language.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek {
namespace {

TEST(DimensionSaveCorpus, ARemovedDimensionIsListedWithTheWritersReason) {
  set_current_language(Language::Russian);
  const char* name = "2023_Revit_2023.rvt";
  const auto bytes = quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
  auto opened = Model::from_rvt_bytes(bytes, name);
  ASSERT_TRUE(opened) << opened.error();
  Model& m = opened->first;
  m.native_dims.push_back({.element = 224340, .deleted = true, .owner_view = {}});
  auto saved = save_native(m);
  ASSERT_TRUE(saved) << saved.error();
  const auto found = std::find_if(saved->unwritable.begin(), saved->unwritable.end(),
                                  [](const auto& u) { return u.label == "Размеры"; });
  ASSERT_NE(found, saved->unwritable.end());
  EXPECT_EQ(found->reason, "dimension 224340 is locked or unsupported");
}

}  // namespace
}  // namespace dorvek
