// The issue life cycle on a real history file: queue, claim (protected or
// not), cancel, edit and complete, each refusal leaving the file as it was,
// and a change another window wrote in between kept.

#include "src/review_issues/issue_lifecycle.hpp"

#include <fstream>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so two snapshots compare byte for byte; a file that cannot be
// opened gives an empty string.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Only whether a step passed, and its refusal.
template <class T>
std::expected<void, std::string> outcome(const std::expected<T, std::string>& result) {
  // The value is dropped, so a call returning an Issue fits the same table column as one returning
  // void.
  if (!result) return std::unexpected(result.error());
  return {};
}

// Source "src" and document "doc" match the store that SetUp prepares, so an issue built here
// passes the anchor checks until a test changes one side. A negative element id stands for a
// temporary one.
Issue issue(std::uint64_t id, IssueStatus status, std::int64_t element = 7) {
  Issue out;
  out.id = id;
  out.version = 1;
  out.status = status;
  out.text = "Сдвинуть стену";
  out.source = "text";
  ElementContext context;
  context.id = element;
  out.anchor = ElementsAnchor{{context}};
  out.source_id = "src";
  out.document_token = "doc";
  out.created_ms = out.updated_ms = 1000;
  return out;
}

// Each test starts from a fresh history of four issues at version 1: 1 draft, 2 queued, 3 applied,
// 4 queued with a temporary element of another document. Issue n sits at index n - 1 until
// something is deleted.
class IssueLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir = fs::temp_directory_path() / ("dorvek_issue_life_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("DORVEK_REVIEW_DIR", (dir / "reviews").c_str(), 1);
    auto opened = ReviewStore::open(std::nullopt, "doc");
    // A fatal failure here also keeps the test body from running on an unopened store.
    ASSERT_TRUE(opened);
    store = std::move(*opened);
    // Must equal the source of the seeded issues, or claiming and queueing would be refused
    // because the model source changed.
    store.source_id = "src";
    // The seed is built in a copy, saved and then reloaded. Setting it in memory alone would not
    // do, since each change reads the history from disk first.
    Database db = store.database;
    db.issues = {issue(1, IssueStatus::Draft), issue(2, IssueStatus::Queued),
                 issue(3, IssueStatus::Applied), issue(4, IssueStatus::Queued, -5)};
    db.issues[3].document_token = "other";
    // One above the highest seeded id, so the first issue created gets 5.
    db.next_id = 5;
    ASSERT_TRUE(save_review_history(store.path, db));
    ASSERT_TRUE(store.reload());
  }
  void TearDown() override {
    ::unsetenv("DORVEK_REVIEW_DIR");
    fs::remove_all(dir);
  }
  fs::path dir;
  ReviewStore store;
};

