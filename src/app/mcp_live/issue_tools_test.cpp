// The review queue as an agent works through it in the window: reading,
// queueing, claiming, completing, and a batch of model edits previewed or
// completed on a worker and answered in a later frame.

#include "src/app/mcp_live/issue_tools.hpp"

#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "src/app/mcp_live/issues/issue_edit_apply.hpp"
#include "src/app/mcp_live/link_tools.hpp"
#include "src/app/mcp_live/live_bridge_test_support.hpp"
#include "src/app/mcp_live/live_state.hpp"
#include "src/app/views/views_state.hpp"
#include "src/linked_models/live_links.hpp"
#include "src/review_issues/issue_lifecycle.hpp"

namespace dorvek {
namespace {

using json::JsonValue;
using test::parse;

// Fixture whose queue holds issue 1 as a draft and issues 2 and 3 queued, each at version 1 and
// anchored to element 3, on an open model at revision 1. Tools that answer at once are called
// through ok_text and error_text. Edit batches go through answer_editor_requests and then need
// further frames, because a worker checks them while live_state(app).issue_edit is set. A refusal
// is compared by its exact text in most places, since that text is what the agent acts on.
class LiveIssues : public test::LiveBridge {
 protected:
  void SetUp() override {
    LiveBridge::SetUp();
    open_model();
    store = review_store_mut(app).value();
    // The issues are added to a copy, written to the history file and read back by reload, so the
    // store starts from what the file holds and not from a state set up only in memory.
    Database db = store->database;
    for (std::uint64_t id : {1, 2, 3}) {
      Issue issue;
      issue.id = id;
      issue.version = 1;
      issue.status = id == 1 ? IssueStatus::Draft : IssueStatus::Queued;
      issue.text = "Проверить стену";
      issue.source = "text";
      ElementContext context;
      context.id = 3;
      issue.anchor = ElementsAnchor{{context}};
      issue.source_id = store->source_id;
      issue.document_token = store->document_token;
      db.issues.push_back(issue);
    }
    // Ids 1 to 3 are taken above, so the first issue a test creates gets id 4. Tests below rely on
    // that number.
    db.next_id = 4;
    ASSERT_TRUE(save_review_history(store->path, db));
    ASSERT_TRUE(store->reload());
    // The hand-made model has no Revit file to write into: the writer's
    // check is stood in for; real files are checked by the window test.
    live_state(app).issue_edit_writer = [](const Model&) -> std::expected<NativeSave, std::string> {
      return NativeSave{};
    };
  }
  // Gives the three members without the enclosing braces, so a caller can append its own: "{" +
  // document(1) + R"(,"id":2})". The revision is a parameter because some tests send a stale one
  // on purpose, and because it moves on once the model is edited.
  std::string document(std::uint64_t revision) const {
    return R"("model_id":")" + store->model_id() + R"(","document_token":")" +
           store->document_token + R"(","expected_model_revision":)" + std::to_string(revision);
  }
  std::string issue_status(std::uint64_t id) {
    const std::string text =
        ok_text("dorvek_get_issue",
                R"({"model_id":")" + store->model_id() + R"(","id":)" + std::to_string(id) + "}");
    // The searched text "status":" is 10 characters long, hence at + 10 for the start of the
    // value. When the reply has no status the whole reply is returned, so the failing comparison
    // prints it.
    const auto at = text.find(R"("status":")");
    return at == std::string::npos ? text : text.substr(at + 10, text.find('"', at + 10) - at - 10);
  }
  // One request through the drain, then frames until it is answered.
  mcp::ToolReply call_through_frames(std::string name, std::string arguments,
                                     std::chrono::steady_clock::duration waited = {}) {
    // The sender travels with the request and may be answered in a later frame; the receiver stays
    // here. "waited" moves the arrival time into the past, so a test can come close to the
    // deadline without really waiting.
    auto [sender, receiver] = mcp::make_reply_channel<mcp::ToolReply>();
    std::vector<mcp::EditorRequest> requests;
    requests.push_back(mcp::CallToolRequest{std::move(name), parse(arguments),
                                            std::chrono::steady_clock::now() - waited,
                                            std::move(sender), JsonValue()});
    answer_editor_requests(app, std::move(requests));
    // issue_edit stays set while a check runs. The loop plays the window's frames, draining an
    // empty request list and polling the jobs, and gives up after 2000 rounds of at least 2 ms
    // (about 4 seconds or more), so a stuck worker fails the test instead of hanging it.
    for (int i = 0; i < 2000 && live_state(app).issue_edit; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      answer_editor_requests(app, {});
      app.poll_jobs();
    }
    using namespace std::chrono_literals;
    // The frames are over, so an answer must already be there: a zero wait tells a missing reply
    // from a late one. It is reported as the error "no answer", which matches none of the expected
    // refusals.
    std::optional<mcp::ToolReply> answer = receiver.wait_for(0s);
    if (!answer) return std::unexpected(std::string("no answer"));
    return std::move(*answer);
  }
  // What a refusal must leave as it was: the history's bytes and the queue
  // an agent reads (the model's revision with it).
  std::string history_and_queue() {
    // Read in binary mode so that the comparison is byte for byte. The file alone would miss a
    // change made only in memory, and the listing alone would miss a rewrite that leaves the same
    // issues.
    std::ifstream in(store->path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {}) + "\n" +
           ok_text("dorvek_list_issues");
  }
  // Points at the app's own store and is set in SetUp. The fixture does not free it.
  ReviewStore* store = nullptr;
};

