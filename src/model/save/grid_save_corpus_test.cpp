// Grids saved with a real project as a user saves them: two grids drawn
// parallel to the project's first grid are written into the file, which
// reopens with them and in which olefile finds only the record streams
// changed; a shift of a grid the project's intersection tracker names is
// left unwritten with the writer's reason.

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

// Reads the project into memory and moves the model out of the result. The check is an EXPECT
// because a fatal ASSERT cannot be used in a function that returns a value.
Model open_project(const char* name) {
  const auto bytes = quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
  auto opened = Model::from_rvt_bytes(bytes, name);
  EXPECT_TRUE(opened) << opened.error();
  return std::move(opened->first);
}

TEST(GridSaveCorpus, DrawnGridsAreWrittenAndReopen) {
  set_current_language(Language::Russian);
  for (const char* name : {"2023_Revit_2023.rvt", "2019_LittleHouse.rvt"}) {
    Model m = open_project(name);
    ASSERT_GT(m.native_grid_count, 0u) << name;
    // A copy, not a reference: the additions below may reallocate the vector and would leave a
    // reference dangling.
    const GridLine first = m.grids.front();
    const double dx = first.b[0] - first.a[0], dy = first.b[1] - first.a[1];
    const double length = std::hypot(dx, dy);
    // (-dy, dx) / length is the unit vector at right angles to the grid. Both ends move along it
    // by the same distance, so the new grid stays parallel and equally long. For a grid from (0,
    // 0) to (0, 10000), the step of 3000 moves both ends by (-3000, 0).
    for (double at : {3000.0, 4200.0}) {
      GridLine g = first;
      // The suffix gives each drawn grid a label of its own, such as "1-3000" for a first grid
      // labelled "1"; the search after reopening depends on it.
      g.label = first.label + "-" + std::to_string(static_cast<int>(at));
      g.a = {first.a[0] - dy / length * at, first.a[1] + dx / length * at};
      g.b = {first.b[0] - dy / length * at, first.b[1] + dx / length * at};
      m.grids.push_back(g);
    }
    const std::vector<GridLine> drawn(m.grids.end() - 2, m.grids.end());
    auto saved = save_native(m);
    ASSERT_TRUE(saved) << name << ": " << saved.error();
    ASSERT_TRUE(saved->unwritable.empty()) << name << ": " << saved->unwritable.front().label << " "
                                           << saved->unwritable.front().reason;
    const std::vector<std::uint8_t> written(saved->bytes.span().begin(), saved->bytes.span().end());
    auto reopened = Model::from_rvt_bytes(written, name);
    ASSERT_TRUE(reopened) << reopened.error();
    for (const GridLine& g : drawn) {
      // Looked up by label and level, so the test does not depend on where the reopened list puts
      // the new grids.
      const auto found =
          std::find_if(reopened->first.grids.begin(), reopened->first.grids.end(),
                       [&](const GridLine& r) { return r.label == g.label && r.level == g.level; });
      ASSERT_NE(found, reopened->first.grids.end()) << name << " " << g.label;
      for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(found->a[i], g.a[i], 1e-6);
        EXPECT_NEAR(found->b[i], g.b[i], 1e-6);
      }
    }
    if (std::string(name).starts_with("2023")) {
      // The drawn grid, now the file's own, moves 600 mm sideways when saved.
      Model& again = reopened->first;
      const auto read =
          std::find_if(again.wall_grid.grids.begin(), again.wall_grid.grids.end(),
                       [&](const auto& g) { return g.second.name == drawn[0].label; });
      ASSERT_NE(read, again.wall_grid.grids.end());
      // Copied before the shift is set, as the starting position for the expected ends.
      const GridRecord before = read->second;
      // The shift is stored apart from the grid's record, under the grid's key and in millimetres;
      // the save turns it into new coordinates.
      again.wall_grid.shifts_mm[read->first] = 600;
      auto moved = save_native(again);
      ASSERT_TRUE(moved) << moved.error();
      ASSERT_TRUE(moved->unwritable.empty()) << moved->unwritable.front().reason;
      const std::vector<std::uint8_t> bytes(moved->bytes.span().begin(), moved->bytes.span().end());
      auto third = Model::from_rvt_bytes(bytes, name);
      ASSERT_TRUE(third) << third.error();
      // Found by key this time, not by name, which also shows that the moved grid kept its
      // identity through the save.
      const auto after =
          std::find_if(third->first.wall_grid.grids.begin(), third->first.wall_grid.grids.end(),
                       [&](const auto& g) { return g.first == read->first; });
      ASSERT_NE(after, third->first.wall_grid.grids.end());
      // The offset is in feet, as the record's ends are; 600 mm is about 1.9685 ft. Both ends must
      // move by the same offset and the lower height must stay, so the grid is neither turned nor
      // stretched.
      const auto offset = grid_shift_offset_ft(before.a, before.b, 600);
      ASSERT_TRUE(offset);
      EXPECT_NEAR(after->second.a[0], before.a[0] + offset->first, 1e-9);
      EXPECT_NEAR(after->second.a[1], before.a[1] + offset->second, 1e-9);
      EXPECT_NEAR(after->second.b[0], before.b[0] + offset->first, 1e-9);
      EXPECT_NEAR(after->second.b[1], before.b[1] + offset->second, 1e-9);
      EXPECT_EQ(after->second.z_min, before.z_min);
    }
    std::string failure;
    const auto original = quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
    // Compares the first save, the one with the two drawn grids, with the corpus file; the later
    // shift is not part of it.
    const auto changed =
        quelmar::testing::changed_streams(original, written, std::string("grids-") + name, failure);
    ASSERT_TRUE(failure.empty()) << failure;
    // Without this check the loop below would pass on an empty list, even if nothing had been
    // written.
    EXPECT_FALSE(changed.empty());
    for (const std::string& stream : changed)
      EXPECT_TRUE(stream.starts_with("Partitions/") || stream.starts_with("Global/"))
          << name << ": " << stream;
  }
}