TEST_F(IssueLifecycle, AProtectedClaimIsCompletedOnlyWithItsToken) {
  // Claiming raises the version from 1 to 2, so the calls below have to name version 2.
  auto claimed = claim_issue(store, 2, 1, true);
  ASSERT_TRUE(claimed) << claimed.error();
  EXPECT_EQ(claimed->first.status, IssueStatus::Processing);
  EXPECT_EQ(claimed->first.version, 2u);
  // The claim remembers which open document took it; completing compares this with the store's own
  // document token.
  EXPECT_EQ(claimed->first.claim_document_token, "doc");
  ASSERT_TRUE(claimed->second);
  // The return value is where the claimer gets the token: the next check shows that the history
  // file does not contain it.
  const std::string token = *claimed->second;
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(file_text(store.path).find(token), std::string::npos) << "the token was stored";
  // The history is at schema 2 while a protected claim exists and returns to 1 once the claim is
  // completed.
  EXPECT_EQ(store.database.schema_version, 2u);

  const std::string before = file_text(store.path);
  // Each row spoils one part of a valid completion. The row with the right token at version 1 gets
  // the token message, not the stale version one, so the token is checked before the version. The
  // 63 and 65 character rows show that a matching prefix is not enough.
  const struct {
    std::optional<std::string> token;
    std::uint64_t version;
    std::string_view result;
    std::string_view error;
  } refusals[] = {
      {std::nullopt, 2, "готово", "Invalid or missing claim_token for this processing version."},
      {std::string(64, '0'), 2, "готово",
       "Invalid or missing claim_token for this processing version."},
      {token, 1, "готово", "Invalid or missing claim_token for this processing version."},
      {token.substr(0, 63), 2, "готово",
       "Invalid or missing claim_token for this processing version."},
      {token + "0", 2, "готово", "Invalid or missing claim_token for this processing version."},
      {token, 2, "  ", "Enter a review comment."},
  };
  // The rows share one claim: a refusal neither uses it up nor raises the version, which is why
  // the valid call after the loop still names version 2.
  for (const auto& r : refusals) {
    auto refused = complete_issue(store, 2, r.version, r.token, true, r.result);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), r.error);
    EXPECT_EQ(file_text(store.path), before) << "a refusal wrote the history";
  }
  // Completing ends the claim: its document and its protected entry both go, and the result is
  // stored without the surrounding spaces.
  auto done = complete_issue(store, 2, 2, token, true, "  стена сдвинута ");
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->status, IssueStatus::Applied);
  EXPECT_EQ(done->result, "стена сдвинута");
  EXPECT_FALSE(done->claim_document_token);
  EXPECT_TRUE(store.database.protected_claims.empty());
  EXPECT_EQ(store.database.schema_version, 1u);
}

TEST_F(IssueLifecycle, EachStepChecksStatusVersionAndDocument) {
  // An unprotected claim takes no token.
  ASSERT_TRUE(claim_issue(store, 2, 1, false));
  // A token for an unprotected claim is refused rather than ignored.
  auto with_token = complete_issue(store, 2, 2, std::string(64, 'a'), false, "нет");
  ASSERT_FALSE(with_token);
  EXPECT_EQ(with_token.error(), "Invalid or missing claim_token for this processing version.");

  // The calls run while the array is being filled, from top to bottom, before the loop looks at
  // any result. Each is refused, so the next row still meets issue 2 in processing at version 2
  // and the others at version 1.
  const struct {
    std::string_view what;
    std::expected<Issue, std::string> result;
    std::string_view error;
  } cases[] = {
      {"stale version", cancel_issue(store, 2, 1),
       "Review issue 2 changed (expected version 1, current 2)."},
      {"absent", cancel_issue(store, 42, 1), "Review issue 42 does not exist."},
      {"cancel applied", cancel_issue(store, 3, 1),
       "Only queued or processing issues can be cancelled."},
      {"edit processing", edit_issue(store, 2, 2, "новый текст"),
       "This issue cannot be edited in its current state."},
      {"complete draft", complete_issue(store, 1, 1, std::nullopt, false, "нет"),
       "Claim this issue before recording its result."},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.result) << c.what;
    EXPECT_EQ(c.result.error(), c.error) << c.what;
  }
  // Each pair is an issue id and the version the caller expects. Issue 3 matches at version 1, so
  // its applied status is what stops it.
  auto queued = queue_issues(store, std::vector<std::pair<std::uint64_t, std::uint64_t>>{{3, 1}});
  ASSERT_FALSE(queued);
  EXPECT_EQ(queued.error(), "Only draft or rejected issues can be queued.");
  // Another document's temporary element ids cannot be claimed here.
  auto temporary = claim_issue(store, 4, 1, false);
  ASSERT_FALSE(temporary);
  EXPECT_EQ(temporary.error(),
            "This selection includes temporary element IDs from another open document. Capture "
            "the anchor again.");
  // The source is taken from the store, not from the history file, so changing the field is
  // enough. Issue 4 now fails both anchor checks, and the message shows that the source is
  // compared first.
  store.source_id = "changed";
  auto stale = claim_issue(store, 4, 1, false);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(),
            "The model source changed. Capture the anchor again before applying this issue.");

  // The claim of another open document of the same model.
  store.source_id = "src";
  // Issue 2 is still processing at version 2, claimed by "doc", so status and version fit and
  // ownership alone decides.
  store.document_token = "another-window";
  auto foreign = complete_issue(store, 2, 2, std::nullopt, false, "нет");
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error(),
            "This open document does not own the processing claim. Cancel and requeue the issue "
            "to claim it here.");
  // Cancelling does not ask for ownership: this window releases a claim that "doc" took, which is
  // the way out when the claiming window is gone.
  auto cancelled = cancel_issue(store, 2, 2);
  ASSERT_TRUE(cancelled) << cancelled.error();
  EXPECT_EQ(cancelled->status, IssueStatus::Draft);
  EXPECT_FALSE(cancelled->claim_document_token);
}

