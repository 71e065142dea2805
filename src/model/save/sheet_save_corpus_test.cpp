// Sheet edits saved as a user saves them: the texts of a project's sheet
// changed in the model and, where the sheet carries placed views, one view
// moved by its title. The saved file reopens with the new texts and the view
// and its title where the move put them, and olefile finds only partition
// streams changed.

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

Model open_project(const char* name) {
  const auto bytes = quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
  auto opened = Model::from_rvt_bytes(bytes, name);
  EXPECT_TRUE(opened) << opened.error();
  return std::move(opened->first);
}

TEST(SheetSaveCorpus, EditedSheetTextsAndAMovedViewReopen) {
  set_current_language(Language::Russian);
  for (const char* name : {"2025_Actions_Sample.rvt", "2023_02-03_OfficeLayout.rvt"}) {
    SCOPED_TRACE(name);
    Model m = open_project(name);
    ASSERT_EQ(m.native_sheets.size(), 1u);
    // Copied by value before any edit, so it stays the baseline for the new texts and for the
    // views that must not move.
    const NativeSheet sheet = m.native_sheets.begin()->second;
    ASSERT_TRUE(sheet.layout_resolved);
    auto set = m.apply_edit(edit::SetSheetProperties{sheet.id, sheet.number + "-1",
                                                     "Лист «" + sheet.name + "»", "Инженер"});
    ASSERT_TRUE(set) << set.error();
    std::optional<PlacedView> moved;
    // Takes the first view that has a title and whose move the model accepts; a refused move
    // passes on to the next view.
    for (const PlacedView& view : sheet.views) {
      if (!view.label_position) continue;
      // The two shifts differ in size and sign, so swapped axes or a lost sign would show after
      // reopening.
      const PlanPoint to{(*view.label_position)[0] + 0.25, (*view.label_position)[1] - 0.125};
      if (auto done = m.apply_edit(edit::MoveSheetViewport{view.view, sheet.id, to}); !done)
        continue;
      moved = view;
      // The copy now holds the title position expected from the reopened file.
      moved->label_position = to;
      break;
    }
    // A sheet with views must yield one accepted move, otherwise the test would pass without
    // having tried any; a sheet without views must yield none.
    EXPECT_EQ(moved.has_value(), !sheet.views.empty());

    auto saved = save_native(m);
    ASSERT_TRUE(saved) << saved.error();
    // A save can succeed and still list edits it left out, so success alone does not prove that
    // the texts and the move were written.
    ASSERT_TRUE(saved->unwritable.empty())
        << saved->unwritable.front().label << " " << saved->unwritable.front().reason;
    const std::vector<std::uint8_t> written(saved->bytes.span().begin(), saved->bytes.span().end());
    auto reopened = Model::from_rvt_bytes(written, name);
    ASSERT_TRUE(reopened) << reopened.error();
    const NativeSheet& again = reopened->first.native_sheets.at(sheet.id);
    EXPECT_EQ(again.number, sheet.number + "-1");
    EXPECT_EQ(again.name, "Лист «" + sheet.name + "»");
    EXPECT_EQ(again.drawn_by, "Инженер");
    EXPECT_TRUE(again.layout_resolved);
    ASSERT_EQ(again.views.size(), sheet.views.size());
    for (std::size_t i = 0; i < sheet.views.size(); ++i) {
      // Matching by viewport expects the new title place for the moved view alone. Views are
      // compared index by index, so their order has to survive the save as well.
      const PlacedView& expected =
          moved && moved->viewport == sheet.views[i].viewport ? *moved : sheet.views[i];
      ASSERT_EQ(again.views[i].label_position.has_value(), expected.label_position.has_value());
      if (!expected.label_position) continue;
      // The title's shift is worked out by subtraction and added to the view's position during the
      // save, so a tiny rounding difference is allowed.
      for (int k = 0; k < 2; ++k)
        EXPECT_NEAR((*again.views[i].label_position)[k], (*expected.label_position)[k], 1e-9);
    }

    const std::vector<std::uint8_t> original =
        quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
    std::string failure;
    for (const std::string& stream :
         quelmar::testing::changed_streams(original, written, "sheet-save", failure))
      EXPECT_TRUE(stream.starts_with("Partitions/")) << stream;
    // A failed comparison could return no streams and leave the loop above with nothing to check,
    // so the failure text is tested separately.
    EXPECT_TRUE(failure.empty()) << failure;
  }
}

}  // namespace
}  // namespace dorvek