TEST_F(LiveIssues, ReadingTheQueueNamesTheDocumentAndChecksEveryArgument) {
  const std::string listed = ok_text("dorvek_list_issues");
  EXPECT_NE(listed.find(R"("document_token":")" + store->document_token), std::string::npos);
  EXPECT_NE(listed.find(R"("model_revision":1)"), std::string::npos);
  const std::string drafts = ok_text("dorvek_list_issues", R"({"status":"draft"})");
  EXPECT_NE(drafts.find(R"("id":1)"), std::string::npos);
  EXPECT_EQ(drafts.find(R"("id":2)"), std::string::npos);
  // The reading tools take the model id without a token or a revision, so this shorter fragment is
  // enough for them.
  const std::string model = R"("model_id":")" + store->model_id() + R"(")";
  // The cases also fix the order of the checks. The last one sends revision 7 with no status and
  // no result, and is refused for the revision, so that check comes before the completion is read.
  // A model id of blanks counts as empty, while the right id with one trailing blank is a
  // mismatch: ids are not trimmed before they are compared.
  const struct {
    std::string_view tool;
    std::string arguments;
    std::string_view error;
  } cases[] = {
      {"dorvek_list_issues", R"({"status":"Draft"})", "Unrecognized issue status."},
      {"dorvek_list_issues", R"({"status":null})", "Expected a nonempty string for status."},
      {"dorvek_get_issue", R"({"id":1})", "Expected a nonempty string for model_id."},
      {"dorvek_get_issue", R"({"model_id":"   ","id":1})",
       "Expected a nonempty string for model_id."},
      {"dorvek_get_issue", R"({"model_id":")" + store->model_id() + R"( ","id":1})",
       "Model mismatch. Read the open document's review queue again."},
      {"dorvek_get_issue", "{" + model + R"(,"id":42})", "Unknown issue 42."},
      {"dorvek_claim_issue", "{" + model + R"(,"document_token":"x","id":2,"version":1})",
       "The document was reopened or switched. Read its review queue again."},
      {"dorvek_queue_issues", "{" + document(1) + R"(,"issues":[]})",
       "Supply a nonempty issues array."},
      {"dorvek_queue_issues", "{" + document(1) + R"(,"issues":[{"id":1}]})",
       "Expected an unsigned integer for version."},
      {"dorvek_complete_issue",
       "{" + document(1) +
           R"(,"id":2,"version":1,"status":"rejected","result":"нет","edits":[["delete",3]]})",
       "A rejected issue cannot include model edits."},
      {"dorvek_complete_issue",
       "{" + document(1) +
           R"(,"id":2,"version":1,"status":"applied","result":"да","edits":[["delete",3]]})",
       "Model edits require native preflight."},
      {"dorvek_complete_issue",
       "{" + document(1) + R"(,"id":2,"version":1,"status":"done","result":"да"})",
       "Completion status must be applied or rejected."},
      {"dorvek_complete_issue", "{" + document(7) + R"(,"id":2,"version":1})",
       "The model changed. Inspect the target again at current revision 1."},
  };
  for (const auto& c : cases) EXPECT_EQ(error_text(c.tool, c.arguments), c.error) << c.arguments;
  // Issue 2 was named by a claim and several completions above. Still being queued shows that
  // those refusals left it untouched.
  EXPECT_EQ(issue_status(2), "queued");
}

TEST_F(LiveIssues, AQueuedIssueIsClaimedAndCompletedWithoutEdits) {
  const std::string queued =
      ok_text("dorvek_queue_issues", "{" + document(1) + R"(,"issues":[{"id":1,"version":1}]})");
  // Queueing and claiming change the issue but not the model, so each call in this test can go on
  // sending revision 1.
  EXPECT_NE(queued.find(R"("status":"queued")"), std::string::npos) << queued;
  // "true" as a string does not protect the claim.
  const std::string claimed = ok_text(
      "dorvek_claim_issue", "{" + document(1) + R"(,"id":2,"version":1,"protect_claim":"true"})");
  EXPECT_EQ(claimed.find("claim_token"), std::string::npos) << claimed;
  EXPECT_EQ(issue_status(2), "processing");
  // The claim raised the issue from version 1 to 2, and the completion must name the new one. An
  // empty "edits" list counts as no edits, so a rejection may carry it and is answered at once,
  // without a worker.
  const std::string done =
      ok_text("dorvek_complete_issue",
              "{" + document(1) +
                  R"(,"id":2,"version":2,"status":"rejected","result":"Не требуется","edits":[]})");
  EXPECT_NE(done.find(R"("edits":[])"), std::string::npos) << done;
  EXPECT_EQ(issue_status(2), "rejected");
  const std::string exported = ok_text("dorvek_export_issues");
  EXPECT_NE(exported.find(R"("coordinate_units":"m")"), std::string::npos);
  EXPECT_NE(exported.find(R"("source_id":")" + store->source_id), std::string::npos);
}

TEST_F(LiveIssues, APreviewIsAnsweredInALaterFrameAndChangesNothing) {
  // This edit is written as an object with "op", while most others here use the short form
  // ["delete",5]. Both are read; the reply below gives the object form.
  const std::string preview =
      "{" + document(1) + R"(,"id":2,"version":1,"edits":[{"op":"delete","id":5}]})";
  // Two in one frame: the second is refused while the first is checked.
  auto [first_sender, first] = mcp::make_reply_channel<mcp::ToolReply>();
  auto [second_sender, second] = mcp::make_reply_channel<mcp::ToolReply>();
  std::vector<mcp::EditorRequest> requests;
  const auto now = std::chrono::steady_clock::now();
  requests.push_back(mcp::CallToolRequest{"dorvek_preview_issue", parse(preview), now,
                                          std::move(first_sender), JsonValue()});
  requests.push_back(mcp::CallToolRequest{"dorvek_preview_issue", parse(preview), now,
                                          std::move(second_sender), JsonValue()});
  answer_editor_requests(app, std::move(requests));
  using namespace std::chrono_literals;
  // The second request is refused within the same drain, so its answer is there with no wait,
  // before the first check has been taken up.
  EXPECT_EQ(second.wait_for(0s).value().error(),
            "An edit batch is being checked. Retry with the current document revision when it "
            "finishes.");
  for (int i = 0; i < 2000 && live_state(app).issue_edit; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    answer_editor_requests(app, {});
    app.poll_jobs();
  }
  const mcp::ToolReply answer = first.wait_for(0s).value();
  ASSERT_TRUE(answer) << answer.error();
  // The whole reply is compared, with its keys in alphabetical order. Version and revision are
  // both still 1: a preview does not use up the version, which lets the cases below send the same
  // numbers again.
  EXPECT_EQ(mcp::compact_json(*answer),
            R"({"document_token":")" + store->document_token +
                R"(","edits":[{"id":5,"op":"delete"}],"id":2,"model_id":")" + store->model_id() +
                R"(","model_revision":1,"preview":true,"version":1})");
  EXPECT_TRUE(app.model->element(5));
  EXPECT_EQ(app.model->revision, 1u);

  // Issue 1 is a draft, and a preview needs a queued issue or one claimed under this document.
  // Edits are counted from 1 in the message, so the first record is "Edit 1". In ["delete"] the
  // operation's name is not counted as an element, hence "invalid length 0".
  const struct {
    std::string arguments;
    std::string_view error;
  } refusals[] = {
      {"{" + document(1) + R"(,"id":2,"version":1,"edits":[]})",
       "Supply a nonempty edit batch for preview."},
      {"{" + document(1) + R"(,"id":1,"version":1,"edits":[["delete",5]]})",
       "This issue is not available for model edits in this window."},
      {"{" + document(1) + R"(,"id":2,"version":1,"edits":[["delete",17]]})",
       "Edit 1: Element 17 is absent from the open model."},
      {"{" + document(1) + R"(,"id":2,"version":1,"edits":{}})", "Expected an edits array."},
      {"{" + document(1) + R"(,"id":2,"version":1,"edits":[["delete"]]})",
       "Invalid edits: invalid length 0, expected struct variant ReviewEdit::Delete with 1 "
       "element"},
  };
  for (const auto& r : refusals) {
    const mcp::ToolReply refused = call_through_frames("dorvek_preview_issue", r.arguments);
    ASSERT_FALSE(refused) << r.arguments;
    EXPECT_EQ(refused.error(), r.error);
  }
  // Answered after the deadline (whole seconds, as the queue counts them):
  // timed out.
  live_state(app).issue_edit_writer = [](const Model&) -> std::expected<NativeSave, std::string> {
    // The pause carries the request over the deadline while it is being checked: it arrives with
    // 119.990 s behind it, and 20 ms more makes at least 120.010 s. In whole seconds that is 119
    // at the start and 120 at the answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return NativeSave{};
  };
  const mcp::ToolReply late =
      call_through_frames("dorvek_preview_issue", preview, std::chrono::milliseconds(119'990));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "The edit check timed out. The issue is still available for review.");
}

TEST_F(LiveIssues, ACompletedBatchReplacesTheModelAsOneUndoStep) {
  // A boolean true protects the claim, unlike the string in the earlier test, and the reply then
  // carries a token that the completion has to repeat.
  const std::string claimed = ok_text(
      "dorvek_claim_issue", "{" + document(1) + R"(,"id":2,"version":1,"protect_claim":true})");
  const auto at = claimed.find(R"("claim_token":")");
  ASSERT_NE(at, std::string::npos) << claimed;
  // The searched text "claim_token":" is 15 characters long, and the token after it is cut at 64
  // characters.
  const std::string token = claimed.substr(at + 15, 64);
  // Element 5 is about to be deleted and 3 is not, so the selection shows whether ids that no
  // longer exist are dropped while the rest is kept.
  app.selection = {3, 5};
  const std::string complete =
      "{" + document(1) +
      R"(,"id":2,"version":2,"status":"applied","result":"Удалено","claim_token":")" + token +
      R"(","edits":[["delete",5],["delete",8]]})";
  // Without the claim's token nothing starts.
  const mcp::ToolReply refused = call_through_frames(
      "dorvek_complete_issue",
      "{" + document(1) +
          R"(,"id":2,"version":2,"status":"applied","result":"x","edits":[["delete",5]]})");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Invalid or missing claim_token for this processing version.");

  // The refused attempt left the issue at version 2 under its claim, so the same version with the
  // token is accepted now.
  const mcp::ToolReply done = call_through_frames("dorvek_complete_issue", complete);
  ASSERT_TRUE(done) << done.error();
  EXPECT_FALSE(app.model->element(5));
  EXPECT_FALSE(app.model->element(8));
  EXPECT_EQ(app.selection, (std::set<std::int64_t>{3}));
  EXPECT_EQ(issue_status(2), "applied");
  const std::string text = mcp::compact_json(*done);
  // The reply must carry the revision after the batch, because the agent sends it with its next
  // changing call.
  EXPECT_NE(text.find(R"("model_revision":)" + std::to_string(app.model->revision)),
            std::string::npos);
  EXPECT_NE(text.find(R"("result":"Удалено")"), std::string::npos) << text;
  // The same document: the next call names it with the new revision.
  const std::string undone = ok_text("dorvek_undo", "{" + document(app.model->revision) + "}");
  // One undo has to bring back both elements. If each deletion were its own step, only one of them
  // would return.
  EXPECT_TRUE(app.model->element(5) && app.model->element(8)) << undone;
}

