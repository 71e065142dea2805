#include "src/model/journal_save/saved_journal.hpp"

#include <gtest/gtest.h>

#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"

namespace dorvek {
namespace {

// A command the regeneration skips is left out of what the save writes,
// and the copies after it are renumbered as the library counts them.
TEST(SavedJournal, InertCommandsAreLeftOutAndLaterCopiesRenumbered) {
  Model m = test::small_model();
  m.journal = {edit::Copy{999, 1, 0, 0},  // its source never existed: inert, copy id -1
               edit::Copy{10, 0, 3, 0},   // copy id -2
               edit::Move{-2, 1, 0, 0}, edit::SetParam{-1, -1010106, std::string("lost")},
               edit::Rename{10, "kept"}};
  m.regenerate_wall_geometry();
  ASSERT_EQ(m.inert_journal, (std::set<std::size_t>{0}));
  const quelmar::EditJournal saved = saved_edit_journal(m);
  ASSERT_EQ(saved.commands.size(), 3u);
  EXPECT_EQ(saved.commands[0].kind(), quelmar::EditCommand::kCopy);
  EXPECT_EQ(saved.commands[0].element(), 10);
  EXPECT_EQ(saved.commands[1].kind(), quelmar::EditCommand::kMove);
  EXPECT_EQ(saved.commands[1].element(), -1);  // the library's first copy
  EXPECT_EQ(saved.commands[2].kind(), quelmar::EditCommand::kRename);
}

// Which commands are inert is worked out again, not stored: a model restored
// from its stored fields (the journal kept whole; the inert positions, the
// history and the run-time records gone, `elements` as the document has
// them) finds the same inert command once its state is derived, so its save
// writes what the edited model's would, copies numbered the same; and it
// keeps its unsaved changes and its drafted-opening layouts.
TEST(SavedJournal, ARestoredModelFindsTheSameInertCommandsOnceItsStateIsDerived) {
  Model m = test::small_model();
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry);
  const std::string layout =
      "wall-openings-v1:"
      R"({"axis":[[0.0,0.0,0.0],[10.0,0.0,0.0]],"thickness":0.5,"height":9.0,"openings":[)"
      R"({"from":1.0,"to":4.0,"bottom":0.0,"top":7.0,"is_door":true,"flip":false}]})";
  geometry->infos[20].set_direct_shape_app_data(layout);
  m.catalog.geometry = geometry;
  m.wall_bases[20] = *parse_wall_openings_record(layout);
  ASSERT_TRUE(m.apply_edit(edit::Copy{10, 0, 3, 0}));
  m.journal.insert(m.journal.begin(), edit::Copy{999, 1, 0, 0});
  m.journal.push_back(edit::Move{-2, 1, 0, 0});
  m.regenerate_wall_geometry();
  ASSERT_EQ(m.inert_journal, (std::set<std::size_t>{0}));
  ASSERT_TRUE(m.has_unsaved_changes());
  Model restored = m;
  restored.inert_journal.clear();
  restored.history->undo.clear();
  restored.history->redo.clear();
  restored.wall_bases.clear();
  restored.elements = *m.base;
  restored.derive_restored_state();
  EXPECT_EQ(restored.inert_journal, m.inert_journal);
  EXPECT_EQ(restored.elements, m.elements);
  EXPECT_EQ(restored.next_temp, m.next_temp);
  EXPECT_EQ(restored.wall_bases, m.wall_bases);
  EXPECT_EQ(restored.revision, m.revision);
  EXPECT_TRUE(restored.has_unsaved_changes());
  const auto shape = [](const quelmar::EditJournal& journal) {
    std::vector<std::pair<int, std::int64_t>> out;
    for (const quelmar::EditCommand& c : journal.commands)
      out.emplace_back(static_cast<int>(c.kind()), c.element());
    return out;
  };
  EXPECT_EQ(shape(saved_edit_journal(restored)), shape(saved_edit_journal(m)));
  // What goes wrong if a restore skipped the regeneration: the inert copy
  // would be written and the later move would name the wrong copy.
  Model unregenerated = m;
  unregenerated.inert_journal.clear();
  EXPECT_NE(shape(saved_edit_journal(unregenerated)), shape(saved_edit_journal(m)));
}

// The editor's copies pass over an id a working level holds; the saved
// journal names them as the library counts its copies, without the gap.
TEST(SavedJournal, CopiesPastALevelIdAreNamedAsTheLibraryCounts) {
  Model m = test::small_model();
  m.levels.push_back(Level{-2, "Working", 3});
  ASSERT_TRUE(m.apply_edit(edit::Copy{10, 0, 3, 0}));
  ASSERT_TRUE(m.apply_edit(edit::Copy{10, 0, 6, 0}));
  ASSERT_TRUE(m.elements.contains(-3));
  ASSERT_TRUE(m.apply_edit(edit::Move{-3, 1, 0, 0}));
  ASSERT_TRUE(m.apply_edit(edit::Move{-1, 1, 0, 0}));
  const quelmar::EditJournal saved = saved_edit_journal(m);
  ASSERT_EQ(saved.commands.size(), 4u);
  EXPECT_EQ(saved.commands[2].element(), -2);  // the library's second copy
  EXPECT_EQ(saved.commands[3].element(), -1);
}

// A copy the session took out again without a journal entry (an opening
// replaced the wall drawn as a copy by an authored one) is left out with
// every command on it, and the later copies are renumbered; one that a
// later copy was made from stays, for that copy needs it in the file.
TEST(SavedJournal, CopiesTakenOutAgainAreLeftOutUnlessCopiedFrom) {
  Model m = test::small_model();
  ASSERT_TRUE(m.apply_edit(edit::Copy{10, 0, 3, 0}));  // -1, taken out below
  ASSERT_TRUE(m.apply_edit(edit::Move{-1, 1, 0, 0}));  // on the one taken out
  ASSERT_TRUE(m.apply_edit(edit::Copy{10, 0, 6, 0}));  // -2
  ASSERT_TRUE(m.apply_edit(edit::Move{-2, 0, 1, 0}));
  m.suppressed.insert(-1);
  quelmar::EditJournal saved = saved_edit_journal(m);
  ASSERT_EQ(saved.commands.size(), 2u);
  EXPECT_EQ(saved.commands[0].kind(), quelmar::EditCommand::kCopy);
  EXPECT_EQ(saved.commands[1].kind(), quelmar::EditCommand::kMove);
  EXPECT_EQ(saved.commands[1].element(), -1);  // the library's first copy is the editor's -2

  Model copied = test::small_model();
  ASSERT_TRUE(copied.apply_edit(edit::Copy{10, 0, 3, 0}));  // -1
  ASSERT_TRUE(copied.apply_edit(edit::Copy{-1, 0, 3, 0}));  // -2, made from -1
  copied.suppressed.insert(-1);
  saved = saved_edit_journal(copied);
  ASSERT_EQ(saved.commands.size(), 2u);
  EXPECT_EQ(saved.commands[1].element(), -1);
}

TEST(SavedJournal, EveryKindKeepsItsFields) {
  const EditCommand commands[] = {
      edit::SetPinned{1, true},
      edit::SetSheetProperties{2, "A1", "Plan", "me"},
      edit::MoveSheetViewport{3, 4, {0.5, 0.25}},
      edit::SetParam{5, -7, 2.5},
      edit::Move{6, 1, 2, 3},
      edit::Rotate{7, 0.5},
      edit::Place{8, 0.1, 1, 2, 3},
      edit::ChangeType{9, 99},
      edit::Rename{10, "n"},
      edit::Copy{11, 1, 1, 0},
      edit::Delete{12},
      edit::ModifyWall{13, {0, 0, 0}, {1, 0, 0}, 3.0},
      edit::SetWallBaseOffset{14, {0, 0, 1}, {1, 0, 1}},
      edit::SetWallBaseConstraint{15, 16, {0, 0, 0}, {1, 0, 0}},
      edit::SetWallTopConstraint{17, {0, 0, 0}, {1, 0, 0}, 0.5, 18},
      edit::CopyWall{19, {0, 0, 0}, {1, 0, 0}, std::nullopt},
  };
  for (const EditCommand& command : commands) {
    const quelmar::EditCommand saved = library_command(command);
    EXPECT_EQ(saved.kind(), command.index());
    EXPECT_EQ(saved.element(), command_element(command));
  }
  const auto top = library_command(edit::SetWallTopConstraint{17, {0, 0, 0}, {1, 0, 0}, 0.5, 18});
  const auto& c = std::get<quelmar::edit_op::SetWallTopConstraint>(top.op);
  EXPECT_EQ(c.offset, 0.5);
  EXPECT_EQ(c.top_level, 18);
  const auto param = library_command(edit::SetParam{5, -7, std::string("x")});
  EXPECT_EQ(std::get<std::string>(std::get<quelmar::edit_op::SetParam>(param.op).value), "x");
}

}  // namespace
}  // namespace dorvek
