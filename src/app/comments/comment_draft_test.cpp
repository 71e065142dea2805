/*
 * Covers the draft together with the code that supplies its anchors: bounds of anchors and section
 * boxes, the context taken from a model element, and the draft's reactions to captures, selection
 * changes, commands and resets. Small builders make contexts, anchors and views, and a fake
 * capture returns an anchor with a chosen id, so a test can tell which call produced the anchor it
 * sees. The draft tests put fields into a non-default state first, because a field that was
 * already empty could not show that it had been cleared.
 */
#include "src/app/comments/comment_draft.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "src/app/comments/anchor_capture.hpp"
#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

constexpr double kFt = 0.3048;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Bounds are optional so that a case can describe an element without a box.
ElementContext context(std::int64_t id, std::optional<PointM> min, std::optional<PointM> max) {
  ElementContext c;
  c.id = id;
  c.min_m = min;
  c.max_m = max;
  return c;
}

Anchor elements_anchor(std::vector<ElementContext> contexts) {
  return Anchor(ElementsAnchor{std::move(contexts)});
}

ViewContext view_named(std::string name) {
  ViewContext v;
  v.kind = "3d";
  v.name = std::move(name);
  return v;
}

TEST(AnchorBounds, OnlyValidBoxesCount) {
  struct Case {
    const char* what;
    Anchor anchor;
    std::optional<BoxM> bounds;
  };
  // In the first row no single element has the expected box: min x -1 and max y 3 come from
  // element 2, while max x 1 comes from element 1. In the second row element 2 is inverted on x
  // alone (2 > 1), which is enough to leave out its whole box.
  const Case cases[] = {
      {"union of two element boxes",
       elements_anchor({context(1, PointM{0, 0, 0}, PointM{1, 1, 1}),
                        context(2, PointM{-1, 2, 0}, PointM{0, 3, 5})}),
       BoxM{{-1, 0, 0}, {1, 3, 5}}},
      {"a NaN box and an inverted one are skipped",
       elements_anchor({context(1, PointM{kNaN, 0, 0}, PointM{1, 1, 1}),
                        context(2, PointM{2, 2, 2}, PointM{1, 3, 3}),
                        context(3, PointM{4, 4, 4}, PointM{5, 5, 5})}),
       BoxM{{4, 4, 4}, {5, 5, 5}}},
      {"only unusable boxes give none",
       elements_anchor({context(1, PointM{kNaN, 0, 0}, PointM{1, 1, 1}),
                        context(2, std::nullopt, std::nullopt)}),
       std::nullopt},
      {"an area's own box", Anchor(AreaAnchor{{0, 0, 0}, {2, 2, 0}, {}, {}}),
       BoxM{{0, 0, 0}, {2, 2, 0}}},
      {"an inverted area", Anchor(AreaAnchor{{3, 0, 0}, {2, 2, 0}, {}, {}}), std::nullopt},
  };
  // Compares optionals, so a row expecting no bounds fails if a box is returned, and the other way
  // round.
  for (const Case& c : cases) EXPECT_EQ(anchor_bounds(c.anchor), c.bounds) << c.what;
}

TEST(AnchorBounds, SectionBoxBoundsIncludeTheSceneOrigin) {
  SectionBox box;
  box.centre = {0, 0, 0};
  box.rotation = {static_cast<float>(M_PI / 2), 0, 0};  // a quarter turn about z
  // The box is 4 ft long on x and 2 ft on y, so the quarter turn visibly swaps the two extents.
  box.min = {-2, -1, -1};
  box.max = {2, 1, 1};
  const auto bounds = section_box_bounds_m(box, {10, 0, 0});
  ASSERT_TRUE(bounds);
  // After the turn x reaches 1 ft either side of the centre, and the 10 ft origin moves that to 9
  // and 11 ft. The long side now lies on y, from -2 ft.
  EXPECT_NEAR(bounds->min[0], 9 * kFt, 1e-6);
  EXPECT_NEAR(bounds->max[0], 11 * kFt, 1e-6);
  EXPECT_NEAR(bounds->min[1], -2 * kFt, 1e-6);
  // An infinite centre must give no bounds, even though the box's own extents are still finite.
  box.centre.x = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(section_box_bounds_m(box, {0, 0, 0}));
}