TEST_F(LiveIssues, AChangeOfTheEditorStateDuringTheCheckRefusesTheCompletion) {
  ASSERT_TRUE(ok_text("dorvek_claim_issue", "{" + document(1) + R"(,"id":2,"version":1})")
                  .starts_with("{"));
  // Shared, because the writer keeps its own copy and reads it while the check runs. The writer
  // waits on it, which holds the check open until the test has changed the model.
  auto release = std::make_shared<std::atomic<bool>>(false);
  live_state(app).issue_edit_writer =
      [release](const Model&) -> std::expected<NativeSave, std::string> {
    while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return NativeSave{};
  };
  auto [sender, receiver] = mcp::make_reply_channel<mcp::ToolReply>();
  std::vector<mcp::EditorRequest> requests;
  requests.push_back(mcp::CallToolRequest{
      "dorvek_complete_issue",
      parse("{" + document(1) +
            R"(,"id":2,"version":2,"status":"applied","result":"ok","edits":[["delete",5]]})"),
      std::chrono::steady_clock::now(), std::move(sender), JsonValue()});
  answer_editor_requests(app, std::move(requests));
  // The check has to be running before the name is changed. A change made earlier would belong to
  // the state the check starts from, and nothing would be refused.
  ASSERT_TRUE(live_state(app).issue_edit);
  app.model->name = "Другое имя";  // a setting the fingerprint covers
  release->store(true);
  for (int i = 0; i < 2000 && live_state(app).issue_edit; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    answer_editor_requests(app, {});
    app.poll_jobs();
  }
  using namespace std::chrono_literals;
  EXPECT_EQ(
      receiver.wait_for(0s).value().error(),
      "Editor settings or save state changed during preflight. Inspect the target and retry.");
  EXPECT_TRUE(app.model->element(5));
  // The refused batch leaves the claim in place: the issue is neither completed nor put back in
  // the queue, and the agent may try again.
  EXPECT_EQ(issue_status(2), "processing");
}

