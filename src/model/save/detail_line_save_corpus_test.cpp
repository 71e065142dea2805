// Detail lines saved with a real project as a user saves them: two lines
// drawn on the level of the project's own plan lines are written into the
// file, which reopens with them within 1e-6 ft, and in which olefile finds
// only the record streams changed.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "src/i18n/language.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek {
namespace {

TEST(DetailLineSaveCorpus, DrawnLinesAreWrittenAndReopen) {
  set_current_language(Language::Russian);
  for (const char* name : {"2023_02-03_OfficeLayout.rvt", "2026_02-03_OfficeLayout.rvt"}) {
    const auto original = quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
    auto opened = Model::from_rvt_bytes(original, name);
    ASSERT_TRUE(opened) << opened.error();
    Model& m = opened->first;
    ASSERT_EQ(m.native_detail_line_count, 6u) << name;
    const std::uint64_t level = m.detail_lines.front().level;
    const std::vector<DetailLine> drawn{{level, {100, 200}, {3100, 200}},
                                        {level, {-500, 40}, {-1500, 1040}}};
    m.detail_lines.insert(m.detail_lines.end(), drawn.begin(), drawn.end());
    auto saved = save_native(m);
    ASSERT_TRUE(saved) << name << ": " << saved.error();
    ASSERT_TRUE(saved->unwritable.empty()) << name << ": " << saved->unwritable.front().label << " "
                                           << saved->unwritable.front().reason;
    const std::vector<std::uint8_t> written(saved->bytes.span().begin(), saved->bytes.span().end());
    auto reopened = Model::from_rvt_bytes(written, name);
    ASSERT_TRUE(reopened) << reopened.error();
    ASSERT_EQ(reopened->first.detail_lines.size(), 8u) << name;
    const double mm = 1e-6 * 304.8;
    for (const DetailLine& line : drawn) {
      const auto found = std::find_if(reopened->first.detail_lines.begin(),
                                      reopened->first.detail_lines.end(), [&](const DetailLine& r) {
                                        return r.level == line.level &&
                                               std::abs(r.a[0] - line.a[0]) <= mm &&
                                               std::abs(r.a[1] - line.a[1]) <= mm &&
                                               std::abs(r.b[0] - line.b[0]) <= mm &&
                                               std::abs(r.b[1] - line.b[1]) <= mm;
                                      });
      EXPECT_NE(found, reopened->first.detail_lines.end()) << name;
    }
    std::string failure;
    const auto changed = quelmar::testing::changed_streams(
        original, written, std::string("detail-lines-save-") + name, failure);
    ASSERT_TRUE(failure.empty()) << failure;
    EXPECT_FALSE(changed.empty());
    for (const std::string& stream : changed)
      EXPECT_TRUE(stream.starts_with("Partitions/") || stream.starts_with("Global/"))
          << name << ": " << stream;
  }
}

// No Revit 2023 project holds a plain note on a floor plan to copy: the
// note is named with the writer's reason and nothing is lost silently.
TEST(DetailLineSaveCorpus, ANoteWithoutAPrototypeIsLeftUnwrittenWithTheReason) {
  set_current_language(Language::Russian);
  const char* name = "2023_02-03_OfficeLayout.rvt";
  const auto original = quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
  auto opened = Model::from_rvt_bytes(original, name);
  ASSERT_TRUE(opened) << opened.error();
  Model& m = opened->first;
  m.text_notes.push_back({0, {100, 200}, "Кабинет"});
  auto saved = save_native(m);
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_EQ(saved->unwritable.size(), 1u);
  EXPECT_EQ(saved->unwritable.front().label, "Текстовое примечание");
  EXPECT_EQ(saved->unwritable.front().reason, "no compatible first TextNote for Revit 2023");
}

}  // namespace
}  // namespace dorvek
