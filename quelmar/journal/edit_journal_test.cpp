// The edit journal without a project: labels as the journal writes them,
// kinds whose writers are missing, session ids that no copy makes, and the
// empty journal.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/journal/edit_command.hpp"
#include "quelmar/journal/journal_replay.hpp"

namespace quelmar {
namespace {

using namespace edit_op;

// Takes the list by value so that the commands can be moved out of it, and appends them in the
// order given, which session ids and batches depend on.
EditJournal journal_of(std::vector<EditCommand> commands) {
  EditJournal j{"doc", {}};
  for (auto& c : commands) push_edit_command(j, std::move(c));
  return j;
}

TEST(EditJournal, KindsKeepTheirFixedOrderAndNames) {
  // The indexes 0, 3, 9 and 15 pin both ends and two points between, so a kind inserted anywhere
  // before CopyWall shifts at least the last one.
  EXPECT_EQ(EditCommand{SetPinned{}}.kind(), 0u);
  EXPECT_EQ(EditCommand{SetParam{}}.kind(), 3u);
  EXPECT_EQ(EditCommand{Copy{}}.kind(), 9u);
  EXPECT_EQ(EditCommand{CopyWall{}}.kind(), 15u);
  EXPECT_STREQ(EditCommand{SetWallTopConstraint{}}.op_name(), "set_wall_top_constraint");
  EXPECT_STREQ(EditCommand{Delete{}}.op_name(), "delete");
  // The id is replaced inside the alternative already held, and a negative session id is stored as
  // it is.
  EditCommand c{Rename{5, "x"}};
  c.set_element(-2);
  EXPECT_EQ(c.element(), -2);
}

TEST(EditJournal, LabelsAsTheJournalWritesThem) {
  // acos(-1) is pi, so the conversion to degrees in the rotate label has to give 90.0000.
  const double half_pi = std::acos(-1.0) / 2;
  struct Case {
    EditCommand command;
    // Matters only to the two copy kinds, which pass 900 and 901; the other rows pass 0 because
    // their labels ignore it.
    std::int64_t new_id;
    std::string label;
  };
  const std::vector<Case> cases = {
      {{Rotate{42, half_pi}}, 0, "rotate element 42 by 90.0000 deg"},
      {{Move{42, 1, 0, 0.5}}, 0, "move element 42 by (1.0000, 0.0000, 0.5000) ft"},
      {{Place{42, 0.1, 1, 2, 3}}, 0, "place element 42"},
      {{Copy{7, 1, 0, 0}}, 900, "copy element 7 as 900"},
      {{SetPinned{9, true}}, 0, "set pin 9 to true"},
      {{Rename{311, "Level 2"}}, 0, "rename element 311 to Level 2"},
      {{ChangeType{7, 500}}, 0, "change element 7 to type 500"},
      {{Delete{12}}, 0, "delete element 12"},
      {{SetParam{12, -1001203, std::string("A-1")}},
       0,
       "element 12 parameter -1001203 = Text(\"A-1\")"},
      {{ModifyWall{100, {0, 0, 0}, {10.5, 0, 0}, {}}},
       0,
       "modify wall 100 curve [(0.000,0.000) -> (10.500,0.000)]"},
      {{CopyWall{100, {0, 0, 0}, {10.5, 0, 0}, {}}},
       901,
       "copy wall 100 as 901 curve [(0.000,0.000) -> (10.500,0.000)]"},
      {{SetWallBaseOffset{100, {0, 0, 3}, {1, 0, 3}}}, 0, "set wall 100 base elevation to 3 ft"},
      {{SetWallBaseConstraint{100, 311, {}, {}}}, 0, "set wall 100 base level to 311"},
      {{SetWallTopConstraint{100, {}, {}, 312, 0.5}},
       0,
       "set wall 100 top level to 312 at offset 0.5 ft"},
      {{SetWallTopConstraint{100, {}, {}, {}, 0}}, 0, "detach wall 100 top level"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.command.label(c.new_id), c.label);
}

TEST(EditJournal, SheetCommandsBecomeTheSheetRecordEdits) {
  // Three bytes that cannot be opened as a project. The sheet commands still translate, which
  // shows that their edits are built from the command alone.
  const std::vector<std::uint8_t> no_project{1, 2, 3};
  auto edits = EditCommand::record_edits(
      journal_of({{SetSheetProperties{5, "A1", "Plan", "me"}}, {MoveSheetViewport{6, 5, {1, 2}}}}),
      no_project);
  ASSERT_TRUE(edits) << edits.error().display();
  ASSERT_EQ(edits->size(), 1u + 3u);
  EXPECT_EQ((*edits)[0].label, "sheet properties 5");
  // The graphics look first, the viewport record, then its header, which
  // checks what the viewport edit found.
  const std::uint8_t kinds[] = {4, 1, 0};
  // Index 0 holds the sheet properties edit, so the three viewport edits start at index 1.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((*edits)[i + 1].label, "move sheet viewport 6");
    EXPECT_EQ((*edits)[i + 1].record_kind, kinds[i]);
  }
  // Committed, a sheet journal is checked against the project's sheets,
  // which bytes that are no project do not have.
  auto written =
      apply_edit_journal(journal_of({{SetSheetProperties{5, "A1", "Plan", "me"}}}), no_project);
  ASSERT_FALSE(written);
  // NotSupported would mean that the kind cannot be written at all; the failure has to come from
  // the bytes instead.
  EXPECT_NE(written.error().reason(), RvtErrorReason::NotSupported) << written.error().display();
}

TEST(EditJournal, WallLevelConstraintsReadTheProjectLevels) {
  // Their writers are there: the translation reads the project's levels,
  // which bytes that are no project do not have.
  const std::vector<std::uint8_t> no_project{1, 2, 3};
  const std::vector<EditCommand> constraints = {
      {SetWallBaseConstraint{100, 311, {0, 0, 0}, {10, 0, 0}}},
      {SetWallBaseOffset{100, {0, 0, 1}, {10, 0, 1}}},
      {SetWallTopConstraint{100, {0, 0, 0}, {10, 0, 0}, 312, 0.5}},
      {SetWallTopConstraint{100, {0, 0, 0}, {10, 0, 0}, {}, 0}},
      // A moved line may leave its base level: modify and copy keep the
      // wall's level constraints too.
      {ModifyWall{100, {0, 0, 0}, {10, 0, 0}, 12.0}},
      {CopyWall{100, {0, 0, 0}, {10, 0, 0}, {}}},
  };
  // Each command gets a journal of its own, so an error can be laid to that kind alone.
  for (const EditCommand& c : constraints) {
    auto edits = EditCommand::record_edits(journal_of({c}), no_project);
    ASSERT_FALSE(edits) << c.op_name();
    EXPECT_NE(edits.error().reason(), RvtErrorReason::NotSupported) << edits.error().display();
  }
}

TEST(EditJournal, TranslationKeepsEachCommandsEditsTogether) {
  const std::vector<std::uint8_t> no_project;
  auto edits = EditCommand::record_edits(
      journal_of({{SetPinned{9, true}}, {Move{7, 1, 0, 0}}, {Delete{8}}, {Rename{3, "x"}}}),
      no_project);
  ASSERT_TRUE(edits) << edits.error().display();
  // One edit for the pin, three for the move, three for the delete and one for the rename: eight
  // in all, at indexes 0, 1 to 3, 4 to 6 and 7. The checks below rely on these positions.
  ASSERT_EQ(edits->size(), 1u + 3u + 3u + 1u);
  EXPECT_EQ((*edits)[0].label, "set pin 9 to true");
  for (std::size_t i = 1; i < 4; ++i)
    EXPECT_EQ((*edits)[i].label, "move element 7 by (1.0000, 0.0000, 0.0000) ft");
  for (std::size_t i = 4; i < 7; ++i) EXPECT_TRUE((*edits)[i].deletes_record);
  EXPECT_EQ((*edits)[7].label, "rename element 3 to x");
  // A copy needs the file's next free id: bytes that are no project fail.
  EXPECT_FALSE(EditCommand::record_edits(journal_of({{Copy{7, 1, 0, 0}}}), no_project));
}

TEST(EditJournal, SessionIdsWithoutTheirCopyAreRefused) {
  // No copy comes before the move, so -5 stands for nothing. This fails the whole call instead of
  // adding an entry to the rejected list.
  auto replay =
      resolve_session_elements(journal_of({{Move{-5, 1, 0, 0}}}), std::vector<std::uint8_t>{});
  ASSERT_FALSE(replay);
  EXPECT_EQ(replay.error().text(), "unknown session element -5");
  // The editor's save sends session ids through the batch replay too.
  auto save = write_edit_commands(journal_of({{Rename{-1, "x"}}}), std::vector<std::uint8_t>{});
  ASSERT_FALSE(save);
  EXPECT_EQ(save.error().text(), "unknown session element -1");
  // The lowest int64 has no positive counterpart, so negating it to get a list index would
  // overflow. The message must still show the id in full.
  auto lowest = resolve_session_elements(
      journal_of({{Delete{std::numeric_limits<std::int64_t>::min()}}}), {});
  ASSERT_FALSE(lowest);
  EXPECT_EQ(lowest.error().text(), "unknown session element -9223372036854775808");
}

// Batch sizes of a journal, session ids of earlier batches resolved to
// 1000, 1001, ...
std::vector<std::size_t> batch_sizes(const EditJournal& journal) {
  std::vector<std::size_t> sizes;
  std::vector<std::int64_t> resolved;
  // The step is the batch's own size, so each round starts at the first command not yet taken. The
  // loop ends only if each successful batch holds at least one command.
  for (std::size_t s = 0; s < journal.commands.size();) {
    auto batch = next_journal_batch(journal, s, resolved);
    // An empty list equals none of the expected ones, so a batch that fails shows up as a
    // mismatch.
    if (!batch) return {};
    sizes.push_back(batch->journal.commands.size());
    s += batch->journal.commands.size();
    // Each copy adds one id, so session id -k is found at resolved[k - 1]: after a batch of two
    // copies, -1 is 1000 and -2 is 1001. The next id comes from the list's size, so numbering runs
    // on across batches.
    for (std::int64_t k = 0; k < batch->created; ++k)
      resolved.push_back(1000 + static_cast<std::int64_t>(resolved.size()));
  }
  return sizes;
}

TEST(EditJournal, BatchesEndWhereACopyMustSeeAnEarlierCommand) {
  struct Case {
    const char* what;
    std::vector<EditCommand> commands;
    std::vector<std::size_t> batches;
  };
  // The cases split for two reasons. A command may name a copy made in the same batch, as
  // Rotate{-2} after two copies gives sizes 2 and 1; or a copy's source may have been changed
  // earlier in the batch, as Move{7} before Copy{7}. A change that follows the copy, or one to
  // another element, splits nothing.
  const std::vector<Case> cases = {
      {"a copy and a move of the copy", {{Copy{7, 1, 0, 0}}, {Move{-1, 0, 2, 0}}}, {1, 1}},
      {"two copies, then a turn of the second",
       {{Copy{7, 1, 0, 0}}, {Copy{8, 1, 0, 0}}, {Rotate{-2, 1}}},
       {2, 1}},
      // The copy is made of the source as the session left it.
      {"a copy of an element moved and commented before it",
       {{SetParam{7, -1010106, std::string("x")}}, {Move{7, 1, 0, 0}}, {Copy{7, 3, 3, 0}}},
       {2, 1}},
      {"a copy of an element changed after it", {{Copy{7, 3, 3, 0}}, {Move{7, 1, 0, 0}}}, {2}},
      {"a copy of another element", {{Move{8, 1, 0, 0}}, {Copy{7, 3, 3, 0}}}, {2}},
      {"a wall copy after the wall's constraint",
       {{SetWallTopConstraint{100, {}, {}, 312, 0}}, {CopyWall{100, {}, {1, 0, 0}, {}}}},
       {1, 1}},
      {"a wall copy before the wall's constraint",
       {{CopyWall{100, {}, {1, 0, 0}, {}}}, {SetWallTopConstraint{100, {}, {}, 312, 0}}},
       {2}},
      {"a wall copy after the wall's new line",
       {{ModifyWall{100, {}, {5, 0, 0}, {}}}, {CopyWall{100, {}, {1, 0, 0}, {}}}},
       {1, 1}},
      {"a copy of a copy's copy",
       {{Copy{7, 1, 0, 0}}, {Copy{-1, 1, 0, 0}}, {Copy{-2, 1, 0, 0}}},
       {1, 1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(batch_sizes(journal_of(c.commands)), c.batches) << c.what;
  // The batch that follows one with copies names them by their file ids.
  const EditJournal j = journal_of({{Copy{7, 1, 0, 0}}, {Move{-1, 0, 2, 0}}});
  // The id is supplied by hand and the batch starts at command 1, so the second batch is tested
  // without replaying the first; -1 takes the first entry.
  const std::vector<std::int64_t> resolved{4321};
  auto second = next_journal_batch(j, 1, resolved);
  ASSERT_TRUE(second);
  ASSERT_EQ(second->journal.commands.size(), 1u);
  EXPECT_EQ(second->journal.commands[0].element(), 4321);
  // Counts the copies this batch makes, not the one resolved before it.
  EXPECT_EQ(second->created, 0);
}

TEST(EditJournal, EmptyJournalReturnsTheBytesUnchanged) {
  // These bytes are no project either, so success here shows that an empty journal does not need a
  // readable one.
  const std::vector<std::uint8_t> bytes{9, 8, 7};
  auto replay = resolve_session_elements(journal_of({}), bytes);
  ASSERT_TRUE(replay);
  EXPECT_EQ(replay->report.bytes, bytes);
  EXPECT_TRUE(replay->report.applied.empty());
  EXPECT_TRUE(replay->report.rejected.empty());
  EXPECT_TRUE(replay->session_ids.empty());
  EXPECT_EQ(replay->report.frames_rewritten, 0u);
}

}  // namespace
}  // namespace quelmar
