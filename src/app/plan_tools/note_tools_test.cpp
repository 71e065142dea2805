// Text notes and leader texts placed on the small model's plan.

#include "src/app/plan_tools/note_tools.hpp"

#include <gtest/gtest.h>

#include "src/app/plan_tools/plan_tool_test_support.hpp"
#include "src/model/edits/model_history.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;

// Two clicks with no reset between them show that the tool survives its own note. The single undo
// then has to leave exactly one of the two.
TEST(NoteTools, ANoteGoesAtTheClickTrimmedEachOneUndoStepAndTheToolStays) {
  test::Plan plan;
  plan.tool = Tool::initial(ToolKind::TextNote);
  plan.options.note_text = "  Узел 1\t";
  plan.click_ft({2, 4});
  plan.click_ft({6, 4});
  ASSERT_EQ(plan.model.text_notes.size(), 2u);
  EXPECT_EQ(plan.model.text_notes[0].text, "Узел 1");
  EXPECT_EQ(plan.model.text_notes[0].level, 0u);
  // 6 ft is 1828.8 mm; the tolerance is there because the position is compared after the click's
  // conversions.
  EXPECT_NEAR(plan.model.text_notes[1].at[0], 6 * 304.8, 1e-3);
  EXPECT_EQ(plan.status, "Текст «Узел 1» добавлен на план.");
  EXPECT_EQ(plan.tool, Tool::initial(ToolKind::TextNote));
  plan.model.undo();
  EXPECT_EQ(plan.model.text_notes.size(), 1u);
  // A text of white space only adds nothing and says nothing.
  plan.options.note_text = " \u00a0 ";
  // Cleared so that the message of the earlier note cannot be mistaken for one from this click.
  plan.status.clear();
  const std::string before = test::edit_digest(plan.model);
  plan.click_ft({3, 4});
  EXPECT_EQ(test::edit_digest(plan.model), before);
  EXPECT_TRUE(plan.status.empty());
}

// Follows one leader through the change of tool kind: the first click adds nothing to the model,
// the second creates the leader text.
TEST(NoteTools, WithTheLeaderOnTheNoteTakesAnArrowPointThenItsTextsPlace) {
  test::Plan plan;
  plan.tool = Tool::initial(ToolKind::TextNote);
  plan.options.note_leader = true;
  plan.options.note_text = "Выход";
  plan.click_ft({2, 4});
  EXPECT_EQ(plan.tool.kind, ToolKind::LeaderText);
  EXPECT_EQ(plan.status, "Укажите положение текстовой полки выноски.");
  EXPECT_TRUE(plan.model.text_notes.empty());
  plan.click_ft({4, 6});
  ASSERT_EQ(plan.model.gost.leader_texts.size(), 1u);
  const LeaderText& leader = plan.model.gost.leader_texts[0];
  // Each end is checked on the axis where the clicks differ from each other: x is 609.6 mm from
  // the first click, y is 1828.8 mm from the second.
  EXPECT_NEAR(leader.anchor[0], 2 * 304.8, 1e-3);
  EXPECT_NEAR(leader.head[1], 6 * 304.8, 1e-3);
  EXPECT_EQ(leader.text, "Выход");
  EXPECT_EQ(plan.status, "Выноска с текстом «Выход» добавлена.");
  // The tool does not go back to TextNote, so the clicks below start in leader_click and get its
  // prompt, not the one seen above.
  EXPECT_EQ(plan.tool, Tool::initial(ToolKind::LeaderText));
  plan.model.undo();
  EXPECT_TRUE(plan.model.gost.leader_texts.empty());
  // Without text the second click adds nothing and starts over.
  plan.options.note_text = "";
  plan.click_ft({2, 4});
  EXPECT_EQ(plan.status, "Укажите точку размещения текста выноски.");
  plan.click_ft({4, 6});
  EXPECT_TRUE(plan.model.gost.leader_texts.empty());
  EXPECT_EQ(plan.tool, Tool::initial(ToolKind::LeaderText));
}

}  // namespace
}  // namespace dorvek
