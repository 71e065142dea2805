/*
 * Runs panel actions against a real review store in a temporary folder and checks the draft's
 * messages, the stored issues and the calls made on the host. The store tests share a fixture
 * whose host callbacks record into its fields: a test fills the draft, passes one action to
 * handle_panel_action and reads the issue back after a reload. The card, caption, frame and
 * save-condition tests call plain functions and need no store. Expected texts are Russian, so the
 * tests that compare them select that language first.
 */
#include "src/app/comments/comments_panel_model.hpp"

#include <filesystem>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/i18n/language.hpp"
#include "src/review_issues/issue_lifecycle.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;
namespace pa = panel_action;

// One wall filling a one-metre cube at the origin. The id matters beyond the caption: a negative
// one, such as -4 below, counts as temporary and ties the anchor to its document session.
Anchor wall_anchor(std::int64_t id = 7) {
  ElementContext wall;
  wall.id = id;
  wall.name = "Стена";
  wall.min_m = PointM{0, 0, 0};
  wall.max_m = PointM{1, 1, 1};
  return Anchor(ElementsAnchor{{wall}});
}

ViewContext plan_view() {
  ViewContext view;
  view.kind = "plan";
  view.name = "Этаж 1";
  return view;
}

// A store of an untitled document in a private review folder, and a host
// that records what the panel asked of the window.
class CommentsPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_language(Language::Russian);
    // The process id keeps test processes running side by side out of each other's folder;
    // removing the folder first clears what an earlier run with the same id left behind.
    dir = fs::temp_directory_path() / ("dorvek_comments_panel_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    ::setenv("DORVEK_REVIEW_DIR", (dir / "reviews").c_str(), 1);
    // The review folder variable is set before this call, so the untitled document's store lands
    // under dir.
    auto opened = ReviewStore::open(std::nullopt, "doc");
    ASSERT_TRUE(opened) << opened.error();
    store = std::move(*opened);
    store.source_id = "src";
    // The host hands out a pointer to the fixture's own store, which outlives each action, so the
    // tests can inspect the same object the panel changed.
    host.store = [this]() -> std::expected<ReviewStore*, std::string> { return &store; };
    // Resets are counted so that a test can tell a completed save from a refused one. No selection
    // is simulated, so the draft has no anchor afterwards and a test must set one before the next
    // save.
    host.reset_draft = [this] {
      ++resets;
      reset_comment_draft(draft);
    };
    host.show_issue = [this](const Issue& issue) { shown.push_back(issue.id); };
    host.anchor_to_selection = [] {};
    host.run_command = [](CommentCommand) {};
    host.copy_to_clipboard = [this](std::string text) { clipboard = std::move(text); };
  }
  // The variable belongs to the whole process, so it is removed again before other tests run.
  void TearDown() override {
    ::unsetenv("DORVEK_REVIEW_DIR");
    fs::remove_all(dir);
  }
  // Reloads before searching, because another store object may have written in the meantime. It
  // returns a copy, which later reloads cannot change; an unknown id fails the test but still
  // returns a default issue so that the remaining checks run.
  Issue stored(std::uint64_t id) {
    EXPECT_TRUE(store.reload());
    for (const Issue& issue : store.database.issues)
      if (issue.id == id) return issue;
    ADD_FAILURE() << "no issue " << id;
    return {};
  }
  void act(const PanelAction& action) { handle_panel_action(draft, action, host); }

  fs::path dir;
  ReviewStore store;
  PanelHost host;
  CommentDraft draft;
  int resets = 0;
  std::vector<std::uint64_t> shown;
  std::string clipboard;
};