TEST_F(LiveIssues, StoppingTheServerCancelsTheRunningCheck) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto writes = std::make_shared<std::atomic<int>>(0);
  live_state(app).issue_edit_writer =
      [release, writes](const Model&) -> std::expected<NativeSave, std::string> {
    ++*writes;
    return NativeSave{};
  };
  auto [sender, receiver] = mcp::make_reply_channel<mcp::ToolReply>();
  mcp::CallToolRequest request{
      "dorvek_preview_issue",
      parse("{" + document(1) + R"(,"id":2,"version":1,"edits":[["delete",5]]})"),
      std::chrono::steady_clock::now(), std::move(sender), JsonValue()};
  // Started directly, without the drain. An empty result means that the check began and the answer
  // will follow later; the last argument marks the batch as a preview.
  ASSERT_FALSE(start_issue_edit_check(app, request, true));
  // Stopping the server drops issue_edit, so the test keeps its own share of the flag. Otherwise
  // there would be nothing left to read once the check is gone.
  std::shared_ptr<std::atomic<bool>> flag = live_state(app).issue_edit->cancel.flag;
  ASSERT_TRUE(flag);
  start_mcp_server(app);
  stop_mcp_server(app);
  EXPECT_TRUE(flag->load());
  EXPECT_FALSE(live_state(app).issue_edit);
  using namespace std::chrono_literals;
  // The inner value is not looked at: an empty optional means that no reply of either kind, result
  // or error, came within the second.
  EXPECT_FALSE(receiver.wait_for(1s)) << "the dropped requester was answered";
  EXPECT_TRUE(app.model->element(5));
}

