// The comments' part of the view area: a click or a dragged rectangle taken
// as the draft's anchor while pick mode is on, and the outline of the
// focused issue's anchor (or the draft's) painted over the view it belongs
// to.

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/comment_capture.hpp"
#include "src/app/comments/anchor_capture.hpp"
#include "src/app/comments/anchor_outline.hpp"
#include "src/app/comments/anchor_pick.hpp"
#include "src/app/comments/comment_markers.hpp"
#include "src/app/views/views_state.hpp"
#include "src/i18n/tr.hpp"
#include "src/linked_models/live_links.hpp"
#include "src/plan_view/plan_views.hpp"
#include "src/view3d/picking.hpp"

namespace dorvek {
namespace {

std::optional<ViewRef> shown_view(const App& app) {
  return app.home.visible ? std::nullopt : app.active_view();
}

// Success and failure both go through here, so a failed pick reaches the draft as a message.
// Without a model the revision is given as 0.
void store_pick(App& app, AnchorCapture capture) {
  apply_captured_anchor(app.comment_draft, std::move(capture), app.model ? app.model->revision : 0,
                        app.selection);
}

// Splits a 0xRRGGBB value into the separate bytes ImGui packs in its own order; 0xFF8000 would
// give 255, 128, 0. The alpha is full.
ImU32 stroke_colour() {
  return IM_COL32((kAnchorStrokeRgb >> 16) & 0xFF, (kAnchorStrokeRgb >> 8) & 0xFF,
                  kAnchorStrokeRgb & 0xFF, 255);
}

// The camera a 3D tab shows, or none (a section whose view is gone).
const View3d* tab_camera(const App& app, const ViewRef& tab) {
  // The default and the saved 3D views share one camera, so both kinds of tab return the same
  // object.
  if (tab.kind == ViewRef::Kind::Default3d || tab.kind == ViewRef::Kind::SavedView)
    return &app.views->view3d;
  // An editor tab carries the elevation's number, not its index in the list, so the list is
  // searched. The pointer returned points into that list.
  if (tab.kind == ViewRef::Kind::EditorView)
    for (const CompassElevation& elevation : app.views->elevation_views)
      if (elevation.number == static_cast<std::uint32_t>(tab.value))
        return &elevation.elevation.view;
  return nullptr;
}

bool plan_tab(const ViewRef& tab) {
  return tab.kind == ViewRef::Kind::FloorPlan || tab.kind == ViewRef::Kind::CeilingPlan;
}

}  // namespace

AnchorCapture capture_picked_area(const App& app, const PickedArea& picked,
                                  std::vector<std::int64_t> element_ids) {
  if (!app.model) return std::unexpected(std::string(tr("Откройте модель.")));
  const std::optional<ViewRef> view = shown_view(app);
  if (!view) return std::unexpected(std::string(tr("Откройте план или 3D-вид.")));
  AreaAnchor area = picked_area_anchor(picked, std::move(element_ids));
  // The box is checked before its centre is computed, and a pick without points is refused even if
  // its box would pass.
  if (picked.points.empty() || !valid_box(area.min_m, area.max_m))
    return std::unexpected(std::string(tr("Не удалось определить координаты области.")));
  const PointM centre{(area.min_m[0] + area.max_m[0]) / 2, (area.min_m[1] + area.max_m[1]) / 2,
                      (area.min_m[2] + area.max_m[2]) / 2};
  auto context = capture_app_view_context(app, *view, std::nullopt, centre);
  if (!context) return std::unexpected(std::move(context.error()));
  // Writes into the finished context, so it can only follow a capture that succeeded.
  mark_pick_placement(*context, picked.placement);
  return std::pair<Anchor, ViewContext>{Anchor(std::move(area)), std::move(*context)};
}

bool take_plan_comment_pick(App& app, std::uint64_t level, const ShowPlanViewResult& result) {
  // False leaves the click to the caller as an ordinary selection. Past this line each path
  // returns true, so a pick that fails shows its error in the draft and does not turn into a
  // selection.
  if (!app.comment_draft.pick_mode || !app.model || !result.picked) return false;
  std::vector<std::array<double, 2>> corners;
  // A dragged rectangle wins over a click. If the result has neither, the list stays empty and
  // plan_picked_area is given no corners.
  if (result.box_mm)
    corners = {(*result.box_mm)[0], (*result.box_mm)[1]};
  else if (result.clicked_mm)
    corners = {*result.clicked_mm};
  // A level index past the end of the model's levels leaves the elevation unset instead of reading
  // outside the list.
  std::optional<double> elevation;
  if (level < app.model->levels.size()) elevation = app.model->levels[level].elevation;
  auto picked = plan_picked_area(corners, elevation);
  if (!picked) {
    store_pick(app, std::unexpected(std::move(picked.error())));
    return true;
  }
  store_pick(app,
             capture_picked_area(app, *picked, {result.picked->begin(), result.picked->end()}));
  return true;
}

bool take_3d_comment_pick(App& app, const View3d& view) {
  // Held by reference because taking the click clears its flag in the shared view state.
  CanvasPrimaryClick& click = app.views->view3d_state.primary_click;
  if (!app.comment_draft.pick_mode || !app.model || !app.scene || !click.flag) return false;
  // Cleared only once the pick is certain to be taken. With pick mode off the flag is left as it
  // was for whoever else reads the click; once cleared, the same click is not taken again in the
  // next frame.
  click.flag = 0;
  const glm::vec2 size = click.canvas_max - click.canvas_min;
  // The ray is built from canvas coordinates, so the canvas corner is subtracted: a click at x 500
  // on a canvas starting at x 200 becomes 300.
  const PickRay ray = pick_ray(view, click.position.x - click.canvas_min.x,
                               click.position.y - click.canvas_min.y, size.x, size.y);
  // Hidden elements and the view's active clip go into the test along with the ray, so the hits
  // follow what the view currently shows.
  const std::vector<RayHit> hits =
      ray_hits_in_scene(app.views->view3d_state, *app.scene, app.views->hidden_elements, ray.origin,
                        ray.direction, view.active_clip());
  std::optional<float> t;
  std::vector<std::int64_t> ids;
  // Only the front hit supplies the distance and the element. A click on empty space leaves both
  // empty, and view3d_picked_point has to settle the point from the view and the ray alone.
  if (!hits.empty()) {
    t = hits.front().t;
    ids.push_back(hits.front().id);
  }
  auto picked = view3d_picked_point(view, ray, t, app.views->view3d_state.scene_origin);
  if (!picked) {
    store_pick(app, std::unexpected(std::move(picked.error())));
    return true;
  }
  store_pick(app, capture_picked_area(app, *picked, std::move(ids)));
  return true;
}

void paint_comment_markers(const App& app, ImDrawList& draw, const CanvasRect& canvas,
                           const ViewRef& tab) {
  if (!app.model || !app.review_store || app.review_store->database.issues.empty()) return;
  MarkerView view;
  view.canvas = canvas;
  // For a plan tab the value is the level index, used both to find the plan's state and to read
  // the level's elevation.
  if (plan_tab(tab)) {
    if (!app.views->plan_views || tab.value < 0) return;
    const PlanViewState* plan = app.views->plan_views->find_state(
        static_cast<std::uint64_t>(tab.value), tab.kind == ViewRef::Kind::CeilingPlan);
    // A plan without a stored state has no centre or scale to project with, so no markers are
    // painted on it.
    if (!plan) return;
    view.project = plan_projection(canvas, plan->center_mm, plan->scale);
    if (static_cast<std::size_t>(tab.value) < app.model->levels.size())
      view.plan_level_ft = app.model->levels[static_cast<std::size_t>(tab.value)].elevation;
  } else if (const View3d* camera = tab_camera(app, tab)) {
    // The camera works relative to the scene origin while the issues refer to model coordinates,
    // so the projection needs the origin as well.
    view.project = camera_projection(canvas, *camera, app.views->view3d_state.scene_origin);
    view.clip = camera->active_clip();
    view.scene_origin = app.views->view3d_state.scene_origin;
  } else {
    return;
  }
  const Model& model = *app.model;
  // Gives lo and then hi in the model's feet, or nothing for an element that has left the model.
  // The lambda refers to the local model reference and must not outlive this call.
  const ElementBoxFeet box_of =
      [&model](std::int64_t id) -> std::optional<std::array<std::array<double, 3>, 2>> {
    const Element* element = model.element(id);
    if (!element) return std::nullopt;
    return std::array<std::array<double, 3>, 2>{element->lo, element->hi};
  };
  // Each element's edges are those the views draw, placed as its parts are.
  ElementEdgesFeet edges;
  // Without edge lists both callbacks stay unset, and comment_markers gets an ElementEdgesFeet
  // with nothing to call.
  if (const auto& lists = app.document.plan_mesh_edges) {
    // Adds up list sizes without placing a single vertex, so the number of edges can be learned
    // before paying for the segments.
    edges.count = [&model, &lists](std::int64_t id) -> std::optional<std::uint64_t> {
      const Element* element = model.element(id);
      if (!element) return std::nullopt;
      std::uint64_t n = 0;
      for (const MeshPlacement& part : element->parts) {
        // One part without an edge list makes the whole count unknown, whereas the segments
        // callback below just skips such a part.
        if (part.mesh_index >= lists->size()) return std::nullopt;
        n += (*lists)[part.mesh_index].size();
      }
      return n;
    };
    edges.segments = [&model, &lists](std::int64_t id) {
      std::vector<std::array<std::array<double, 3>, 2>> out;
      const Element* element = model.element(id);
      if (!element) return out;
      for (const MeshPlacement& part : element->parts) {
        const quelmar::GeometryMesh* mesh = model.mesh(part.mesh_index);
        if (!mesh || part.mesh_index >= lists->size()) continue;
        // Twelve numbers: three for each of the x, y and z axes, then the translation. The point
        // (1, 0, 0) lands at (t[0] + t[9], t[1] + t[10], t[2] + t[11]).
        const std::array<double, 12>& t = part.transform;
        const auto placed = [&](std::uint32_t v) {
          const double x = mesh->positions[3 * v], y = mesh->positions[3 * v + 1],
                       z = mesh->positions[3 * v + 2];
          std::array<double, 3> p{};
          for (int axis = 0; axis < 3; ++axis)
            p[axis] = x * t[axis] + y * t[3 + axis] + z * t[6 + axis] + t[9 + axis];
          return p;
        };
        // An edge naming a vertex past this count is dropped, since placing it would read beyond
        // the positions.
        const std::uint32_t vertices = mesh->vertex_count();
        for (const auto& [a, b] : (*lists)[part.mesh_index])
          if (a < vertices && b < vertices) out.push_back({placed(a), placed(b)});
      }
      return out;
    };
  }
  const std::vector<MarkerStroke> strokes = comment_markers(
      app.review_store->database.issues, app.comment_draft.focused_issue, box_of, view, edges);
  // Keeps strokes from spilling over neighbouring panels. The last argument intersects with the
  // clip already in force, and the push needs its matching pop below.
  draw.PushClipRect({canvas.left, canvas.top},
                    {canvas.left + canvas.width, canvas.top + canvas.height}, true);
  for (const MarkerStroke& stroke : strokes)
    draw.AddLine({stroke.ends[0].x, stroke.ends[0].y}, {stroke.ends[1].x, stroke.ends[1].y},
                 IM_COL32((stroke.rgb >> 16) & 0xFF, (stroke.rgb >> 8) & 0xFF, stroke.rgb & 0xFF,
                          stroke.alpha),
                 stroke.width);
  draw.PopClipRect();
}

void paint_issue_anchor(const App& app, ImDrawList& draw, const CanvasRect& canvas,
                        const ViewRef& tab) {
  if (!app.model) return;
  const CommentDraft& draft = app.comment_draft;
  // Both pointers refer into the review store or the draft, which stay unchanged for the length of
  // this call.
  const Anchor* anchor = nullptr;
  const ViewContext* context = nullptr;
  if (draft.focused_issue && app.review_store)
    for (const Issue& issue : app.review_store->database.issues)
      if (issue.id == *draft.focused_issue) {
        anchor = &issue.anchor;
        context = &issue.view;
      }
  // The draft is used when no issue is focused, and also when the focused id is no longer in the
  // store.
  if (!anchor && draft.anchor) {
    anchor = &draft.anchor->anchor;
    context = &draft.anchor->view;
  }
  if (!anchor) return;
  const AppViewScene scene(app);
  // The stored context is resolved to a tab of the current document, and the outline is painted
  // only if that is the tab being drawn.
  if (!(view_ref_for_context(scene.scene(), *context) == tab)) return;
  ScreenProjection project;
  if (plan_tab(tab)) {
    if (!app.views->plan_views || tab.value < 0) return;
    const PlanViewState* plan = app.views->plan_views->find_state(
        static_cast<std::uint64_t>(tab.value), tab.kind == ViewRef::Kind::CeilingPlan);
    if (!plan) return;
    project = plan_projection(canvas, plan->center_mm, plan->scale);
  } else if (const View3d* camera = tab_camera(app, tab)) {
    project = camera_projection(canvas, *camera, app.views->view3d_state.scene_origin);
  } else {
    return;
  }
  // A linked element's current box is looked up in the live links. If they are not loaded or the
  // element is not found this stays empty, and the outline is made without it.
  std::optional<BoxM> linked_bounds;
  if (const auto* linked = std::get_if<LinkedElementAnchor>(anchor); linked && app.links.live)
    if (const auto box = links::resolve_linked_element_bounds(*app.links.live, *linked))
      linked_bounds = BoxM{{(*box)[0], (*box)[1], (*box)[2]}, {(*box)[3], (*box)[4], (*box)[5]}};
  const AnchorOutline outline =
      anchor_outline(*anchor, *context, app.selection, linked_bounds, project);
  // One colour serves the segments and the marker, which is a circle with a cross whose arms reach
  // kAnchorMarkerArm to each side of the centre.
  const ImU32 colour = stroke_colour();
  draw.PushClipRect({canvas.left, canvas.top},
                    {canvas.left + canvas.width, canvas.top + canvas.height}, true);
  for (const auto& [a, b] : outline.segments)
    draw.AddLine({a.x, a.y}, {b.x, b.y}, colour, kAnchorStrokeWidth);
  if (outline.marker) {
    const ImVec2 at(outline.marker->x, outline.marker->y);
    draw.AddCircle(at, kAnchorMarkerRadius, colour, 24, kAnchorStrokeWidth);
    draw.AddLine({at.x - kAnchorMarkerArm, at.y}, {at.x + kAnchorMarkerArm, at.y}, colour,
                 kAnchorStrokeWidth);
    draw.AddLine({at.x, at.y - kAnchorMarkerArm}, {at.x, at.y + kAnchorMarkerArm}, colour,
                 kAnchorStrokeWidth);
  }
  draw.PopClipRect();
}

}  // namespace dorvek