TEST_F(CommentsPanel, SavingQueuesOrKeepsADraftAndResetsTheDraftOnlyOnSuccess) {
  // Without an anchor nothing is written and the draft stays.
  draft.text = "  Поднять стену  ";
  act(pa::Save{true});
  EXPECT_EQ(draft.anchor_message, "Укажите привязку замечания.");
  EXPECT_EQ(draft.text, "  Поднять стену  ");
  EXPECT_TRUE(store.database.issues.empty());

  draft.anchor = DraftAnchor{plan_view(), wall_anchor()};
  draft.model_revision = 3;
  draft.voice_input = true;
  act(pa::Save{true});
  EXPECT_FALSE(draft.anchor_message);
  EXPECT_EQ(draft.panel_message, "Передано в очередь MCP · 1");
  EXPECT_EQ(resets, 1);
  // The refused save used up no id, so the first issue written has id 1.
  const Issue queued = stored(1);
  EXPECT_EQ(queued.status, IssueStatus::Queued);
  EXPECT_EQ(queued.text, "Поднять стену");
  EXPECT_EQ(queued.source, "voice_stt");
  EXPECT_EQ(queued.model_revision, 3u);

  draft.text = "Черновик";
  draft.anchor = DraftAnchor{plan_view(), wall_anchor()};
  act(pa::Save{false});
  EXPECT_EQ(stored(2).status, IssueStatus::Draft);
  // The voice flag set for the first issue was cleared by the reset after its save, so this one
  // counts as typed.
  EXPECT_EQ(stored(2).source, "text");
  // The message about the queued issue is gone because each action clears it first, and keeping a
  // draft sets no new one.
  EXPECT_FALSE(draft.panel_message);

  // "Отправить черновики" with three drafts reports three.
  for (int i = 0; i < 2; ++i) {
    draft.text = "ещё";
    draft.anchor = DraftAnchor{plan_view(), wall_anchor()};
    act(pa::Save{false});
  }
  // Issues 2, 3 and 4 were each written once and are still at version 1, which is the version the
  // queue request must name.
  act(pa::QueueIssues{{{2, 1}, {3, 1}, {4, 1}}});
  EXPECT_EQ(draft.panel_message, "Передано в очередь MCP · 3");
  EXPECT_EQ(stored(4).status, IssueStatus::Queued);
}

TEST_F(CommentsPanel, AnEditOfAnIssueAnAgentChangedMeanwhileIsRefused) {
  // The last argument decides between queueing and keeping a draft; with false the issue starts as
  // a draft at version 1.
  auto made = create_issue(store, "Проверить", wall_anchor(), plan_view(), 5, "voice_stt", false);
  ASSERT_TRUE(made);
  act(pa::EditIssue{made->id, made->version});
  ASSERT_TRUE(draft.editing);
  EXPECT_EQ(draft.text, "Проверить");
  EXPECT_EQ(draft.model_revision, 5u);
  EXPECT_TRUE(draft.voice_input);
  EXPECT_TRUE(draft.focus_request);

  // Meanwhile another process queues it: the edit's version is stale.
  ReviewStore other = *ReviewStore::open(std::nullopt, "doc");
  // This second store object over the same document plays the other process and carries the same
  // source id as the fixture's store.
  other.source_id = "src";
  // Queueing raises the stored version from 1 to 2, while the draft still remembers the version 1
  // it began editing.
  ASSERT_TRUE(queue_issues(
      other, std::vector<std::pair<std::uint64_t, std::uint64_t>>{{made->id, made->version}}));
  draft.text = "Проверить ещё раз";
  act(pa::Save{false});
  ASSERT_TRUE(draft.anchor_message);
  EXPECT_NE(draft.anchor_message->find("changed (expected version 1, current 2)"),
            std::string::npos)
      << *draft.anchor_message;
  // The refusal must lose neither side: the typed text stays in the draft and the stored text
  // stays as it was.
  EXPECT_EQ(draft.text, "Проверить ещё раз");
  EXPECT_EQ(stored(made->id).text, "Проверить");

  // A card from the list read before the change: its version is gone.
  reset_comment_draft(draft);
  // The store was reloaded by stored() and holds version 2, so a card still naming version 1 must
  // not start an edit.
  act(pa::EditIssue{made->id, made->version});
  EXPECT_EQ(draft.anchor_message, "Замечание изменилось. Обновите список.");
  EXPECT_FALSE(draft.editing);
}