TEST(ElementContextOf, LevelBoxAndParameters) {
  Model model;
  // Two levels are needed so that choosing by height can go wrong: element 6 has to land on the
  // second, not simply on the first in the list.
  model.levels = {{1, "Этаж 1", 0.0}, {2, "Этаж 2", 10.0}};
  Element listed(5, {});
  listed.ifc = "IFCWALL";
  listed.level = 2;
  listed.lo = {0, 0, 0};
  listed.hi = {1, 2, 3};
  listed.params = {{-1001, ParamValue{ParamValue::Text{"W-1"}}}};
  Element elsewhere(6, {});
  elsewhere.ifc = "IFCSLAB";
  elsewhere.level = 777;  // a level the list does not hold
  // The foot is 0.005 above the level at 10, so that level is the one under the element.
  elsewhere.lo = {0, 0, 10.005};
  // One NaN coordinate in the upper corner is enough to lose both corners, as checked below.
  elsewhere.hi = {kNaN, 1, 11};
  model.elements[5] = listed;
  model.elements[6] = elsewhere;

  const ElementContext a = element_context_of(model, model.elements.at(5));
  EXPECT_EQ(a.level_id, 2);
  ASSERT_TRUE(a.max_m);
  // The model's box is in feet and the context's in metres: 3 ft is 0.9144 m.
  EXPECT_NEAR((*a.max_m)[2], 3 * kFt, 1e-12);
  const json::JsonArray& instance = *a.parameters.find("instance")->as_array();
  ASSERT_EQ(instance.size(), 1u);
  const json::JsonObject& row = *instance[0].as_object();
  // Keys are gathered in the order the object yields them, so the comparison fixes their order as
  // well as their names.
  std::vector<std::string> keys;
  for (const json::JsonMember& member : row) keys.push_back(member.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "unit", "value"}));
  EXPECT_EQ(*row.find("id"), json::JsonValue(std::int64_t{-1001}));
  // The list of type parameters is present but empty, not left out.
  EXPECT_TRUE(a.parameters.find("type")->as_array()->empty());

  // An unknown level gives way to the level under the element's foot; a
  // box with a NaN is left out.
  const ElementContext b = element_context_of(model, model.elements.at(6));
  EXPECT_EQ(b.level_id, 2);
  EXPECT_FALSE(b.min_m);
  EXPECT_FALSE(b.max_m);
  // An anchor whose one element has no box has no bounds either.
  EXPECT_FALSE(anchor_bounds(elements_anchor({b})));
}

// Stands in for a successful capture: one element without a box, with the anchor first and the
// view second, as AnchorCapture expects.
AnchorCapture captured(std::int64_t id) {
  return std::pair<Anchor, ViewContext>{elements_anchor({context(id, {}, {})}), view_named("{3D}")};
}

TEST(CommentDraft, AStoredCaptureReplacesTheAnchorAndARefusalOnlyTellsWhy) {
  CommentDraft draft;
  draft.text = "Поднять";
  // Pick mode, the focused issue and the old message are set beforehand, so the checks below show
  // the capture clearing them.
  draft.pick_mode = true;
  draft.focused_issue = 4;
  draft.anchor_message = "old";
  apply_captured_anchor(draft, captured(7), 42, {7});
  ASSERT_TRUE(draft.anchor);
  EXPECT_EQ(std::get<ElementsAnchor>(draft.anchor->anchor).elements[0].id, 7);
  EXPECT_EQ(draft.model_revision, 42u);
  EXPECT_EQ(draft.selection_snapshot, (std::set<std::int64_t>{7}));
  EXPECT_FALSE(draft.pick_mode);
  EXPECT_FALSE(draft.focused_issue);
  EXPECT_FALSE(draft.anchor_message);
  // A new anchor must not cost the user the text already written.
  EXPECT_EQ(draft.text, "Поднять");

  const CommentDraft before = draft;
  // Revision 50 and selection {1, 2} differ from the stored 42 and {7}, so a refusal that saved
  // either of them would be noticed.
  apply_captured_anchor(draft, std::unexpected(std::string("Откройте 3D-вид.")), 50, {1, 2});
  EXPECT_EQ(draft.anchor_message, "Откройте 3D-вид.");
  draft.anchor_message.reset();
  EXPECT_EQ(draft.anchor, before.anchor);
  EXPECT_EQ(draft.model_revision, 42u);
  EXPECT_EQ(draft.selection_snapshot, before.selection_snapshot);
}

