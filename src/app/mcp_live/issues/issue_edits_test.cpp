// Review issue edits as an agent sends them: the two forms of a record and
// their reading errors, a batch applied to a model (the first refusal ends
// it, several edits fold into one undo step), and the worker that checks a
// batch on a staged copy, cancelled by its window.

#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "src/app/mcp_live/issues/issue_edit_apply.hpp"
#include "src/app/mcp_live/issues/issue_edit_worker.hpp"
#include "src/app/mcp_live/issues/review_edit.hpp"
#include "src/i18n/language.hpp"
#include "src/json/document.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/wall_grid_test_support.hpp"

namespace dorvek {
namespace {

using json::JsonValue;

// value() throws when the text does not parse, so a typing slip in a test's JSON cannot pass as an
// expected refusal.
JsonValue parse(std::string_view text) { return json::parse_json_text(text).value(); }

// Folds both outcomes into one string, so a case that is wrongly accepted shows up as "accepted"
// in the failure message.
std::string read_error(std::string_view text) {
  auto edit = read_review_edit(parse(text));
  return edit ? "accepted" : edit.error();
}

TEST(ReviewEditRecord, BothFormsReadTheSameRecord) {
  for (std::string_view text : {R"({"op":"delete","id":5})", R"(["delete",5])"}) {
    auto edit = read_review_edit(parse(text));
    ASSERT_TRUE(edit) << text << ": " << edit.error();
    EXPECT_EQ(edit->op, ReviewEditOp::Delete);
    EXPECT_EQ(edit->id, 5);
  }
  // The array form may stop before the sill, which then reads as 0.0.
  auto opening = read_review_edit(parse(R"(["create_opening",3,[1,2],0.9,2.1])"));
  ASSERT_TRUE(opening) << opening.error();
  EXPECT_EQ(opening->sill_m, 0.0);
  EXPECT_EQ(opening->center_m, (std::array<double, 2>{1, 2}));
  // The object form may leave out height and level. Both stay empty in the record, and the
  // defaults of 3 m and level 0 are filled in only when the wall is created.
  auto wall = read_review_edit(parse(R"({"op":"create_wall","start_m":[0,0],"end_m":[5,0]})"));
  ASSERT_TRUE(wall) << wall.error();
  EXPECT_FALSE(wall->height_m);
  EXPECT_FALSE(wall->level_index);
  // In the array form the same two fields must hold their places as null; the error table below
  // shows that stopping after the two points is refused.
  auto nulls = read_review_edit(parse(R"(["create_wall",[0,0],[5,0],null,null])"));
  ASSERT_TRUE(nulls) << nulls.error();
  EXPECT_FALSE(nulls->height_m);
  // Null is treated differently from field to field here: the arc's level becomes 0 while reading,
  // whereas its width stays empty.
  auto arc = read_review_edit(parse(R"(["create_arc_wall",[0,0],[1,1],[2,0],null,null])"));
  ASSERT_TRUE(arc) << arc.error();
  EXPECT_EQ(arc->arc.level_index, 0u);
  EXPECT_FALSE(arc->arc.width_m);
  // An explicit null is a real value for a parameter. Leaving the key out is an error instead,
  // covered by the "missing field" case below.
  auto value =
      read_review_edit(parse(R"({"op":"set_parameter","id":1,"param":"Mark","value":null})"));
  ASSERT_TRUE(value) << value.error();
  EXPECT_TRUE(value->value.is_null());
  // The three faces a lock may name. The digit is spliced in as bare text between the opening part
  // and the closing brace, so JSON sees a number and not a string.
  for (std::string_view face : {"-1", "0", "1"}) {
    const std::string text =
        std::string(R"({"op":"lock_wall_to_grid","wall_id":1,"grid":"A","offset_m":0,"face":)") +
        std::string(face) + "}";
    EXPECT_EQ(read_error(text), "accepted") << face;
  }
}

TEST(ReviewEditRecord, ReadingErrorsFollowTheTagThenTheKeysThenTheMissingFields) {
  // Many cases hold two faults or sit on a limit, to pin down which check speaks first and where
  // the range ends. For example, 5.0 is refused as an id although it is whole, and
  // 9223372036854775808 is one more than a signed 64-bit integer can hold.
  const struct {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {R"({"op":"delete","id":5.0})", "invalid type: floating point `5.0`, expected i64"},
      {R"({"op":"delete","id":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"op":"delete","id":5,"note":1})", "unknown field `note`, expected `id`"},
      {R"({"id":5})", "missing field `op`"},
      {R"([])", "missing field `op`"},
      {R"({"op":"Delete","id":5})",
       "unknown variant `Delete`, expected one of `set_parameter`, `change_type`, `move`, "
       "`delete`, `create_wall`, `create_arc_wall`, `create_opening`, `place_hosted_door`, "
       "`lock_wall_to_grid`, `unlock_wall_grid`, `move_locked_grid`"},
      {R"({"op":3})", "invalid type: integer `3`, expected variant identifier"},
      {R"({"op":"erase","a":[],"b":{}})", "unknown variant `erase`"},
      // "aa" sorts before "id": the unknown key is reported, not the bad id.
      {R"({"op":"delete","id":"5","aa":1})", "unknown field `aa`, expected `id`"},
      {R"(["delete"])",
       "invalid length 0, expected struct variant ReviewEdit::Delete with 1 element"},
      {R"(["delete",5,6])", "invalid length 2, expected 1 element in sequence"},
      {R"(["create_wall",[0,0],[5,0]])",
       "invalid length 2, expected struct variant ReviewEdit::CreateWall with 4 elements"},
      {R"({"op":"create_wall","start_m":[0,0],"end_m":[5,0],"level_index":-1})",
       "invalid value: integer `-1`, expected usize"},
      {R"({"op":"move","id":1,"delta_m":[1,2]})",
       "invalid length 2, expected an array of length 3"},
      {R"({"op":"move","id":1,"delta_m":[1,2,3,4]})", "invalid length 4"},
      {R"({"op":"move","id":1,"delta_m":[1,"2",3]})", "invalid type: string \"2\", expected f64"},
      {R"({"op":"lock_wall_to_grid","wall_id":1,"grid":"A","face":200,"offset_m":0})",
       "invalid value: integer `200`, expected i8"},
      {R"({"op":"set_parameter","id":1,"param":"Mark"})", "missing field `value`"},
      {R"({"op":"move_locked_grid","grid":7,"delta_m":1})",
       "invalid type: integer `7`, expected a string"},
      {R"("delete")", "expected internally tagged enum ReviewEdit"},
  };
  // Compares by substring, so a case may quote only the telling part of a message, such as
  // "unknown variant `erase`" without the list of accepted tags.
  for (const auto& c : cases) {
    const std::string error = read_error(c.text);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << "\n  gave: " << error;
  }
}

// A bare element with a unit box. It gets no wall line here, so tests that need wall geometry must
// add it themselves.
Element element(ElementId id, std::string ifc) {
  Element e;
  e.id = id;
  e.ifc = std::move(ifc);
  e.lo = {0, 0, 0};
  e.hi = {1, 1, 1};
  return e;
}

// The shared starting point: walls 3, 5 and 8 on a model with a single level, index 0. Tests use
// 17 as the id that does not exist and 9 as the level out of range, so keep both free when adding
// to it.
Model small_model() {
  Model model;
  model.name = "Дом";
  model.levels = {{0, "Уровень 1", 0.0}};
  for (ElementId id : {3, 5, 8}) model.elements[id] = element(id, "IFCWALL");
  model.rvt_version = 2023;
  model.document_kind = "rvt";
  return model;
}

// Reads a JSON array of records in either form. The parsed list has a name so that it lives
// through the whole loop, and value() throws if a record cannot be read, which keeps reading
// errors apart from the refusals under test.
std::vector<ReviewEdit> edits(std::string_view text) {
  std::vector<ReviewEdit> out;
  const JsonValue list = parse(text);
  for (const JsonValue& value : *list.as_array()) out.push_back(read_review_edit(value).value());
  return out;
}

// Sets the language before each test instead of relying on what an earlier one left, because
// several refusals compared below are in Russian.
class IssueEdits : public ::testing::Test {
 protected:
  void SetUp() override { set_current_language(Language::Russian); }
};

TEST_F(IssueEdits, TheFirstRefusalEndsTheBatchWithItsPosition) {
  Model model = small_model();
  // Only the middle edit is bad. Its position is reported counting from 1, and wall 5 must survive
  // because the third edit is not reached.
  auto batch = apply_issue_edit_batch(model, edits(R"([["delete",3],["delete",17],["delete",5]])"));
  ASSERT_FALSE(batch);
  EXPECT_EQ(batch.error(), "Edit 2: Element 17 is absent from the open model.");
  EXPECT_TRUE(model.element(5)) << "the edit after the refusal was applied";

  // The two moves by 1e308 differ only in their target: wall 3 exists and reaches the range check,
  // while 17 is stopped earlier by the lookup. The opening on 17 ends at that same lookup, before
  // any cut is tried.
  const struct {
    std::string_view edits;
    std::string_view error;
  } cases[] = {
      {R"([["move",3,[1e308,0,0]]])",
       "Edit 1: Displacement exceeds the supported coordinate range."},
      {R"([["move",17,[1e308,0,0]]])", "Edit 1: Element 17 is absent from the open model."},
      // No wall template is reported before the bad level.
      {R"([{"op":"create_wall","start_m":[0,0],"end_m":[4,0],"level_index":9}])",
       "Edit 1: The model has no native wall template."},
      {R"([["create_opening",17,[0,0],1,2]])", "Edit 1: Element 17 is absent from the open model."},
      {R"([["move_locked_grid","A",1.0]])", "Edit 1: Нужна прямая ось уже сохранённого RVT."},
      {R"([["unlock_wall_grid",3]])", "Edit 1: У стены нет привязки DORVEK."},
  };
  for (const auto& c : cases) {
    // Each case starts from a new model, so no result depends on the order of the table.
    Model fresh = small_model();
    auto refused = apply_issue_edit_batch(fresh, edits(c.edits));
    ASSERT_FALSE(refused) << c.edits;
    EXPECT_EQ(refused.error(), c.error);
  }
}

TEST_F(IssueEdits, SeveralEditsLeaveOneUndoStepAndOneUndoRevertsThemAll) {
  Model model = small_model();
  // Depths are compared with this starting value rather than with a fixed number, so the test
  // holds whatever history a new model begins with.
  const std::size_t before = model.history->undo.size();
  auto batch = apply_issue_edit_batch(model, edits(R"([["delete",3],["delete",5]])"));
  ASSERT_TRUE(batch) << batch.error();
  ASSERT_EQ(batch->size(), 2u);
  // The handler inserts "op" before "id", yet the text has "id" first: the expected strings here
  // follow key order, not the order of insertion.
  EXPECT_EQ(json::to_json(*batch->begin(), json::JsonLayout::Compact).value(),
            R"({"id":3,"op":"delete"})");
  EXPECT_EQ(model.history->undo.size(), before + 1);
  EXPECT_FALSE(model.element(3));
  // A single undo must bring back both walls; if the steps were not grouped, it would restore only
  // the last one deleted.
  model.undo();
  EXPECT_TRUE(model.element(3));
  EXPECT_TRUE(model.element(5));

  // A batch of one must also add exactly one step. The depth taken above still applies because
  // both models come from small_model.
  Model single = small_model();
  ASSERT_TRUE(apply_issue_edit_batch(single, edits(R"([["delete",8]])")));
  EXPECT_EQ(single.history->undo.size(), before + 1);
}

TEST_F(IssueEdits, WallToGridEditsLockAndUnlockAsOneStep) {
  // Wall 3 along x, 0.5 ft thick, 2 ft above grid "A"; a grid of no length.
  Model model = small_model();
  model.elements[3].wall_line = WallLine{{0, 0, 0}, {10, 0, 0}, 10, 0.5};
  model.elements[3].level = 0;
  test::make_walls_lockable(model, {3});
  // Grid "A" runs along y = -2 and is drawn from x = 10 to x = 0. Grid "P" begins and ends at (1,
  // 1), so no direction can be worked out for it.
  model.wall_grid.grids = {{11, GridRecord{"A", {10, -2}, {0, -2}, 0, 10}},
                           {12, GridRecord{"P", {1, 1}, {1, 1}, 0, 10}}};
  const std::size_t before = model.history->undo.size();
  // The offsets match where the wall already stands. Its faces lie 0.25 ft either side of y = 0,
  // so from the grid at y = -2 they are 1.75 ft and 2.25 ft away, which is 0.5334 m for face -1
  // and 0.6858 m for face 1.
  auto batch = apply_issue_edit_batch(
      model,
      edits(R"([{"op":"lock_wall_to_grid","wall_id":3,"grid":"A","face":-1,"offset_m":0.5334},
                       {"op":"unlock_wall_grid","wall_id":3},
                       ["lock_wall_to_grid",3,"A",1,0.6858]])"));
  ASSERT_TRUE(batch) << batch.error();
  EXPECT_EQ(json::to_json((*batch)[0], json::JsonLayout::Compact).value(),
            R"({"face":-1,"grid":"A","offset_m":0.5334,"op":"lock_wall_to_grid","wall_id":3})");
  EXPECT_EQ(json::to_json((*batch)[1], json::JsonLayout::Compact).value(),
            R"({"op":"unlock_wall_grid","wall_id":3})");
  EXPECT_EQ(model.history->undo.size(), before + 1);
  // Face 1 comes from the third edit, which shows that the edits ran in order and the second lock
  // took hold after the unlock.
  EXPECT_EQ(model.wall_grid.locks.at(3).face, 1);
  // Undoing the grouped step goes back past both locks and the unlock, to the state with no lock
  // at all.
  model.undo();
  EXPECT_TRUE(model.wall_grid.locks.empty());
  // A grid without a direction is refused before the model is asked.
  Model flat = model;
  // This text is produced after the grid lookup has succeeded, so the test also shows that "P" is
  // found by name and fails on its direction alone.
  auto refused = apply_issue_edit_batch(flat, edits(R"([["move_locked_grid","P",0.1]])"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Edit 1: Не удалось определить направление оси.");
}

// A channel the test reads as the frame does.
struct Channel {
  mcp::ReplySender<IssueEditMessage> sender;
  mcp::ReplyReceiver<IssueEditMessage> receiver;
  // The factory returns both ends as one pair. Delegating lets the other constructor move each
  // half into its own member, where calling the factory once per member would give ends of two
  // different channels.
  Channel() : Channel(mcp::make_reply_channel<IssueEditMessage>()) {}
  explicit Channel(
      std::pair<mcp::ReplySender<IssueEditMessage>, mcp::ReplyReceiver<IssueEditMessage>> ends)
      : sender(std::move(ends.first)), receiver(std::move(ends.second)) {}
  // Does not wait. That is enough because these tests call run_issue_edit_job on their own thread,
  // so its message has been sent by the time take runs. An open but empty channel fails the
  // expectation, and a closed one comes back as the refusal "closed".
  IssueEditMessage take() {
    bool closed = false;
    std::optional<IssueEditMessage> message = receiver.try_receive(closed);
    EXPECT_TRUE(message || closed);
    return message ? std::move(*message) : std::unexpected(std::string("closed"));
  }
};

// Stands in for save_native, counting its calls and returning the given refusals; an empty list
// means the check passes. The counter is shared because the writer is moved into a job that is
// gone before the test reads the count.
IssueEditWriter counting_writer(std::shared_ptr<int> runs, UnwritableEdits refusals = {}) {
  return [runs, refusals](const Model&) -> std::expected<NativeSave, std::string> {
    ++*runs;
    NativeSave save;
    save.unwritable = refusals;
    return save;
  };
}

TEST_F(IssueEdits, TheWorkerHandsBackTheStagedModelOnlyForACompletion) {
  for (const bool preview : {true, false}) {
    Channel channel;
    auto runs = std::make_shared<int>(0);
    // The values follow the declaration order of IssueEditJob, so a field added in the middle
    // shifts them all. Here {} is no redraw callback, nullptr no cancel flag and nullopt no
    // deadline.
    run_issue_edit_job({std::move(channel.sender),
                        edits(R"([["delete",3]])"),
                        small_model(),
                        {},
                        preview,
                        nullptr,
                        counting_writer(runs),
                        std::nullopt});
    IssueEditMessage message = channel.take();
    ASSERT_TRUE(message) << message.error();
    EXPECT_EQ(message->results.size(), 1u);
    EXPECT_EQ(message->staged.has_value(), !preview);
    if (!preview) {
      EXPECT_FALSE(message->staged->element(3));
    }
    // The writer runs once in both rounds: a preview is checked as fully as a completion and
    // differs only in not returning the model.
    EXPECT_EQ(*runs, 1);
  }
}

TEST_F(IssueEdits, TheWorkerReportsTheBatchAndTheWritersRefusals) {
  {
    Channel channel;
    auto runs = std::make_shared<int>(0);
    // Two deletes succeed on the staged copy before the third is refused. Although this is a
    // completion, the reply is only the error text, so the half-edited copy is not handed back.
    run_issue_edit_job({std::move(channel.sender),
                        edits(R"([["delete",3],["delete",5],["delete",17]])"),
                        small_model(),
                        {},
                        false,
                        nullptr,
                        counting_writer(runs),
                        std::nullopt});
    IssueEditMessage message = channel.take();
    ASSERT_FALSE(message);
    EXPECT_EQ(message.error(), "Edit 3: Element 17 is absent from the open model.");
    EXPECT_EQ(*runs, 0) << "the writer ran after a refused batch";
  }
  {
    Channel channel;
    auto runs = std::make_shared<int>(0);
    int redraws = 0;
    // The edit itself is valid and the writer returns normally, but with two refusals in its list.
    // That still fails the job, and the pairs are joined as "label: reason" with commas between
    // them.
    run_issue_edit_job({std::move(channel.sender), edits(R"([["delete",3]])"), small_model(),
                        [&] { ++redraws; }, true, nullptr,
                        counting_writer(runs, {{"Стена 3", "причина 1"}, {"Дверь 9", "причина 2"}}),
                        std::nullopt});
    IssueEditMessage message = channel.take();
    ASSERT_FALSE(message);
    EXPECT_EQ(message.error(),
              "The native RVT writer refused the staged model: Стена 3: причина 1, Дверь 9: "
              "причина 2");
    // The redraw is requested after a refusal too, so the window gets to see the error.
    EXPECT_EQ(redraws, 1);
  }
}

TEST_F(IssueEdits, ACancelledCheckStopsBeforeTheNextEditAndBeforeTheWriter) {
  // The flag is set before the job starts, so the batch's look before its first edit ends it and
  // the writer count stays at 0.
  auto cancel = std::make_shared<std::atomic<bool>>(true);
  Channel channel;
  auto runs = std::make_shared<int>(0);
  run_issue_edit_job({std::move(channel.sender),
                      edits(R"([["delete",3]])"),
                      small_model(),
                      {},
                      false,
                      cancel,
                      counting_writer(runs),
                      std::nullopt});
  IssueEditMessage message = channel.take();
  ASSERT_FALSE(message);
  EXPECT_EQ(message.error(), kIssueEditCancelled);
  EXPECT_EQ(*runs, 0);

  // Set while the edits are applied: the writer never runs.
  auto late = std::make_shared<std::atomic<bool>>(false);
  Channel second;
  auto second_runs = std::make_shared<int>(0);
  IssueEditWriter writer = counting_writer(second_runs);
  Model model = small_model();
  std::vector<ReviewEdit> batch = edits(R"([["delete",3],["delete",5]])");
  // Splitting the batch over two calls lets the flag be set between two edits at a known moment,
  // without a second thread. Wall 3 goes in the first call, and wall 5 must remain after the
  // second.
  auto results = apply_issue_edit_batch(model, std::span(batch).first(1), late.get());
  ASSERT_TRUE(results);
  late->store(true);
  auto rest = apply_issue_edit_batch(model, std::span(batch).subspan(1), late.get());
  ASSERT_FALSE(rest);
  EXPECT_EQ(rest.error(), kIssueEditCancelled);
  EXPECT_TRUE(model.element(5));

  // A requester that went away: the send fails quietly and the copy is freed.
  Channel gone;
  { auto dropped = std::move(gone.receiver); }
  // Nothing is asserted afterwards: the test passes if the call returns normally. It runs as a
  // completion so that the outcome being sent carries a whole model with nobody to take it.
  run_issue_edit_job({std::move(gone.sender),
                      edits(R"([["delete",3]])"),
                      small_model(),
                      {},
                      false,
                      nullptr,
                      counting_writer(std::make_shared<int>(0)),
                      std::nullopt});
}

}  // namespace
}  // namespace dorvek