TEST_F(CommentsPanel, ShowDeleteAndTheAgentPackage) {
  auto made = create_issue(store, "Убрать", wall_anchor(), plan_view(), 0, "text", true);
  ASSERT_TRUE(made);
  act(pa::ShowIssue{made->id});
  EXPECT_EQ(shown, std::vector<std::uint64_t>{made->id});
  act(pa::CopyAgentPackage{});
  EXPECT_EQ(draft.panel_message, "Пакет для агента скопирован.");
  // A line break followed by two spaces is taken as proof that the package is indented for
  // reading.
  EXPECT_NE(clipboard.find("\n  "), std::string::npos) << "not indented: " << clipboard;
  EXPECT_NE(clipboard.find("Убрать"), std::string::npos);

  // A queued issue is withdrawn, then deleted; a stale list's show says so.
  act(pa::CancelIssue{made->id, made->version});
  EXPECT_FALSE(draft.anchor_message);
  // The deletion has to name the version the issue has after its withdrawal, so the issue is read
  // again instead of reusing the values from its creation.
  const Issue cancelled = stored(made->id);
  act(pa::DeleteIssue{cancelled.id, cancelled.version});
  EXPECT_FALSE(draft.anchor_message) << *draft.anchor_message;
  // The id is no longer in the store, so the show request ends in a message instead of reaching
  // the host with an issue.
  act(pa::ShowIssue{made->id});
  EXPECT_EQ(draft.anchor_message, "Замечание удалено.");

  // A store that cannot be had is the anchor message.
  host.store = []() -> std::expected<ReviewStore*, std::string> {
    return std::unexpected(std::string("Откройте модель."));
  };
  act(pa::CopyAgentPackage{});
  EXPECT_EQ(draft.anchor_message, "Откройте модель.");
  EXPECT_FALSE(draft.panel_message);
}

TEST(CommentsPanelCards, ButtonsByStatusAndTheReanchorHint) {
  struct Case {
    IssueStatus status;
    bool edit, queue, remove, withdraw;
  };
  // Columns after the status are edit, queue, remove and withdraw. Queued is the one status that
  // offers both editing and withdrawal; an applied issue offers nothing.
  const Case cases[] = {
      {IssueStatus::Draft, true, true, true, false},
      {IssueStatus::Queued, true, false, false, true},
      {IssueStatus::Processing, false, false, false, true},
      {IssueStatus::Applied, false, false, false, false},
      {IssueStatus::Rejected, true, true, true, false},
  };
  for (const Case& c : cases) {
    Issue issue;
    issue.status = c.status;
    // With no edit under way and a blank draft, editing is enabled exactly where it is offered.
    const CardButtons b = issue_card_buttons(issue, false, true);
    const int what = static_cast<int>(c.status);
    EXPECT_EQ(b.edit, c.edit) << what;
    EXPECT_EQ(b.edit_enabled, c.edit) << what;
    EXPECT_EQ(b.queue, c.queue) << what;
    EXPECT_EQ(b.remove, c.remove) << what;
    EXPECT_EQ(b.withdraw, c.withdraw) << what;
    // Either condition alone disables editing, since starting it would replace the text or the
    // edit already in the draft.
    EXPECT_FALSE(issue_card_buttons(issue, true, true).edit_enabled) << what;
    EXPECT_FALSE(issue_card_buttons(issue, false, false).edit_enabled) << what;
  }
  Issue moved;
  moved.status = IssueStatus::Draft;
  moved.source_id = "old";
  moved.document_token = "doc";
  moved.anchor = wall_anchor();
  // A different source is enough by itself, even with a permanent element id and the same session.
  EXPECT_TRUE(issue_needs_new_anchor(moved, "new", "doc"));
  EXPECT_FALSE(issue_needs_new_anchor(moved, "old", "other"));  // no temporary ids
  moved.anchor = wall_anchor(-4);
  // The source matches here, but id -4 has no meaning in another session, so the token decides.
  EXPECT_TRUE(issue_needs_new_anchor(moved, "old", "other"));
  // Both reasons apply now, yet a queued issue is past the point where a new anchor is asked for.
  moved.status = IssueStatus::Queued;
  EXPECT_FALSE(issue_needs_new_anchor(moved, "new", "other"));
}