TEST(CommentDraft, FollowsTheSelectionOnlyWhileUntouched) {
  int captures = 0;
  std::int64_t next = 0;
  // Counts its calls, which separates "not captured" from "captured the same anchor again".
  const auto capture = [&]() -> AnchorCapture {
    ++captures;
    return captured(next);
  };
  CommentDraft draft;
  next = 3;
  // The draft starts with an empty snapshot and no anchor, so {3} is a change and is captured.
  follow_selection(draft, {3}, 1, capture);
  ASSERT_TRUE(draft.anchor);
  EXPECT_EQ(captures, 1);
  // The same selection again does nothing.
  follow_selection(draft, {3}, 1, capture);
  EXPECT_EQ(captures, 1);

  // With text and an anchor the anchor stays, but the snapshot moves on.
  draft.text = "Заменить дверь";
  next = 4;
  follow_selection(draft, {4}, 2, capture);
  EXPECT_EQ(captures, 1);
  // Element 3 is still anchored although the selection is now 4: text and anchor together protect
  // the draft.
  EXPECT_EQ(std::get<ElementsAnchor>(draft.anchor->anchor).elements[0].id, 3);
  EXPECT_EQ(draft.selection_snapshot, (std::set<std::int64_t>{4}));

  // Blank text follows; an empty selection drops an element anchor...
  draft.text = "  \n";
  next = 5;
  follow_selection(draft, {5}, 3, capture);
  EXPECT_EQ(std::get<ElementsAnchor>(draft.anchor->anchor).elements[0].id, 5);
  // An empty selection takes the branch that drops the anchor without calling the capture.
  follow_selection(draft, {}, 3, capture);
  EXPECT_FALSE(draft.anchor);

  // ...but keeps an area anchor.
  draft.anchor = DraftAnchor{view_named("{3D}"), Anchor(AreaAnchor{})};
  // Must differ from the empty selection passed next; with equal sets follow_selection would
  // return at once and the area anchor would survive untested.
  draft.selection_snapshot = {9};
  follow_selection(draft, {}, 3, capture);
  EXPECT_TRUE(draft.anchor);

  // Nothing follows in pick mode or during an edit.
  const int before = captures;
  // Pick mode returns before the snapshot moves, so {8} is still a change in the second call,
  // which therefore reaches the check for an edit.
  draft.pick_mode = true;
  follow_selection(draft, {8}, 3, capture);
  draft.pick_mode = false;
  draft.editing = IssueEditing{2, 5};
  follow_selection(draft, {8}, 3, capture);
  EXPECT_EQ(captures, before);
  EXPECT_TRUE(std::holds_alternative<AreaAnchor>(draft.anchor->anchor));
}