TEST_F(IssueLifecycle, AChangeAnotherWindowWroteMeanwhileIsKept) {
  // The copy shares the history path but has its own database in memory, so an edit through one
  // leaves the other's copy behind.
  ReviewStore other = store;  // a second window on the same history
  auto edited = edit_issue(other, 1, 1, "  Другая формулировка ");
  ASSERT_TRUE(edited) << edited.error();
  EXPECT_EQ(edited->text, "Другая формулировка");
  EXPECT_EQ(edited->version, 2u);
  // This store's copy is older; the queue reads the file afresh.
  auto queued = queue_issues(store, std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 2}});
  // Version 2 exists on disk but not yet in this store's memory, so success proves that the
  // version was compared with the file. Afterwards the store holds both the other window's text
  // and the new status.
  ASSERT_TRUE(queued) << queued.error();
  EXPECT_EQ(store.database.issues[0].text, "Другая формулировка");
  EXPECT_EQ(store.database.issues[0].status, IssueStatus::Queued);

  const json::JsonValue batch = export_issue_batch(store);
  // The pointer leads into the batch, so the batch has to outlive it.
  const json::JsonArray* issues = batch.find("issues")->as_array();
  // Issue 4 is included although its temporary elements belong to another document: the export
  // goes by status, and the document is checked on claiming.
  ASSERT_EQ(issues->size(), 3u);  // 1, 2 and 4 are queued
  EXPECT_EQ(*batch.find("source_id")->as_string(), "src");
  EXPECT_EQ(*batch.find("coordinate_units")->as_string(), "m");
}

// Two processes on one history (two editor windows): while the other one
// holds the history's lock, a change here is refused with the busy text and
// writes nothing; once it has changed an issue, a change made here against
// the version read before is refused as stale, the file as the other left it.
TEST_F(IssueLifecycle, AnotherProcessesLockAndChangeAreRespected) {
  // One pipe for each direction fixes the order of steps without sleeping: "l" says the lock is
  // held, "g" lets the child go on, "e" says its edit is done.
  int to_child[2], to_parent[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(to_parent), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other window: takes the lock, waits, lets it go and edits issue 1.
    char step = 0;
    ReviewStore other = store;
    // Each step that fails sets its own bit, and the sum becomes the exit status: 9 would mean
    // that the lock (1) and the edit (8) failed. The child leaves through _exit, so it never runs
    // TearDown on the directory the parent still uses.
    int failed = 0;
    {
      // The lock lives as long as this block. It has to be gone before edit_issue below, which
      // takes the same lock itself.
      auto held = other.lock();
      failed |= held ? 0 : 1;
      failed |= ::write(to_parent[1], "l", 1) == 1 ? 0 : 2;
      // Blocks with the lock held until the parent has tried its changes.
      failed |= ::read(to_child[0], &step, 1) == 1 ? 0 : 4;
    }
    failed |= edit_issue(other, 1, 1, "Из другого окна") ? 0 : 8;
    failed |= ::write(to_parent[1], "e", 1) == 1 ? 0 : 16;
    ::_exit(failed);
  }
  char step = 0;
  // Without this wait the parent could try its claim before the child holds the lock.
  ASSERT_EQ(::read(to_parent[0], &step, 1), 1);
  const std::string before = file_text(store.path);
  // The refusal has to come at once: a call that waited for the lock would hang the test, because
  // the child releases it after the "g" sent further down.
  const auto busy = claim_issue(store, 2, 1, false);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(),
            "Review history is busy: lock acquisition failed because the operation would block");
  EXPECT_FALSE(edit_issue(store, 1, 1, "Отсюда"));
  EXPECT_EQ(file_text(store.path), before);

  // Sent after the file was compared, so the child's own edit cannot be mistaken for a write by a
  // refused call.
  ASSERT_EQ(::write(to_child[1], "g", 1), 1);
  ASSERT_EQ(::read(to_parent[0], &step, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit status has a meaning only if the child ended normally, not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the other process failed a step";
  const std::string edited = file_text(store.path);
  EXPECT_NE(edited.find("Из другого окна"), std::string::npos);
  // The store was not reloaded and still has issue 1 at version 1, the version passed here; the
  // refusal comes from reading version 2 from disk.
  const auto stale = edit_issue(store, 1, 1, "Отсюда");
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(), "Review issue 1 changed (expected version 1, current 2).");
  EXPECT_EQ(file_text(store.path), edited);
  for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) ::close(fd);
}