// The agent's "notifications/cancelled" reaches the window as a cancel
// request: only the call with that id is stopped, its worker ends and the
// next batch is taken at once, with the model as it was.
TEST_F(LiveIssues, AnAgentsCancellationStopsOnlyItsOwnRunningCheck) {
  // The writer stands for a bridge that never answers: it returns only once
  // the check's own cancel flag is set.
  auto flag = std::make_shared<std::atomic<std::atomic<bool>*>>(nullptr);
  live_state(app).issue_edit_writer =
      [flag](const Model&) -> std::expected<NativeSave, std::string> {
    // The pointer is null until the test has published the check's flag, since that flag does not
    // exist before the check starts. Until then, and until the flag is set, the writer only sleeps
    // and looks again.
    for (;;) {
      std::atomic<bool>* cancel = flag->load();
      if (cancel && cancel->load()) return std::unexpected(std::string(kIssueEditCancelled));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  auto [sender, receiver] = mcp::make_reply_channel<mcp::ToolReply>();
  std::vector<mcp::EditorRequest> requests;
  requests.push_back(mcp::CallToolRequest{
      "dorvek_preview_issue",
      parse("{" + document(1) + R"(,"id":2,"version":1,"edits":[["delete",5]]})"),
      std::chrono::steady_clock::now(), std::move(sender), JsonValue("call-7")});
  answer_editor_requests(app, std::move(requests));
  ASSERT_TRUE(live_state(app).issue_edit);
  // Published after the drain, which is what creates the check and its flag. From here on,
  // cancelling the check is what ends the writer.
  flag->store(live_state(app).issue_edit->cancel.flag.get());

  // A cancellation goes through the same drain as a call and carries only the id of the call it
  // means. Here that is "call-7", given as the last member of the request above.
  const auto cancel = [&](JsonValue id) {
    std::vector<mcp::EditorRequest> cancels;
    cancels.push_back(mcp::CancelCallRequest{std::move(id)});
    answer_editor_requests(app, std::move(cancels));
  };
  // Another call's id, the same id as a number, and no id leave it running.
  for (JsonValue other : {JsonValue("call-8"), JsonValue(7), JsonValue()}) cancel(other);
  using namespace std::chrono_literals;
  // Time for the worker to end if one of the foreign ids had stopped it. poll_jobs would then take
  // up its result, and the check below would find issue_edit empty.
  std::this_thread::sleep_for(50ms);
  app.poll_jobs();
  ASSERT_TRUE(live_state(app).issue_edit);
  EXPECT_FALSE(live_state(app).issue_edit->cancel.flag->load());

  const auto cancelled_at = std::chrono::steady_clock::now();
  cancel(JsonValue("call-7"));
  // The loop allows 5 seconds but the test demands less than 2, so a cancellation that is slow or
  // has no effect shows up as a failed expectation and not as an endless loop.
  while (live_state(app).issue_edit && std::chrono::steady_clock::now() - cancelled_at < 5s) {
    std::this_thread::sleep_for(2ms);
    answer_editor_requests(app, {});
    app.poll_jobs();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, 2s);
  ASSERT_FALSE(live_state(app).issue_edit);
  EXPECT_EQ(receiver.wait_for(0s).value().error(), kIssueEditCancelled);
  EXPECT_TRUE(app.model->element(5));
  EXPECT_EQ(app.model->revision, 1u);
  // The window is free for the agent's next batch.
  live_state(app).issue_edit_writer = [](const Model&) -> std::expected<NativeSave, std::string> {
    return NativeSave{};
  };
  // Revision 1 and version 1 are still right, because the cancelled preview changed neither the
  // model nor the issue.
  const mcp::ToolReply next = call_through_frames(
      "dorvek_preview_issue", "{" + document(1) + R"(,"id":2,"version":1,"edits":[["delete",5]]})");
  EXPECT_TRUE(next) << next.error();
}

// A linked element as an issue target: the agent's revision and identity
// must still be the link's, and the view is the plan of the level the
// element stands on.
TEST_F(LiveIssues, AnAgentAnchorsAnIssueToALinkedElementItReadAsItStands) {
  // Feet in one metre, about 3.2808. Link boxes are held in feet, so the wall's bottom at 3.1 m is
  // stored as about 10.17 and its top at 5 m as about 16.40.
  const double ft = 1 / 0.3048;
  auto live = std::make_shared<links::LiveLinks>();
  links::LiveLink link;
  link.revision = 3;
  // Keyed by source element id. Element 43 has the identity 7 but no entry in the list below, so a
  // target can pass the identity check and still find no element.
  link.identities = {{42, 42}, {43, 7}};
  link.record.source = "/x/Связь.rvt";
  link.record.baseline.source_hash = std::string(64, 'c');
  // 3.1 m to 5 m: above the band of the level at 0 m, within the one at 3.048 m.
  links::LinkedElementEntry wall;
  wall.name = "Стена 1";
  wall.category = "Стены";
  // A level's band reaches from 2 cm below it to 1.2 m above. For the level at 0 m it ends at 1.2,
  // under the wall's bottom at 3.1; for the one at 3.048 m it runs from 3.028 to 4.248 and takes
  // the wall in.
  wall.min_ft = {0, 0, 3.1 * ft};
  wall.max_ft = {1, 1, 5 * ft};
  link.elements = links::LinkedElementList{{42, wall}};
  const std::string id(64, 'a');
  live->links.emplace(id, std::move(link));
  live->links.emplace(std::string(64, 'b'), links::LiveLink{});  // never loaded
  app.links.live = live;
  // The plan of level 0 is open on purpose. The issue must still record level 7, which shows that
  // its view follows the element and not what the user is looking at.
  app.open_view(ViewRef::floor_plan(0));
  const std::string head = "{" + document(1) + R"(,"text":"Зазор",)";
  auto target = [&](std::string_view link_id, int element, std::string_view identity,
                    int revision) {
    return head + R"("target":{"kind":"linked_element","link_id":")" + std::string(link_id) +
           R"(","source_element_id":)" + std::to_string(element) + R"(,"identity":")" +
           std::string(identity) + R"(","link_revision":)" + std::to_string(revision) + "}}";
  };
  const std::string made = ok_text("dorvek_create_issue", target(id, 42, "42", 3));
  EXPECT_NE(made.find(R"("kind":"linked_element")"), std::string::npos) << made;
  EXPECT_NE(made.find(R"("source_model":"Связь.rvt")"), std::string::npos) << made;
  EXPECT_NE(made.find(R"("kind":"plan")"), std::string::npos) << made;
  EXPECT_NE(made.find(R"("level_id":7)"), std::string::npos) << made;
  // The identity is compared as written, so "042" is refused although its number is 42. Element 44
  // has no identity and fails at that check, while 43 passes it and fails for want of an entry.
  // The link that was never loaded gets past the revision check with 0 and is stopped at the
  // identity.
  const struct {
    std::string arguments;
    std::string_view error;
  } refusals[] = {
      {target(std::string(64, 'f'), 42, "42", 3), "Unknown link_id."},
      {target(id, 42, "42", 2),
       "The linked RVT revision changed. Read dorvek_link_elements again."},
      {target(id, 42, "042", 3),
       "The external element identity changed or disappeared. Read dorvek_link_elements again."},
      {target(id, 44, "44", 3),
       "The external element identity changed or disappeared. Read dorvek_link_elements again."},
      {target(id, 43, "7", 3), "Связанный элемент отсутствует."},
      {target(std::string(64, 'b'), 1, "0", 0),
       "The external element identity changed or disappeared. Read dorvek_link_elements again."},
  };
  // Taken after the first issue was made and used again after the detach, so it also shows that
  // showing the issue and detaching the link leave the history and the queue as they were.
  const std::string before = history_and_queue();
  for (const auto& r : refusals) {
    EXPECT_EQ(error_text("dorvek_create_issue", r.arguments), r.error) << r.arguments;
    EXPECT_EQ(history_and_queue(), before) << "a refusal changed the history: " << r.arguments;
  }
  // Shown to the user: the linked element outlined, the 3D view framed on it.
  const std::size_t at = made.find(R"("id":)");
  ASSERT_NE(at, std::string::npos) << made;
  // The text "id": is 5 characters long, and stoll stops at the first character that is not a
  // digit, so the rest of the reply does no harm.
  const std::string issue_id = std::to_string(std::stoll(made.substr(at + 5)));
  ok_text("dorvek_show_issue", "{" + document(1) + R"(,"id":)" + issue_id + R"(,"version":1})");
  ASSERT_TRUE(app.views->view3d_state.marked_box.has_value());
  // The marked box is in feet like the link's own entry, and it equals that entry's box exactly,
  // with no margin added.
  EXPECT_EQ(app.views->view3d_state.marked_box->min, (std::array<double, 3>{0, 0, 3.1 * ft}));
  EXPECT_EQ(app.views->view3d_state.marked_box->max, (std::array<double, 3>{1, 1, 5 * ft}));
  ASSERT_TRUE(app.active_view().has_value());
  EXPECT_TRUE(app.active_view()->is_3d());
  EXPECT_EQ(app.links.live->shown, (std::pair<std::string, std::int64_t>{id, 42}));
  EXPECT_EQ(app.links.live->linked_element_anchor(std::string(64, 'b'), 1).error(),
            "Обновите связь перед созданием замечания.");
  // A link detached from the window is no link to anchor to, though the
  // agent read its element before.
  live->registry_dir = dir / "links";
  ASSERT_EQ(live->detach(id), std::nullopt);
  // The same target made an issue at the start of this test. After the detach its revision and
  // identity no longer matter: the link is as unknown as one that never existed.
  EXPECT_EQ(error_text("dorvek_create_issue", target(id, 42, "42", 3)), "Unknown link_id.");
  EXPECT_EQ(history_and_queue(), before) << "the detached link's refusal changed the history";
  // The model now has a file while the links are held for none.
  app.model->path = "/x/host.rvt";
  // The link with this id has already been detached, yet the answer is about the host. The host
  // model is therefore compared before the link is looked up.
  EXPECT_EQ(check_link_target(app, id, 42).error(),
            "The host model changed. Read the current RVT links again.");
}