TEST(CommentDraft, CommandsDuringAnEditOnlyOpenThePanel) {
  // The expected messages are Russian literals, so the language has to be fixed before they are
  // compared.
  set_current_language(Language::Russian);
  struct Case {
    CommentCommand command;
    bool editing;
    bool pick_tab;
    CommentCommandStep step;
    bool pick_mode;
    std::optional<std::string> message;
  };
  const std::string busy = "Сохраните или отмените редактирование замечания.";
  // The rows with an edit also pass a tab that allows picking, so it is the edit that stops them
  // and not the tab. The last two rows differ in the tab alone: one starts pick mode, the other
  // explains what to open.
  const Case cases[] = {
      {CommentCommand::OpenPanel, true, true, CommentCommandStep::FollowSelection, false, {}},
      {CommentCommand::AnchorToSelection, true, true, CommentCommandStep::Nothing, false, busy},
      {CommentCommand::PickPointOrArea, true, true, CommentCommandStep::Nothing, false, busy},
      {CommentCommand::AnchorToViewBounds, true, true, CommentCommandStep::Nothing, false, busy},
      {CommentCommand::AnchorToSelection,
       false,
       true,
       CommentCommandStep::CaptureSelection,
       false,
       {}},
      {CommentCommand::AnchorToViewBounds,
       false,
       false,
       CommentCommandStep::CaptureSectionBox,
       false,
       {}},
      {CommentCommand::PickPointOrArea, false, true, CommentCommandStep::Nothing, true, {}},
      {CommentCommand::PickPointOrArea, false, false, CommentCommandStep::Nothing, false,
       "Откройте план или 3D-вид для выбора точки."},
  };
  for (const Case& c : cases) {
    CommentDraft draft;
    // Reload time and focused issue are filled in so that clearing them can be seen.
    draft.last_reload = std::chrono::steady_clock::now();
    draft.focused_issue = 3;
    if (c.editing) draft.editing = IssueEditing{1, 1};
    draft.text = "текст";
    const CommentCommandStep step = start_comment_command(draft, c.command, c.pick_tab);
    const auto what = static_cast<int>(c.command) * 10 + c.editing;
    EXPECT_EQ(step, c.step) << what;
    EXPECT_TRUE(draft.panel_open) << what;
    EXPECT_FALSE(draft.last_reload) << what;
    EXPECT_EQ(draft.pick_mode, c.pick_mode) << what;
    EXPECT_EQ(draft.anchor_message, c.message) << what;
    EXPECT_EQ(draft.text, "текст") << what;
    // The focused issue goes only when pick mode starts; the other commands leave it at 3.
    EXPECT_EQ(draft.focused_issue.has_value(), !c.pick_mode) << what;
  }
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

// Shows the difference between the two resets: a restart carries over the panel's open state,
// messages and reload time, while a full reset drops these as well.
TEST(CommentDraft, APanelRestartKeepsThePanelOpenWithItsMessages) {
  CommentDraft draft;
  draft.editing = IssueEditing{4, 2};
  draft.anchor = DraftAnchor{ViewContext{}, Anchor(AreaAnchor{})};
  draft.model_revision = 9;
  draft.text = "Сдвинуть дверь";
  // Set together with the fields around them, so that one wrongly carried over shows up in the
  // checks below.
  draft.voice_input = draft.focus_request = draft.dictation_request = true;
  draft.focused_issue = 4;
  draft.panel_message = "Передано в очередь MCP · 1";
  draft.anchor_message = "Замечание изменилось. Обновите список.";
  draft.last_reload = std::chrono::steady_clock::time_point(std::chrono::seconds(5));
  draft.selection_snapshot = {1, 2};
  draft.panel_open = true;
  draft.pick_mode = true;

  // Works on a copy, since the original serves both as the source of expected values and as the
  // input of the full reset at the end.
  CommentDraft restarted = draft;
  restart_panel_draft(restarted);
  // Starts from a default draft and fills in just the fields that should survive.
  CommentDraft expected;
  expected.panel_open = true;
  expected.panel_message = draft.panel_message;
  expected.anchor_message = draft.anchor_message;
  expected.last_reload = draft.last_reload;
  EXPECT_EQ(restarted.panel_open, expected.panel_open) << "a queued comment leaves the panel open";
  EXPECT_EQ(restarted.panel_message, expected.panel_message);
  EXPECT_EQ(restarted.anchor_message, expected.anchor_message);
  EXPECT_EQ(restarted.last_reload, expected.last_reload);
  // The optionals are tested for presence, so one leftover value makes the whole condition true
  // and fails the check.
  EXPECT_FALSE(restarted.editing || restarted.anchor || restarted.focused_issue);
  EXPECT_TRUE(restarted.text.empty() && restarted.selection_snapshot.empty());
  EXPECT_FALSE(restarted.voice_input || restarted.focus_request || restarted.dictation_request ||
               restarted.pick_mode);
  // Falls back from 9 to 0 together with the anchor it belonged to.
  EXPECT_EQ(restarted.model_revision, 0u);

  // The window's own reset (another path saved) closes the panel as well.
  reset_comment_draft(draft);
  // The original still had the panel open with both messages and a reload time, so this shows the
  // full reset removing what the restart kept.
  EXPECT_FALSE(draft.panel_open || draft.panel_message || draft.anchor_message ||
               draft.last_reload);
}

}  // namespace
}  // namespace dorvek