TEST_F(IssueLifecycle, EditingARejectedIssueDropsTheAgentsAnswer) {
  auto claimed = claim_issue(store, 2, 1, false);
  ASSERT_TRUE(claimed) << claimed.error();
  // Versions run 1 queued, 2 processing, 3 rejected, so the edit below names 3.
  auto rejected = complete_issue(store, 2, 2, std::nullopt, false, "Стена несущая");
  ASSERT_TRUE(rejected) << rejected.error();
  EXPECT_EQ(rejected->result, "Стена несущая");
  auto edited = edit_issue(store, 2, 3, "Сдвинуть перегородку");
  ASSERT_TRUE(edited) << edited.error();
  EXPECT_EQ(edited->status, IssueStatus::Draft);
  EXPECT_FALSE(edited->result) << "the answer was to the old text";
  EXPECT_FALSE(store.database.issues[1].result);
  // The whole file is searched, so the old answer may not survive anywhere in the history, not
  // just in the issue's result field.
  EXPECT_EQ(file_text(store.path).find("Стена несущая"), std::string::npos);
}

TEST_F(IssueLifecycle, ANewIssueTakesTheNextIdAndTheStoresSourceAndDocument) {
  ElementContext context;
  context.id = 7;
  ViewContext view;
  // A view without a kind is refused, as the last call of this test shows.
  view.kind = "3d";
  auto made =
      create_issue(store, "  Проверить отметку ", ElementsAnchor{{context}}, view, 3, "text", true);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->id, 5u);
  EXPECT_EQ(made->status, IssueStatus::Queued);
  EXPECT_EQ(made->text, "Проверить отметку");
  EXPECT_EQ(made->source_id, "src");
  EXPECT_EQ(made->document_token, "doc");
  EXPECT_EQ(made->model_revision, 3u);
  // The id given and the counter move together: issue 5 is stored and 6 comes next.
  EXPECT_EQ(store.database.next_id, 6u);
  const std::string before = file_text(store.path);
  // Both the text and the view are unusable here; the answer names the text, so the text is
  // checked before the view.
  EXPECT_EQ(create_issue(store, " ", ElementsAnchor{{context}}, {}, 3, "text", false).error(),
            "Enter a review comment.");
  EXPECT_EQ(create_issue(store, "x", ElementsAnchor{{context}}, view, 3, "mail", false).error(),
            "Unknown comment input source.");
  // The same element listed twice makes the anchor invalid.
  EXPECT_EQ(
      create_issue(store, "x", ElementsAnchor{{context, context}}, view, 3, "text", false).error(),
      "Invalid element bounds or duplicate element ID.");
  EXPECT_EQ(create_issue(store, "x", ElementsAnchor{{context}}, {}, 3, "text", false).error(),
            "Invalid review view context.");
  EXPECT_EQ(file_text(store.path), before);
}