TEST(LinkLevelBand, AnElementStandsOnALevelFrom2cmBelowTo1_2mAbove) {
  EXPECT_TRUE(fits_level_band(3.0, 4.19, 6.0));
  EXPECT_FALSE(fits_level_band(3.0, 4.21, 6.0));
  EXPECT_TRUE(fits_level_band(3.0, 1.0, 2.99));
  EXPECT_FALSE(fits_level_band(3.0, 1.0, 2.97));
  EXPECT_FALSE(fits_level_band(3.0, std::nan(""), 4.0));
  EXPECT_FALSE(fits_level_band(std::nan(""), 3.0, 4.0));
}

TEST_F(LiveIssues, AnAgentAnchorsANewIssueToElementsAndShowsItToTheUser) {
  // The blanks around the text are deliberate: the issue must be stored without them.
  const std::string head = "{" + document(1) + R"(,"text":"  Проверить примыкание ",)";
  // The 3D view is active: the issue records it with the elements' boxes.
  const std::string made =
      ok_text("dorvek_create_issue",
              head + R"("target":{"kind":"elements","ids":[8,3]},"status":"queued"})");
  EXPECT_NE(made.find(R"("id":4)"), std::string::npos) << made;
  EXPECT_NE(made.find(R"("status":"queued")"), std::string::npos) << made;
  EXPECT_NE(made.find(R"("text":"Проверить примыкание")"), std::string::npos) << made;
  EXPECT_NE(made.find(R"("kind":"3d")"), std::string::npos) << made;
  // The ids were sent as 8, 3 and must come back in that order. Sorting them on the way would lose
  // the order the agent chose.
  EXPECT_LT(made.find(R"("id":8)"), made.find(R"("id":3)")) << "the ids lost their order";
  EXPECT_EQ(issue_status(4), "queued");

  // The selection is a std::set, so an issue made from it lists 5 before 9 whatever the order
  // here. The target is written as an array this time, and without a "status" the issue starts as
  // a draft.
  app.selection = {9, 5};
  const std::string selected = ok_text("dorvek_create_issue", head + R"("target":["selection"]})");
  EXPECT_NE(selected.find(R"("status":"draft")"), std::string::npos) << selected;
  EXPECT_LT(selected.find(R"("id":5)"), selected.find(R"("id":9)")) << selected;

  // A "status" that is left out means draft, but an explicit null is refused, as are a repeated
  // id, an unknown member and a status the agent may not set itself. The last two cases carry a
  // wrong revision and a wrong model id, and each must be named as what it is.
  const struct {
    std::string arguments;
    std::string_view error;
  } refusals[] = {
      {head + R"("target":{"kind":"elements","ids":[3,3]}})",
       "Provide 1–256 distinct existing element IDs from this model."},
      {head + R"("target":{"kind":"elements","ids":[17]}})",
       "Provide 1–256 distinct existing element IDs from this model."},
      {head + R"("target":{"kind":"selection","ids":[3]}})",
       "unknown field `ids`, there are no fields"},
      {head + R"("target":"selection"})",
       "invalid type: string \"selection\", expected internally tagged enum Target"},
      {head + R"("target":[]})", "missing field `kind`"},
      {head + R"("target":{"kind":"area","min_m":[0,0,0],"max_m":[1,1]}})",
       "invalid length 2, expected an array of length 3"},
      {head + R"("target":{"kind":"section_box"}})",
       "Включите и подгоните границы 3D-вида вокруг места замечания."},
      {head + R"("target":{"kind":"attachment"}})",
       "The comments panel holds no anchor to attach."},
      {head + R"("target":{"kind":"selection"},"status":null})",
       "invalid type: null, expected string or map"},
      {head + R"("target":{"kind":"selection"},"status":"processing"})",
       "unknown variant `processing`, expected `draft` or `queued`"},
      {head + R"("target":{"kind":"selection"},"note":1})", "unknown field `note`"},
      {"{" + document(5) + R"(,"text":"x","target":{"kind":"selection"}})",
       "The model changed. Read its current revision 1 before using a review target."},
      {R"({"model_id":"other","document_token":"t","expected_model_revision":1,"text":"x","target":{"kind":"selection"}})",
       "The requested model is no longer open in this editor. Read its issue queue again."},
  };
  const std::string before = history_and_queue();
  for (const auto& r : refusals) {
    // Searched for and not compared whole, because an entry in the table may be just a part of the
    // message.
    const std::string error = error_text("dorvek_create_issue", r.arguments);
    EXPECT_NE(error.find(r.error), std::string::npos) << r.arguments << "\n  gave: " << error;
    EXPECT_EQ(history_and_queue(), before) << "a refusal changed the history: " << r.arguments;
  }
  // Showing selects the anchored elements.
  app.selection.clear();
  const std::string shown =
      ok_text("dorvek_show_issue", "{" + document(1) + R"(,"id":4,"version":1})");
  EXPECT_NE(shown.find(R"("selected_ids":[3,8])"), std::string::npos) << shown;
  // The selection was emptied first, so both ids come from the show call. They stand in ascending
  // order here, while the anchor itself keeps 8 before 3.
  EXPECT_EQ(app.selection, (std::set<std::int64_t>{3, 8}));
  // As the card's "Показать" does: the panel open on the focused issue, in
  // the 3D view it was written in.
  EXPECT_TRUE(app.comment_draft.panel_open);
  EXPECT_EQ(app.comment_draft.focused_issue, std::optional<std::uint64_t>(4));
  ASSERT_TRUE(app.active_view().has_value());
  EXPECT_TRUE(app.active_view()->is_3d());
  EXPECT_EQ(error_text("dorvek_show_issue", "{" + document(1) + R"(,"id":4,"version":2})"),
            "The issue has changed. Read its current version.");
  EXPECT_EQ(error_text("dorvek_show_issue", "{" + document(1) + R"(,"id":40,"version":1})"),
            "Unknown review issue ID.");
  // An element deleted in this session is no element to anchor to: the
  // refusal leaves the history, the queue and the model as they were.
  ASSERT_TRUE(app.model->apply_edit(edit::Delete{5}));
  const std::uint64_t revision = app.model->revision;
  const std::string after_delete = history_and_queue();
  EXPECT_EQ(error_text("dorvek_create_issue",
                       "{" + document(revision) +
                           R"(,"text":"x","target":{"kind":"elements","ids":[8,5]}})"),
            "Provide 1–256 distinct existing element IDs from this model.");
  EXPECT_EQ(history_and_queue(), after_delete)
      << "the deleted element's refusal changed the history";
  EXPECT_EQ(app.model->revision, revision);
}