TEST(GridSaveCorpus, AShiftOfAGridAnotherElementNamesIsLeftUnwritten) {
  set_current_language(Language::Russian);
  Model m = open_project("2023_Revit_2023.rvt");
  // The id belongs to this one corpus project. Checking that the grid exists first makes a
  // different project fail here, not in the comparison of the messages.
  const auto grid = std::find_if(m.wall_grid.grids.begin(), m.wall_grid.grids.end(),
                                 [](const auto& g) { return g.first == 224340; });
  ASSERT_NE(grid, m.wall_grid.grids.end());
  m.wall_grid.shifts_mm[224340] = 100;
  auto saved = save_native(m);
  // The save itself succeeds: a refused shift, when it is the only change, is reported in the
  // unwritable list and does not stop the file from being made.
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_EQ(saved->unwritable.size(), 1u);
  // The label's first word is in the interface language, so the comparison needs the language set
  // at the top of the test.
  EXPECT_EQ(saved->unwritable.front().label, "Ось " + grid->second.name);
  EXPECT_EQ(saved->unwritable.front().reason,
            "grid 224340 is referenced by or cannot be separated from element 1818");
}

// A journal edit the file refuses and a grid shift belong together with
// the walls locked to the grid: the save refuses before any grid moves.
TEST(GridSaveCorpus, GridShiftsWithUnwritableEditsFailBeforeAnyGridMoves) {
  set_current_language(Language::Russian);
  Model m = open_project("2023_Revit_2023.rvt");
  // Element 1 is not of a kind that can be renamed here, so the writer refuses this edit. The
  // shift is the same one that, on its own, leaves the save successful in the test above; together
  // with the refused edit it makes the whole save fail.
  m.journal.push_back(edit::Rename{1, "x"});
  m.wall_grid.shifts_mm[224340] = 100;
  auto saved = save_native(m);
  ASSERT_FALSE(saved.has_value());
  // The error lists only the refused rename with its reason and does not mention grid 224340.
  EXPECT_EQ(saved.error(),
            "Связанные изменения стены и оси не записаны: [(\"rename element 1 to x\", \"only "
            "types, levels and grids can be renamed here\")]");
}

}  // namespace
}  // namespace dorvek