TEST_F(IssueLifecycle, DeletingAndAnchoringAgainTakeOnlyDraftsAndRejectedIssues) {
  ViewContext view;
  view.kind = "plan";
  const Anchor area = AreaAnchor{{0, 0, 0}, {1, 2, 3}, {}, {7}};
  // The seeded issues keep "src" and "doc", so from here on they look as if the model had moved on
  // and been opened in another window.
  store.source_id = "новый";
  store.document_token = "this-window";
  // Issue 1 was drawn on the old source: it cannot be queued until anchored again.
  auto refused = queue_issues(store, std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 1}});
  ASSERT_FALSE(refused);
  // Still version 1, since the refused queueing did not raise it. Source and document come from
  // the store, the revision from the argument.
  auto anchored = reanchor_issue(store, 1, 1, area, view, 9);
  ASSERT_TRUE(anchored) << anchored.error();
  EXPECT_EQ(anchored->version, 2u);
  EXPECT_EQ(anchored->source_id, "новый");
  EXPECT_EQ(anchored->document_token, "this-window");
  EXPECT_EQ(anchored->model_revision, 9u);
  EXPECT_EQ(anchored->anchor, area);
  // Raises issue 1 to version 3, the current version that the stale delete below reports.
  EXPECT_TRUE(queue_issues(store, std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 2}}));

  const std::string before = file_text(store.path);
  // The calls run while the table is built, after the snapshot, so the one comparison after the
  // loop covers them together. The last row names a queued issue but gets the area message, so the
  // anchor is checked before the status.
  const struct {
    std::string_view what;
    std::expected<void, std::string> result;
    std::string_view error;
  } cases[] = {
      {"delete queued", delete_issue(store, 2, 1), "Only draft or rejected issues can be deleted."},
      {"delete applied", delete_issue(store, 3, 1),
       "Only draft or rejected issues can be deleted."},
      {"delete stale", delete_issue(store, 1, 1),
       "Review issue 1 changed (expected version 1, current 3)."},
      {"anchor queued", outcome(reanchor_issue(store, 2, 1, area, view, 9)),
       "Only draft or rejected issues can be anchored again."},
      {"anchor with a broken area",
       outcome(reanchor_issue(
           store, 2, 1, AreaAnchor{{0, 0, 0}, {1, 1, 1}, {{0, 0, 0}, {1, 0, 0}}, {}}, view, 9)),
       "Invalid review area coordinates or duplicate element ID."},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.result) << c.what;
    EXPECT_EQ(c.result.error(), c.error) << c.what;
  }
  EXPECT_EQ(file_text(store.path), before) << "a refusal wrote the history";

  // A queued issue cannot be deleted, so it first goes back to draft, which raises its version
  // from 3 to 4.
  ASSERT_TRUE(cancel_issue(store, 1, 3));
  ASSERT_TRUE(delete_issue(store, 1, 4));
  EXPECT_EQ(store.database.issues.front().id, 2u);
  EXPECT_EQ(store.database.next_id, 5u) << "a deleted id is never given again";
}

TEST_F(IssueLifecycle, CountersAtTheirLastValueRefuseAndWriteNothing) {
  // Adding one to this value would wrap to 0, which would make a new id or version lower than
  // those before it.
  constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
  Database db = store.database;
  db.issues[0].version = kLast;
  db.next_id = kLast;
  // The store is not reloaded: the calls below meet these counters because they read the file.
  ASSERT_TRUE(save_review_history(store.path, db));
  const std::string before = file_text(store.path);
  ElementContext context;
  context.id = 7;
  ViewContext view;
  view.kind = "3d";
  // The id kLast itself is not given out, since no next id could be stored after it.
  auto made = create_issue(store, "Ещё", ElementsAnchor{{context}}, view, 1, "text", false);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), "Review issue IDs exhausted.");
  // The version matches the file, so the stale check passes and the refusal comes from having no
  // next version.
  auto edited = edit_issue(store, 1, kLast, "Другой текст");
  ASSERT_FALSE(edited);
  EXPECT_EQ(edited.error(), "Review issue version exhausted.");
  EXPECT_EQ(file_text(store.path), before);
}

}  // namespace
}  // namespace dorvek