TEST_F(LiveIssues, AnAgentAnchorsIssuesToAnAreaTheSectionBoxAndThePanelsAnchor) {
  const std::string head = "{" + document(1) + R"(,"text":"Проверить зону",)";
  // Corners in any order; the shown elements whose boxes (0 to 1 ft) meet
  // the box are found, the hidden door is not.
  app.views->hidden_elements = {9};
  // The area is in metres and the elements' boxes in feet: 0 to 1 ft is 0 to 0.3048 m, so the
  // range 0.1 to 0.2 lies inside them. The corners are sent the wrong way round, and the reply has
  // the smaller values in min_m.
  const std::string area =
      ok_text("dorvek_create_issue",
              head + R"("target":{"kind":"area","min_m":[0.2,0.2,0.2],"max_m":[0.1,0.1,0.1]}})");
  EXPECT_NE(
      area.find(
          R"("anchor":{"element_ids":[3,5,8],"kind":"area","max_m":[0.2,0.2,0.2],"min_m":[0.1,0.1,0.1])"),
      std::string::npos)
      << area;
  // The view is captured at the area's centre, which stands on level 1.
  EXPECT_NE(area.find(R"("level_id":0)"), std::string::npos) << area;
  // An area that meets no element is still a valid anchor, with an empty list. Its centre at 50.5
  // m is far above the band of the level at 3.048 m, and yet that level, 7, is recorded: a point
  // outside the bands still gets a plan.
  const std::string apart =
      ok_text("dorvek_create_issue",
              head + R"("target":{"kind":"area","min_m":[50,50,50],"max_m":[51,51,51]}})");
  EXPECT_NE(apart.find(R"("element_ids":[])"), std::string::npos) << apart;
  EXPECT_NE(apart.find(R"("level_id":7)"), std::string::npos) << apart;

  // The section box, once on, is an area marked as meeting element bounds.
  SectionBox box;
  box.min = {-2, -2, -2};
  box.max = {2, 2, 2};
  app.views->view3d.section_box = box;
  const std::string boxed =
      ok_text("dorvek_create_issue", head + R"("target":{"kind":"section_box"}})");
  EXPECT_NE(boxed.find(R"("element_ids_match":"intersecting_element_bounds")"), std::string::npos)
      << boxed;
  EXPECT_NE(boxed.find(R"("kind":"area")"), std::string::npos) << boxed;
  // The section box is still set, but the active view is now a plan, and the target is taken only
  // from an active 3D view.
  app.open_view(ViewRef::floor_plan(0));
  EXPECT_EQ(error_text("dorvek_create_issue", head + R"("target":{"kind":"section_box"}})"),
            "Откройте 3D-вид.");

  // The panel's pending anchor is taken as it stands.
  ElementContext wall;
  wall.id = 5;
  ViewContext view;
  view.kind = "plan";
  view.name = "Уровень 1";
  // The draft carries its own view, and the issue must record the kind and name given here.
  app.comment_draft.anchor = DraftAnchor{view, Anchor(ElementsAnchor{{wall}})};
  const std::string attached =
      ok_text("dorvek_create_issue", head + R"("target":{"kind":"attachment"}})");
  EXPECT_NE(attached.find(R"("kind":"plan")"), std::string::npos) << attached;
  EXPECT_NE(attached.find(R"("name":"Уровень 1")"), std::string::npos) << attached;
  // The three issues from SetUp and the four made here (two areas, the section box, the panel's
  // anchor) give 7; the refused call added none. The count is taken before the reload and compared
  // after it, so it also shows that the new issues reached the file.
  const std::size_t issues = store->database.issues.size();
  ASSERT_TRUE(store->reload());
  EXPECT_EQ(store->database.issues.size(), issues);
  EXPECT_EQ(issues, 7u);
}