TEST(CommentsPanelCards, TargetCaptions) {
  set_current_language(Language::Russian);
  ElementContext unnamed;
  unnamed.id = 12;
  unnamed.category = "Стены";
  LinkedElementAnchor linked;
  linked.source_model = "АР.rvt";
  linked.name = "Колонна";
  linked.source_element_id = 901;
  struct Case {
    Anchor anchor;
    std::string caption;
  };
  // An empty name falls back to the category, and the group caption counts entries, so one element
  // listed three times gives 3. An area whose two corners coincide is captioned as a point with
  // two decimals, 2.345 becoming 2.35; otherwise the caption shows the extents, here 2 - 0 and 1.5
  // - 0.
  const Case cases[] = {
      {wall_anchor(), "Стена · #7"},
      {Anchor(ElementsAnchor{{unnamed}}), "Стены · #12"},
      {Anchor(ElementsAnchor{{unnamed, unnamed, unnamed}}), "Группа · 3 элементов"},
      {Anchor(AreaAnchor{{1, 2.345, 0}, {1, 2.345, 0}, {}, {}}), "Точка · 1.00, 2.35, 0.00 м"},
      {Anchor(AreaAnchor{{0, 0, 0}, {2, 1.5, 0}, {}, {}}), "Область · 2.00 × 1.50 × 0.00 м"},
      {Anchor(linked), "АР.rvt · Колонна · #901"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe_comment_target(c.anchor), c.caption);
  EXPECT_EQ(issue_status_label(IssueStatus::Queued).label, "В очереди");
  EXPECT_EQ(issue_status_label(IssueStatus::Rejected).rgb, 0x9A3B30u);
}

TEST(CommentsPanelFrame, SheetBelow565PointsDockFromThere) {
  const PanelFrame sheet = comments_panel_frame(560, 800);
  EXPECT_TRUE(sheet.sheet);
  EXPECT_FLOAT_EQ(sheet.default_size, 320);  // 0.47 × 800 clamped
  EXPECT_FLOAT_EQ(sheet.min_size, 90);
  EXPECT_FLOAT_EQ(sheet.max_size, 576);
  // Exactly 565 already belongs to the dock, whose sizes follow the content width instead of the
  // window height.
  const PanelFrame dock = comments_panel_frame(565, 800);
  EXPECT_FALSE(dock.sheet);
  EXPECT_FLOAT_EQ(dock.default_size, 259.9f);  // 0.46 × 565
  EXPECT_FLOAT_EQ(dock.min_size, 238);
  // 0.46 × 2000 would be 920, so the default stops at 323, although the dock may be as wide as
  // 530.
  const PanelFrame wide = comments_panel_frame(2000, 800);
  EXPECT_FLOAT_EQ(wide.default_size, 323);
  EXPECT_FLOAT_EQ(wide.max_size, 530);
}

TEST(CommentsPanelFrame, OnlyATextAnAnchorAndNoPickSave) {
  CommentDraft draft;
  // Spaces, tabs and line breaks alone count as blank, so the anchor does not help yet.
  draft.text = " \t\n";
  draft.anchor = DraftAnchor{plan_view(), wall_anchor()};
  EXPECT_FALSE(draft_can_be_saved(draft));
  draft.text = "x";
  EXPECT_TRUE(draft_can_be_saved(draft));
  // Text and anchor are both present, so pick mode alone blocks the save.
  draft.pick_mode = true;
  EXPECT_FALSE(draft_can_be_saved(draft));
}

}  // namespace
}  // namespace dorvek
