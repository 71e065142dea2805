#pragma once

// The window's side of taking a comment's anchor: the view inputs a capture
// reads, gathered from the application object, and the anchors taken from
// the 3D section box and from an area box.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "src/app/comments/anchor_outline.hpp"
#include "src/app/comments/anchor_pick.hpp"
#include "src/app/comments/comment_draft.hpp"
#include "src/app/comments/view_context.hpp"
#include "src/plan_view/show_plan_view.hpp"
#include "src/review_issues/review_history.hpp"

struct ImDrawList;

namespace dorvek {

struct App;

// The capture inputs of the open document; refers into `app`, so it lives
// no longer than the frame it was made in.
class AppViewScene {
 public:
  explicit AppViewScene(const App& app);
  AppViewScene(const AppViewScene&) = delete;
  AppViewScene& operator=(const AppViewScene&) = delete;

  const ViewCaptureScene& scene() const { return scene_; }

 private:
  std::vector<SectionViewInfo> sections_;
  std::vector<std::int64_t> saved_views_;
  ViewCaptureScene scene_;
};

// The tab with its title and, for a plan that was drawn, its framing.
CapturedTab captured_tab(const App& app, const ViewRef& view);

std::expected<ViewContext, std::string> capture_app_view_context(
    const App& app, const ViewRef& view, std::optional<std::int64_t> level_hint,
    std::optional<PointM> point_m);

// The elements the model knows among `ids`, in that order, with the
// active view's context at their common level and the centre of their box.
AnchorCapture capture_elements_anchor(const App& app, std::span<const std::int64_t> ids);

// The active 3D view's section box as an area with the elements that meet it.
AnchorCapture capture_section_box_anchor(const App& app);

// The box between two corners (metres) with the shown elements whose boxes
// meet it, in the active view's context.
AnchorCapture capture_area_anchor(const App& app, const PointM& a, const PointM& b);

// A point or an outline picked in a view as an area, with the elements
// found under the pick, in the active view's context.
AnchorCapture capture_picked_area(const App& app, const PickedArea& picked,
                                  std::vector<std::int64_t> element_ids);

// While pick mode is on, a plan's click or rectangle (of the plan of level
// index `level`), or a 3D view's click, becomes the draft's anchor instead
// of a selection; true when the pick was taken so.
bool take_plan_comment_pick(App& app, std::uint64_t level, const ShowPlanViewResult& result);
bool take_3d_comment_pick(App& app, const View3d& view);

// The markers of the open model's issues over the canvas of the active tab:
// each anchored element's box in its issue's state colour, the shown
// issue's in orange.
void paint_comment_markers(const App& app, ImDrawList& draw, const CanvasRect& canvas,
                           const ViewRef& tab);

// Outlines the focused issue's anchor, else the draft's, over the canvas of
// the active tab `tab`, when the anchor belongs to that view.
void paint_issue_anchor(const App& app, ImDrawList& draw, const CanvasRect& canvas,
                        const ViewRef& tab);

// The window's comment commands (ribbon, keyboard, panel).
void run_comment_command(App& app, CommentCommand command);
// Run at the top of every panel frame and after a draft reset.
void sync_comment_anchor_with_selection(App& app);
// Selects, opens and frames an issue's anchor and says what could be shown.
void show_issue_anchor(App& app, const Anchor& anchor, const ViewContext& view);
// The issue shown as its card's "Показать" and an agent's show do it: its
// anchor shown, the panel open, the issue focused (its element marked in the
// highlight colour, its anchor outlined) and the selection remembered.
void show_and_focus_issue(App& app, const Issue& issue);
// The comments panel, once per frame; nothing while it is closed.
void comments_panel_ui(App& app);

}  // namespace dorvek