TEST_F(LiveIssues, TheSheetExportChecksItsArgumentsBeforeDrawing) {
  const std::string head = "{" + document(1) + ",";
  // Every case ends in a refusal, so no sheet is drawn. The extension is compared without regard
  // to case: "/tmp/a.PDF" passes and fails only because sheet 12 is absent. The control character
  // cases name the same absent sheet, so the path is checked before the sheets are. The byte in
  // the message counts from 0: "/tmp/victim.rvt" has 15 bytes, which puts the NUL at byte 15.
  const struct {
    std::string arguments;
    std::string_view error;
  } cases[] = {
      {"{" + document(2) + R"(,"sheet_ids":[],"output_path":"/tmp/a.pdf"})",
       "The document or revision changed. Read dorvek_list_issues and verify the intended "
       "operation again."},
      {head + R"("output_path":"/tmp/a.pdf"})", "Supply sheet_ids in print order."},
      {head + R"("sheet_ids":[12,12.5],"output_path":"/tmp/a.pdf"})",
       "Every sheet ID must be an integer."},
      {head + R"("sheet_ids":[12]})", "Specify output_path."},
      {head + R"("sheet_ids":[12],"output_path":"/tmp/a.pdfx"})",
       "Choose a PDF destination with the .pdf extension."},
      {head + R"("sheet_ids":[12],"output_path":"/tmp/a"})",
       "Choose a PDF destination with the .pdf extension."},
      {head + R"("sheet_ids":[12],"output_path":"/tmp/a.PDF"})",
       "Лист 12 отсутствует в открытой модели."},
      // The system would read the path only up to the NUL: /tmp/victim.rvt.
      {head + R"("sheet_ids":[12],"output_path":"/tmp/victim.rvt\u0000.pdf"})",
       "Путь содержит управляющий символ U+0000 (байт 15); выберите другой путь."},
      {head + R"("sheet_ids":[12],"output_path":"/tmp/a\n.pdf"})",
       "Путь содержит управляющий символ U+000A (байт 6); выберите другой путь."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_text("dorvek_export_sheets_pdf", c.arguments), c.error) << c.arguments;
}

TEST_F(LiveIssues, TheOpeningInspectionDescribesAStraightHostAndItsDonor) {
  // Wall 3 is straight (20 ft long, 10 ft high, 0.5 ft thick) and pinned;
  // wall 5 was rebuilt with openings and has no wall line; 8 has neither.
  Model& model = *app.model;
  // Start, end, height and thickness in feet. The reply gives metres: 20 ft becomes 6.096, 10 ft
  // becomes 3.048 and 0.5 ft becomes 0.1524.
  model.elements[3].wall_line = WallLine{{0, 0, 0}, {20, 0, 0}, 10, 0.5};
  model.elements[3].type_id = 41;
  model.elements[3].level = 0;
  // Being pinned does not stop the inspection; the reply just reports it.
  model.pinned.insert(3);
  model.elements[5].hi = {10, 1, 12};
  WallLayout layout;
  layout.axis = {{{0, 5, 0}, {10, 5, 0}}};
  layout.thickness = 1;
  layout.height = 12;
  layout.openings = {WallOpening{1, 4, 0, 7, true, false, false, {}}};
  // This record is what lets wall 5 be a host: it has no wall_line, and its axis is read from the
  // layout. Wall 8 has neither and is refused below.
  model.wall_bases[5] = WallLayoutRecord{layout};
  // An element that exists but has no wall axis. It separates the refusal for a wrong host from
  // the one for an unknown id, such as 77.
  model.elements[12] = test::element(12, "IFCSLAB");
  // Opens the object and ends with a comma, so each case adds its own members and the closing
  // brace. No revision is sent, as the inspection changes nothing.
  const std::string token = R"({"model_id":")" + store->model_id() + R"(","document_token":")" +
                            store->document_token + R"(",)";
  // 12.0 is refused though its value is whole, because the number has to be written as an integer.
  // 9223372036854775808 is one more than a signed 64-bit id can hold and must be refused, not
  // wrapped to a negative id. A donor_id of null is an error, while leaving it out simply gives a
  // reply without a donor.
  const struct {
    std::string_view members;
    std::string_view error;
  } refusals[] = {
      {R"("wall_id":12.0)", "Expected a wall_id integer."},
      {R"("wall_id":"3")", "Expected a wall_id integer."},
      {R"("wall_id":9223372036854775808)", "Expected a wall_id integer."},
      {R"("wall_id":77)", "Unknown host wall 77."},
      {R"("wall_id":12)", "The host needs a straight wall axis."},
      {R"("wall_id":8)", "The host needs a straight wall axis."},
      {R"("wall_id":3,"donor_id":null)", "Expected a donor_id integer."},
  };
  for (const auto& c : refusals)
    EXPECT_EQ(error_text("dorvek_inspect_opening", token + std::string(c.members) + "}"), c.error)
        << c.members;

  const std::string host = ok_text("dorvek_inspect_opening", token + R"("wall_id":3})");
  EXPECT_NE(host.find(R"("wall":{"end_m":[6.096,0.0,0.0],"level_id":0,"pinned":true,)"
                      R"("rectangular_cut_backend":"revit_2023_adapter","rvt_version":null,)"
                      R"("start_m":[0.0,0.0,0.0],"type_id":41,"wall_height_m":3.048,"wall_id":3,)"
                      R"("wall_thickness_m":0.1524}})"),
            std::string::npos)
      << host;
  EXPECT_NE(host.find(R"("document_token":")"), std::string::npos) << host;
  // The rebuilt wall: its own geometry cuts, its height from its box.
  const std::string rebuilt = ok_text("dorvek_inspect_opening", token + R"("wall_id":5})");
  EXPECT_NE(rebuilt.find(R"("rectangular_cut_backend":"dorvek_geometry")"), std::string::npos)
      << rebuilt;
  // 12 ft times 0.3048, printed with the rounding of a double. The text is matched digit for
  // digit, so another way of computing the same height could break this line.
  EXPECT_NE(rebuilt.find(R"("wall_height_m":3.6576000000000004)"), std::string::npos) << rebuilt;
  EXPECT_NE(rebuilt.find(R"("wall_thickness_m":0.3048)"), std::string::npos) << rebuilt;
  // A donor that is no door, and a door this editor cannot yet place: the
  // call still describes the host.
  EXPECT_NE(ok_text("dorvek_inspect_opening", token + R"("wall_id":3,"donor_id":5})")
                .find(R"("door":{"compatible":false,"donor_id":5,)"
                      R"("reason":"Donor 5 must be a placed native door instance."})"),
            std::string::npos);
  // Only the start of the reason is matched, since its wording is not what matters here. The last
  // check finds the host's thickness in the same reply, so an incompatible donor does not turn the
  // call into an error.
  const std::string door =
      ok_text("dorvek_inspect_opening", token + R"("wall_id":3,"donor_id":9})");
  EXPECT_NE(door.find(R"("door":{"compatible":false,"donor_id":9,"reason":")"), std::string::npos)
      << door;
  EXPECT_NE(door.find(R"("wall_thickness_m":0.1524)"), std::string::npos) << door;
}

}  // namespace
}  // namespace dorvek
