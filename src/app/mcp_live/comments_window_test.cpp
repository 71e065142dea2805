// The window's comment commands and the way back to an issue's anchor, on
// the hand-made model the live bridge tests open.

#include <gtest/gtest.h>

#include "src/app/application/comment_capture.hpp"
#include "src/app/mcp_live/live_bridge_test_support.hpp"
#include "src/app/views/views_state.hpp"

namespace dorvek {
namespace {

class CommentsWindow : public test::LiveBridge {
 protected:
  void SetUp() override {
    LiveBridge::SetUp();
    open_model();
    app.open_view(ViewRef::default_3d());
  }
};

TEST_F(CommentsWindow, CommandsAnchorTheDraftOrSayWhyNot) {
  CommentDraft& draft = app.comment_draft;
  run_comment_command(app, CommentCommand::AnchorToSelection);
  EXPECT_TRUE(draft.panel_open);
  EXPECT_EQ(draft.anchor_message, "Выберите один или несколько элементов на виде модели.");
  EXPECT_FALSE(draft.anchor);

  app.selection = {5, 3, 77};  // 77 is no element of the model
  run_comment_command(app, CommentCommand::AnchorToSelection);
  ASSERT_TRUE(draft.anchor);
  const auto& elements = std::get<ElementsAnchor>(draft.anchor->anchor).elements;
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0].id, 3);
  EXPECT_EQ(elements[1].id, 5);
  EXPECT_EQ(draft.anchor->view.kind, "3d");
  EXPECT_FALSE(draft.anchor_message);

  // The section box is off: refused, the anchor stays.
  const DraftAnchor before = *draft.anchor;
  run_comment_command(app, CommentCommand::AnchorToViewBounds);
  EXPECT_EQ(draft.anchor_message, "Включите и подгоните границы 3D-вида вокруг места замечания.");
  EXPECT_EQ(draft.anchor, before);

  // During an edit only opening the panel goes on.
  draft.editing = IssueEditing{1, 1};
  run_comment_command(app, CommentCommand::PickPointOrArea);
  EXPECT_FALSE(draft.pick_mode);
  EXPECT_EQ(draft.anchor_message, "Сохраните или отмените редактирование замечания.");
}

TEST_F(CommentsWindow, ShowingAnAnchorSelectsWhatIsLeftAndFramesIt) {
  ElementContext kept;
  kept.id = 3;
  ElementContext gone;
  gone.id = 99;
  ViewContext view;
  view.kind = "3d";
  view.name = "{3D}";
  show_issue_anchor(app, Anchor(ElementsAnchor{{kept, gone}}), view);
  EXPECT_EQ(app.selection, (std::set<std::int64_t>{3}));
  EXPECT_EQ(app.status,
            "Часть отмеченных элементов отсутствует в текущей модели. Показана сохранённая "
            "привязка.");

  // A point is framed on its padded box: the orbit target on the point.
  const PointM point{3.0, 4.0, 1.5};
  show_issue_anchor(app, Anchor(AreaAnchor{point, point, {}, {}}), view);
  EXPECT_EQ(app.status, "Показана привязка замечания.");
  EXPECT_TRUE(app.selection.empty());
  const glm::vec3 expected = app.views->view3d_state.to_scene(
      std::array<double, 3>{3.0 / 0.3048, 4.0 / 0.3048, 1.5 / 0.3048});
  EXPECT_NEAR(app.views->view3d.target.x, expected.x, 1e-3);
  EXPECT_NEAR(app.views->view3d.target.y, expected.y, 1e-3);
  EXPECT_NEAR(app.views->view3d.target.z, expected.z, 1e-3);

  // A plan context opens its level's plan, framed on the point.
  ViewContext plan;
  plan.kind = "plan";
  plan.level_id = 7;
  show_issue_anchor(app, Anchor(AreaAnchor{point, point, {}, {}}), plan);
  EXPECT_EQ(app.active_view(), ViewRef::floor_plan(1));
}

}  // namespace
}  // namespace dorvek
