/*
 * Turns a selection, a section box or a two-corner area into an anchor paired with the context of
 * the view it was taken in. Each capture settles which view is shown and builds its geometry in
 * metres. It then passes the view and a centre point to capture_app_view_context, which gathers
 * the view inputs in a short-lived AppViewScene. A capture that cannot be made returns a
 * translated text for the user in place of the pair, and nothing here changes the application
 * object.
 */
#include "src/app/application/comment_capture.hpp"

#include <algorithm>
#include <cmath>

#include "quelmar/base/units.hpp"
#include "src/app/application/app.hpp"
#include "src/app/comments/anchor_capture.hpp"
#include "src/app/views/views_state.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_views.hpp"
#include "src/view3d/section_box_elements.hpp"

namespace dorvek {
namespace {

using quelmar::kMetresPerFoot;

// While the home screen is up no view counts as shown, even if a tab is active behind it.
std::optional<ViewRef> shown_view(const App& app) {
  return app.home.visible ? std::nullopt : app.active_view();
}

PointM centre_of(const BoxM& box) {
  return {(box.min[0] + box.max[0]) / 2, (box.min[1] + box.max[1]) / 2,
          (box.min[2] + box.max[2]) / 2};
}

}  // namespace

AppViewScene::AppViewScene(const App& app) {
  // The entries hold addresses of views inside elevation_views, so that list must keep its
  // elements in place while the scene is in use.
  for (const CompassElevation& elevation : app.views->elevation_views)
    sections_.push_back({elevation.number, elevation.name, elevation.elevation.line.is_section,
                         &elevation.elevation.view});
  scene_.model_open = app.model != nullptr;
  // Without a model the section views and the main camera are still filled in; only the saved
  // views, levels and grids stay empty.
  if (app.model) {
    for (const View3DDef& saved : app.model->views_3d) saved_views_.push_back(saved.id);
    scene_.levels = app.model->levels;
    scene_.grids = app.model->grids;
  }
  // Both lists must be complete before this point, since an entry pushed later would not reach the
  // scene.
  scene_.section_views = sections_;
  scene_.saved_3d_view_ids = saved_views_;
  scene_.main_view = &app.views->view3d;
  scene_.scene_origin = app.views->view3d_state.scene_origin;
}

CapturedTab captured_tab(const App& app, const ViewRef& view) {
  CapturedTab tab{view, app.model ? app.view_tab_title(view) : std::string(), std::nullopt};
  const bool plan =
      view.kind == ViewRef::Kind::FloorPlan || view.kind == ViewRef::Kind::CeilingPlan;
  // The index is cast to unsigned below, so a negative value has to be ruled out first: -1 would
  // become a huge level number.
  if (plan && app.views->plan_views && view.value >= 0) {
    if (const PlanViewState* state = app.views->plan_views->find_state(
            static_cast<std::uint64_t>(view.value), view.kind == ViewRef::Kind::CeilingPlan))
      tab.plan = PlanCamera{state->center_mm, state->scale, state->canvas_size};
  }
  return tab;
}

std::expected<ViewContext, std::string> capture_app_view_context(
    const App& app, const ViewRef& view, std::optional<std::int64_t> level_hint,
    std::optional<PointM> point_m) {
  const AppViewScene scene(app);
  return capture_view_context(scene.scene(), captured_tab(app, view), level_hint, point_m);
}

AnchorCapture capture_elements_anchor(const App& app, std::span<const std::int64_t> ids) {
  if (!app.model) return std::unexpected(std::string(tr("Откройте модель.")));
  const std::optional<ViewRef> view = shown_view(app);
  if (!view) return std::unexpected(std::string(tr("Откройте вид модели.")));
  ElementsAnchor anchor;
  // Ids the model does not know are dropped silently; only when none is left does the capture
  // fail.
  for (std::int64_t id : ids)
    if (const Element* element = app.model->element(id))
      anchor.elements.push_back(element_context_of(*app.model, *element));
  if (anchor.elements.empty())
    return std::unexpected(
        std::string(tr("Выберите один или несколько элементов на виде модели.")));
  // Starts from the first element's level and gives it up at the first difference. Levels 3, 3, 5
  // end with none, and so do 3, 5, 3, because a later match does not bring the level back.
  std::optional<std::int64_t> level = anchor.elements.front().level_id;
  for (const ElementContext& context : anchor.elements)
    if (context.level_id != level) level.reset();
  // The anchor is moved from here on, so the level had to be worked out above.
  Anchor taken(std::move(anchor));
  std::optional<PointM> centre;
  // Elements without bounds do not stop the capture; the context is then taken without a point.
  if (const auto bounds = anchor_bounds(taken)) centre = centre_of(*bounds);
  auto context = capture_app_view_context(app, *view, level, centre);
  if (!context) return std::unexpected(std::move(context.error()));
  return std::pair<Anchor, ViewContext>{std::move(taken), std::move(*context)};
}

AnchorCapture capture_section_box_anchor(const App& app) {
  const std::optional<ViewRef> view = shown_view(app);
  // The section box is read from the main 3D camera, which these two kinds of tab show, so plans
  // and sections are refused.
  if (!view || (view->kind != ViewRef::Kind::Default3d && view->kind != ViewRef::Kind::SavedView))
    return std::unexpected(std::string(tr("Откройте 3D-вид.")));
  const std::optional<SectionBox>& box = app.views->view3d.section_box;
  if (!box)
    return std::unexpected(
        std::string(tr("Включите и подгоните границы 3D-вида вокруг места замечания.")));
  const auto bounds = section_box_bounds_m(*box, app.views->view3d_state.scene_origin);
  if (!bounds) return std::unexpected(std::string(tr("Границы 3D-вида не определены.")));
  auto context = capture_app_view_context(app, *view, std::nullopt, centre_of(*bounds));
  if (!context) return std::unexpected(std::move(context.error()));
  if (!app.model || !app.scene) return std::unexpected(std::string(tr("Откройте модель.")));
  AreaAnchor area;
  area.min_m = bounds->min;
  area.max_m = bounds->max;
  area.element_ids = elements_in_section_box(app.views->view3d_state, *app.scene, *box,
                                             app.views->hidden_elements);
  // Records with the camera that the ids were matched by element bounds. A context whose camera is
  // missing or is not a JSON object goes without the note.
  if (context->camera)
    if (json::JsonObject* camera = context->camera->as_object())
      camera->insert("element_ids_match", json::JsonValue("intersecting_element_bounds"));
  return std::pair<Anchor, ViewContext>{Anchor(std::move(area)), std::move(*context)};
}

AnchorCapture capture_area_anchor(const App& app, const PointM& a, const PointM& b) {
  if (!app.model) return std::unexpected(std::string(tr("Откройте модель.")));
  const std::optional<ViewRef> view = shown_view(app);
  if (!view) return std::unexpected(std::string(tr("Откройте вид модели.")));
  BoxM box;
  // Sorts the corners axis by axis, so they may come in either order: (5, 0, 2) and (1, 3, 2) give
  // min (1, 0, 2) and max (5, 3, 2).
  for (std::size_t i = 0; i < 3; ++i) {
    // A NaN stays in the box, where the anchor check refuses it.
    box.min[i] = a[i] < b[i] || std::isnan(a[i]) ? a[i] : b[i];
    // Mirrors the test above, so a NaN in either corner lands in both min and max of that axis.
    box.max[i] = a[i] < b[i] || std::isnan(b[i]) ? b[i] : a[i];
  }
  AreaAnchor area;
  area.min_m = box.min;
  area.max_m = box.max;
  if (valid_box(box.min, box.max)) {
    for (const auto& [id, element] : app.model->elements) {
      if (app.views->hidden_elements.contains(id)) continue;
      bool meets = true;
      // Element boxes are in feet and the area in metres. Touching counts as meeting: an element
      // ending at 10 ft, or 3.048 m, meets an area starting at 3.0 m but not one starting at 3.1
      // m. The loop stops at the first axis that separates them.
      for (std::size_t i = 0; i < 3 && meets; ++i)
        meets = element.lo[i] * kMetresPerFoot <= box.max[i] &&
                element.hi[i] * kMetresPerFoot >= box.min[i];
      if (meets) area.element_ids.push_back(id);
    }
  }
  auto context = capture_app_view_context(app, *view, std::nullopt, centre_of(box));
  if (!context) return std::unexpected(std::move(context.error()));
  return std::pair<Anchor, ViewContext>{Anchor(std::move(area)), std::move(*context)};
}

}  // namespace dorvek
