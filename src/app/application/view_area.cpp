#include <chrono>

#include <fmt/format.h>
#include <glm/common.hpp>
#include <imgui.h>

#include "quelmar/base/units.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/comment_capture.hpp"
#include "src/app/application/joined_wall_scene.hpp"
#include "src/app/application/model_scene.hpp"
#include "src/app/application/plan_tool_area.hpp"
#include "src/app/application/selection_pick.hpp"
#include "src/app/application/sheet_settings_host.hpp"
#include "src/app/application/window_services.hpp"
#include "src/app/clashes/clash_state.hpp"
#include "src/app/cloud_panel/cloud_panel.hpp"
#include "src/app/commands/plan_cursor_coordinates.hpp"
#include "src/app/commands/view_bars.hpp"
#include "src/app/plan_tools/selection_marks.hpp"
#include "src/app/plan_tools/wall_end_drag.hpp"
#include "src/app/views/views_state.hpp"
#include "src/app/wall_grid_constraints/wall_grid_lock_preview.hpp"
#include "src/gpu/show_view3d.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"
#include "src/plan_view/plan_snap.hpp"
#include "src/plan_view/plan_views.hpp"
#include "src/ui/shell_colours.hpp"
#include "src/view3d/camera_framing.hpp"
#include "src/view3d/linked_edges_3d.hpp"
#include "src/view3d/nav_cube.hpp"
#include "src/view3d/point_to_bim.hpp"
#include "src/view3d/scene_setup.hpp"

namespace dorvek {

// This file draws or runs the command set's bars and menus.
using namespace commands;
namespace {

constexpr ImU32 kAreaFill = shell_colour::rgb(171, 171, 171);
constexpr ImU32 kTabStripFill = shell_colour::rgb(214, 214, 214);
constexpr ImU32 kControlBarFill = shell_colour::rgb(240, 243, 245);
constexpr ImU32 kControlBarLine = shell_colour::rgb(197, 207, 214);

// Says, once each time the shown links change, where a view drew them: their
// number and the screen box of their lines, which the window checks look for
// the links' pixels in.
void log_linked_edges_drawn(std::string_view view_name, const LinkedEdges* edges,
                            const LinkedProjector& project, glm::vec2 canvas_min,
                            glm::vec2 canvas_max, const LinkedEdges*& logged) {
  if (edges == logged) return;
  logged = edges;
  if (!edges) return;
  glm::vec2 lo{1e30f}, hi{-1e30f};
  for (const LinkedPoint& p : edges->ends)
    if (const std::optional<glm::vec2> at = project(p)) {
      lo = glm::min(lo, *at);
      hi = glm::max(hi, *at);
    }
  log_info(
      "links drawn on the {}: {} elements, {} segments{}, lines within {:.0f} {:.0f} {:.0f} {:.0f} "
      "of the canvas {:.0f} {:.0f} {:.0f} {:.0f}",
      view_name, edges->elements.size(), edges->segment_count(),
      edges->boxes_only() ? " (as boxes)" : "", lo.x, lo.y, hi.x, hi.y, canvas_min.x, canvas_min.y,
      canvas_max.x, canvas_max.y);
}

// While a clash pair is isolated, says at debug level (once for each pair,
// camera and canvas it is drawn with) where on the window the picture may
// show anything: the canvas, the navigation cube's centre and each element's
// box projected through the camera the picture was drawn with, all in window
// pixels. The window checks look for model pixels outside those boxes.
void log_isolated_clash_pair(const App& app, const ScreenRect& canvas) {
  static std::string logged;
  if (!app.clashes || !app.clashes->isolated_pair || !app.scene) {
    logged.clear();
    return;
  }
  if (!log_enabled(LogLevel::Debug)) return;
  const View3dState& state = app.views->view3d_state;
  if (!state.last_view_proj) return;
  const glm::vec2 scale{ImGui::GetIO().DisplayFramebufferScale.x,
                        ImGui::GetIO().DisplayFramebufferScale.y};
  const glm::vec2 origin{ImGui::GetMainViewport()->Pos.x, ImGui::GetMainViewport()->Pos.y};
  const auto pixel = [&](glm::vec2 p) { return (p - origin) * scale; };
  const auto rect_text = [&](glm::vec2 lo, glm::vec2 hi) {
    const glm::vec2 a = pixel(lo), b = pixel(hi);
    return fmt::format("{:.0f} {:.0f} {:.0f} {:.0f}", std::floor(a.x), std::floor(a.y),
                       std::ceil(b.x), std::ceil(b.y));
  };
  const auto [a, b] = *app.clashes->isolated_pair;
  std::string boxes;
  for (const std::int64_t id : {a, b}) {
    const std::optional<SceneBox> box = bounds_of_elements(state, *app.scene, {id});
    if (!box) continue;
    // A corner at or behind the eye leaves the box's extent on the screen
    // unknown: the whole canvas then.
    glm::vec2 lo{canvas.min}, hi{canvas.max};
    bool known = true;
    glm::vec2 seen_lo{1e30f}, seen_hi{-1e30f};
    for (int corner = 0; corner < 8; ++corner) {
      const glm::vec3 p{corner & 1 ? box->max.x : box->min.x, corner & 2 ? box->max.y : box->min.y,
                        corner & 4 ? box->max.z : box->min.z};
      const std::optional<glm::vec2> at = project_to_rect(*state.last_view_proj, canvas, p);
      if (!at) {
        known = false;
        break;
      }
      seen_lo = glm::min(seen_lo, *at);
      seen_hi = glm::max(seen_hi, *at);
    }
    if (known) {
      lo = seen_lo;
      hi = seen_hi;
    }
    boxes += fmt::format(" box {} {}", id, rect_text(lo, hi));
  }
  const glm::vec2 cube = pixel(nav_cube_centre(canvas));
  const std::string line = fmt::format("canvas {} cube {:.0f} {:.0f}{}",
                                       rect_text(canvas.min, canvas.max), cube.x, cube.y, boxes);
  if (line == logged) return;
  logged = line;
  log_debug("clash pair isolated in window pixels: {}", line);
}

CompassElevation* elevation_of(App& app, const ViewRef& view);

// The tab strip; returns the index of a tab whose close button was pressed.
std::optional<std::size_t> view_tab_strip(App& app) {
  std::vector<ViewTabEntry> entries;
  entries.reserve(app.views->view_tabs.size());
  for (const ViewRef& view : app.views->view_tabs) {
    // A section drawn on the plan shows the section's icon, not an elevation's.
    const CompassElevation* drawn = elevation_of(app, view);
    entries.push_back(
        {app.view_tab_title(view), view_tab_icon(static_cast<ViewKind>(view.kind),
                                                 drawn && drawn->elevation.line.is_section)});
  }
  ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x + 2, ImGui::GetCursorScreenPos().y + 1});
  const ViewTabStripResult result = show_view_tab_strip(entries, app.views->active_tab);
  if (result.clicked) {
    app.views->active_tab = *result.clicked;
    app.views->tabs_need_focus = true;
  }
  app.views->tabs_need_focus = false;
  return result.close;
}

void close_tab(App& app, std::size_t i) {
  app.views->view_tabs.erase(app.views->view_tabs.begin() + static_cast<std::ptrdiff_t>(i));
  if (i < app.views->active_tab) {
    --app.views->active_tab;
  } else if (i == app.views->active_tab) {
    app.views->active_tab =
        app.views->view_tabs.empty() ? 0 : std::min(i, app.views->view_tabs.size() - 1);
  }
  app.views->tabs_need_focus = true;
}

// Point-to-BIM mode: the cloud panel is open with its point measuring on.
// The plan's readout of the model coordinates under the pointer: when the
// user turned it on, and not in a touch layout, where no pointer hovers.
bool plan_cursor_readout_shown(const App& app) {
  return commands::show_plan_cursor_coordinates(app.gui_memory) &&
         app.layout.device_class == DeviceClass::Desktop;
}

bool point_to_bim_mode(const App& app) {
  return app.cloud_panel->open && app.cloud_panel->point_measure;
}

// A click in the 3D view in point-to-BIM mode measures the survey point
// under it; the result goes to the status line, drawn by the next frame.
void measure_clicked_point(App& app, WindowCommands& window, const View3d& view) {
  const CanvasPrimaryClick& click = app.views->view3d_state.primary_click;
  if (!click.flag || !app.scene) return;
  const PointToBimResult result =
      measure_point_to_bim(app.views->view3d_state, view, *app.scene, app.views->hidden_elements,
                           app.cloud_panel->point_clouds,
                           ScreenRect{click.canvas_min, click.canvas_max}, click.position);
  app.views->view3d_state.point_to_bim = result;
  if (result.found)
    log_info("point to BIM: {:.1f} mm to element {}", result.distance_mm, result.element_id);
  else
    log_info("point to BIM: no visible survey point with a surface to measure");
  window.request_redraw();
  app.status = result.found
                   ? tr_format("Точка → BIM: {0} мм · элемент #{1}",
                               fmt::format("{:.1f}", result.distance_mm), result.element_id)
                   : std::string(tr("Нет видимой точки съёмки с поверхностью BIM для замера."));
}

// A primary-click pick goes into the selection by the modifiers held now; a
// secondary click on an element outside the selection selects it alone, so
// that what a context menu acts on is what shows as selected.
void apply_canvas_results(App& app, const CanvasPick& pick) {
  const ImGuiIO& io = ImGui::GetIO();
  bool changed = false;
  // In point-to-BIM mode a click measures and never changes the selection.
  switch (point_to_bim_mode(app) ? CanvasPick::Kind::Nothing : pick.kind) {
    case CanvasPick::Kind::Nothing: break;
    case CanvasPick::Kind::Clear:
      changed = !app.selection.empty();
      app.selection.clear();
      break;
    case CanvasPick::Kind::Single: {
      std::set<std::int64_t> picked;
      if (pick.element) picked.insert(*pick.element);
      changed = apply_selection_pick(app.selection, picked, {io.KeyShift, io.KeyCtrl});
      break;
    }
    case CanvasPick::Kind::Set:
      changed = apply_selection_pick(app.selection, pick.elements, {io.KeyShift, io.KeyCtrl});
      break;
  }
  CanvasSecondaryClick& secondary = app.views->view3d_state.secondary_click;
  if (secondary.kind == 1 && app.command_state.tool.kind == ToolKind::Select &&
      !point_to_bim_mode(app) && !app.selection.contains(secondary.element)) {
    app.selection = {secondary.element};
    changed = true;
  }
  if (secondary.kind >= 0) {
    open_viewport_context_menu(app, true, std::nullopt);
    app.command_state.context_menu_just_opened = true;
  }
  secondary.kind = -1;
  app.views->view3d_state.primary_click.flag = 0;
  if (changed) ++app.selection_revision;
}

void show_3d(App& app, WindowCommands& window, View3d& shown_view) {
  if (!window.gpu_views_available()) {
    ImGui::TextUnformatted(std::string(tr("Нет видеокарты: виды не показываются.")).c_str());
    return;
  }
  if (!app.views->canvas3d) app.views->canvas3d = std::make_shared<Canvas3d>();
  Canvas3d& canvas = *app.views->canvas3d;
  // The drawn edges of the meshes come with the model (its load job derived
  // them, edits extend them); the scene build derives only what is missing.
  // An edit earlier in this frame may have replaced meshes made in the
  // editor: their edges are brought up to date first (cheap otherwise).
  app.sync_with_model_revision();
  static const PlanEdgeCache no_cached_edges;
  const PlanEdgeCache& edges =
      app.document.plan_mesh_edges ? *app.document.plan_mesh_edges : no_cached_edges;
  const std::uint64_t builds_before = canvas.gpu().scene_builds;
  const auto started = std::chrono::steady_clock::now();
  canvas.set_point_clouds(app.cloud_panel->point_clouds);
  // Joined walls are drawn from their joined solids, built again whenever
  // the scene is (a change of the model or of the hidden walls).
  if (app.model &&
      scene_needs_rebuild(app.views->view3d_state, *app.scene, app.views->hidden_elements)) {
    app.views->view3d_state.wall_solids =
        joined_wall_scene_solids(*app.model, app.views->hidden_elements);
    ++app.views->view3d_state.wall_solids_revision;
  }
  const ImVec2 canvas_at = ImGui::GetCursorScreenPos();
  const ImVec2 canvas_size = ImGui::GetContentRegionAvail();
  const ShowView3dResult result =
      show_view3d(canvas, app.views->view3d_state, shown_view, *app.scene, edges, app.selection,
                  app.views->hidden_elements);
  static const LinkedEdges* logged_3d = nullptr;
  const ScreenRect canvas_rect{
      {canvas_at.x, canvas_at.y},
      {canvas_at.x + std::max(canvas_size.x, 1.0f), canvas_at.y + std::max(canvas_size.y, 1.0f)}};
  log_linked_edges_drawn("3D view", app.views->view3d_state.linked_edges.get(),
                         linked_projector_3d(app.views->view3d_state, shown_view, canvas_rect),
                         canvas_rect.min, canvas_rect.max, logged_3d);
  if (!canvas.renderer()) {
    ImGui::TextWrapped("%s", canvas.gpu().error.c_str());
    return;
  }
  // The first picture of a scene build is the slow one worth a line, once
  // it is whole (a large model's is drawn in slices over several frames).
  std::int64_t& picture_since = app.views->first_picture_started_ns;
  if (canvas.gpu().scene_builds != builds_before)
    picture_since =
        std::chrono::duration_cast<std::chrono::nanoseconds>(started.time_since_epoch()).count();
  const MeshBufferStats drawn = canvas.renderer()->stats();
  if (picture_since >= 0 && !drawn.picture_pending) {
    const auto since =
        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(picture_since));
    log_info("3D picture {}x{}: scene built and drawn in {} ms ({} slices)",
             drawn.picture_size.width, drawn.picture_size.height,
             std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now() - since)
                 .count(),
             drawn.picture_slices);
    picture_since = -1;
  }
  if (point_to_bim_mode(app)) measure_clicked_point(app, window, shown_view);
  // In pick mode a click marks the comment's point and selects nothing.
  if (take_3d_comment_pick(app, shown_view)) {
    CanvasPick none;
    apply_canvas_results(app, none);
    window.request_redraw();
  } else {
    apply_canvas_results(app, result.pick);
  }
  log_isolated_clash_pair(app, canvas_rect);
  if (result.repaint_after) window.request_redraw_within(*result.repaint_after);
}

// The compass elevation an editor view tab shows, or null.
CompassElevation* elevation_of(App& app, const ViewRef& view) {
  if (view.kind != ViewRef::Kind::EditorView) return nullptr;
  for (CompassElevation& e : app.views->elevation_views)
    if (e.number == static_cast<std::uint32_t>(view.value)) return &e;
  return nullptr;
}

// The drag of the selected wall's end by its grip, fed from the pointer's
// primary button over the plan canvas.
WallEndDragOutcome drag_wall_end(App& app, PlanViewState& plan, const PlanCanvasRect& rect) {
  const ImGuiIO& io = ImGui::GetIO();
  const bool over =
      ImGui::IsMouseHoveringRect({rect.min[0], rect.min[1]}, {rect.max[0], rect.max[1]}) &&
      ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  WallEndDragInput in;
  in.rect = rect;
  if (ImGui::IsMousePosValid(&io.MousePos) && over)
    in.pointer = std::array<float, 2>{io.MousePos.x, io.MousePos.y};
  in.pressed = io.MouseClicked[ImGuiMouseButton_Left] && over;
  in.press_pos = {io.MouseClickedPos[ImGuiMouseButton_Left].x,
                  io.MouseClickedPos[ImGuiMouseButton_Left].y};
  in.released = io.MouseReleased[ImGuiMouseButton_Left];
  in.escape = !io.WantTextInput && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  in.shift = io.KeyShift;
  const std::uint64_t revision = app.model->revision;
  WallEndDragOutcome out =
      wall_end_drag_frame(plan, app.plan_tool_session, in,
                          {*app.model, app.command_state.tool, app.command_state.tool_options,
                           app.selection, app.status, app.views->hidden_elements});
  if (app.model->revision != revision) {
    log_info("wall end drag: {}", app.status);
    app.scene = scene_for_model(*app.model);
  }
  return out;
}

// A floor or ceiling plan tab: the plan canvas with its own picks merged
// into the selection as the 3D view's are.
void show_plan(App& app, WindowCommands& window, const ViewRef& view) {
  if (!window.gpu_views_available()) {
    ImGui::TextUnformatted(std::string(tr("Нет видеокарты: виды не показываются.")).c_str());
    return;
  }
  if (!app.views->plan_views) app.views->plan_views = std::make_shared<PlanViews>();
  app.views->plan_views->use_edges(*app.model, app.document.plan_mesh_edges);
  // The window's settings the plan draws with: thin lines, the colours of
  // view filters by element and the project's colours by category.
  const auto level = static_cast<std::uint64_t>(std::max<std::int64_t>(view.value, 0));
  const bool ceiling = view.kind == ViewRef::Kind::CeilingPlan;
  PlanViewState& plan = app.views->plan_views->state_for(*app.model, level, ceiling);
  plan.thin_lines = app.views->thin_lines;
  plan.element_colors.clear();
  for (const auto& [id, rgb] : app.views->filter_colors)
    plan.element_colors[id] =
        PlanRgb{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                static_cast<std::uint8_t>(rgb)};
  plan.annotation_vis = app.project_dialogs.project_data.annot;
  plan.category_colors.clear();
  for (const auto& [label, rgb] : app.project_dialogs.project_data.category_colors)
    plan.category_colors[label] = PlanRgb{rgb[0], rgb[1], rgb[2]};
  std::vector<PlanViewMarker> markers;
  for (const CompassElevation& e : app.views->elevation_views)
    markers.push_back({e.elevation.line, e.name, e.number});
  const ImVec2 plan_at = ImGui::GetCursorScreenPos();
  const ImVec2 plan_size = ImGui::GetContentRegionAvail();
  const std::vector<PlanCameraSymbol> cameras =
      plan_camera_symbols(app.views->camera_views, app.model->levels, level);
  const PlanCanvasRect plan_rect{
      {plan_at.x, plan_at.y},
      {plan_at.x + std::max(plan_size.x, 1.0f), plan_at.y + std::max(plan_size.y, 1.0f)}};
  // A grip of the selected wall takes the press before the canvas would
  // start a selection with it.
  const WallEndDragOutcome wall_drag = drag_wall_end(app, plan, plan_rect);
  const ShowPlanViewResult result = app.views->plan_views->show(
      *app.model, level, ceiling, app.selection, app.views->hidden_elements,
      {markers, plan_cursor_readout_shown(app), nullptr, app.views->view3d_state.linked_edges.get(),
       cameras, wall_drag.holds,
       app.views->view3d_state.marked_box ? &*app.views->view3d_state.marked_box : nullptr});
  if (!result.error.empty()) ImGui::TextWrapped("%s", result.error.c_str());
  static const LinkedEdges* logged_plan = nullptr;
  // The plan draws the links clipped to its height band: those are the lines
  // to look for.
  log_linked_edges_drawn(
      "plan", app.views->view3d_state.linked_edges ? plan.linked_in_band.get() : nullptr,
      [&](const LinkedPoint& p) -> std::optional<glm::vec2> {
        using quelmar::kMillimetresPerFoot;
        const auto at = plan_model_to_screen(
            plan, plan_rect, {p[0] * kMillimetresPerFoot, p[1] * kMillimetresPerFoot});
        return glm::vec2(at[0], at[1]);
      },
      {plan_rect.min[0], plan_rect.min[1]}, {plan_rect.max[0], plan_rect.max[1]}, logged_plan);
  // The distance the lock panel is editing, where the plan shows the wall.
  if (app.wall_grid_lock)
    if (const auto preview = wall_grid_lock_preview(*app.wall_grid_lock, *app.model))
      paint_wall_grid_lock_preview(
          *ImGui::GetWindowDrawList(), *preview, app.model->unit,
          [&](std::array<double, 2> mm) { return plan_model_to_screen(plan, plan_rect, mm); });
  // The one selected wall's length and grips, and the pins, over any tool.
  {
    CanvasOverlay marks;
    paint_selected_wall_dimension(marks, *app.model, app.command_state.tool, app.selection, plan,
                                  plan_rect);
    paint_pin_marks(marks, *app.model, plan, plan_rect);
    marks.shapes.insert(marks.shapes.end(), wall_drag.overlay.shapes.begin(),
                        wall_drag.overlay.shapes.end());
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    draw.PushClipRect({plan_rect.min[0], plan_rect.min[1]}, {plan_rect.max[0], plan_rect.max[1]},
                      true);
    paint_canvas_overlay(draw, marks);
    draw.PopClipRect();
  }
  // A double-clicked section line or elevation marker opens its view.
  if (result.open_view) {
    ViewRef opened;
    opened.kind = ViewRef::Kind::EditorView;
    opened.value = *result.open_view;
    app.open_view(opened);
    log_info("view {} opened from its plan marker: {}", *result.open_view,
             view_heading(opened, app.view_kind_label(opened), app.view_tab_title(opened)));
  }
  if (result.open_camera) {
    const ViewRef opened = ViewRef::saved_view(*result.open_camera);
    app.open_view(opened);
    log_info("camera view {} opened from the plan: {}", *result.open_camera,
             view_heading(opened, app.view_kind_label(opened), app.view_tab_title(opened)));
  }
  const ImGuiIO& io = ImGui::GetIO();
  if (take_plan_comment_pick(app, level, result)) {
    // In pick mode the click or rectangle marks the comment's area.
    window.request_redraw();
  } else if (run_plan_tool(app, plan, plan_rect, result.clicked_mm.has_value())) {
    // The drawing and editing tools take the click; their preview follows
    // the pointer's own events.
  } else if (result.picked && app.command_state.tool.kind == ToolKind::PlaceInstance) {
    // The click was meant to place a component, not to select.
    if (result.clicked_mm) app.place_component_click(level, *result.clicked_mm);
  } else if (app.command_state.tool.kind == ToolKind::CloudAlignment) {
    // The two-point placement takes the clicks: Q1 and Q2 snap to the
    // plan's linework (a wall corner), P1 and P2 look for a cloud point.
    WindowServices services(app);
    if (result.clicked_mm) {
      std::array<double, 2> at = *result.clicked_mm;
      if (two_point_picks(*app.cloud_panel).size() % 2 == 1) {
        const SnapResult snapped = plan_object_snap(plan, at, std::nullopt, false, {});
        if (snapped.kind != PlanSnapKind::None) at = snapped.point;
        log_info("cloud placement pick on the model: snap {}", static_cast<int>(snapped.kind));
      }
      const double elevation =
          level < app.model->levels.size() ? app.model->levels[level].elevation : 0.0;
      two_point_click(*app.cloud_panel, services, at, elevation);
    } else if (ImGui::IsKeyPressed(ImGuiKey_Enter) && !io.WantTextInput) {
      two_point_enter(*app.cloud_panel, services);
    }
    using quelmar::kMillimetresPerFoot;
    const std::vector<std::array<double, 3>> picks = two_point_picks(*app.cloud_panel);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    for (std::size_t k = 0; k < picks.size(); ++k) {
      const auto q = plan_model_to_screen(
          plan, plan_rect, {picks[k][0] * kMillimetresPerFoot, picks[k][1] * kMillimetresPerFoot});
      const ImU32 colour = k % 2 == 0 ? IM_COL32(14, 165, 233, 255) : IM_COL32(249, 115, 22, 255);
      draw.AddCircleFilled({q[0], q[1]}, 4.5f, colour);
    }
  } else if (result.picked) {
    if (result.dimensions_overlap)
      app.status = std::string(tr("Наложены несколько размеров. Увеличьте масштаб для выбора."));
    if (apply_selection_pick(app.selection, *result.picked, {io.KeyShift, io.KeyCtrl}))
      ++app.selection_revision;
  }
  // A right click on the plan opens the menu at the plan point under it; an
  // element there (nearest within 6 points) becomes the selection first,
  // as in the 3D view.
  PlanViewState* shown = app.views->plan_views->find_state(level, ceiling);
  if (shown && shown->context_request) {
    const PlanContextRequest request = *shown->context_request;
    shown->context_request.reset();
    if (request.element && app.command_state.tool.kind == ToolKind::Select &&
        !app.selection.contains(*request.element)) {
      app.selection = {*request.element};
      ++app.selection_revision;
    }
    open_viewport_context_menu(app, false, request.model_mm);
    app.command_state.context_menu_just_opened = true;
  }
}

// The comments' markers and anchor over the canvas the tab has just drawn.
void outline_anchor(const App& app, const ViewRef& view, ImVec2 origin, ImVec2 size) {
  const CanvasRect canvas{origin.x, origin.y, size.x, size.y};
  paint_comment_markers(app, *ImGui::GetWindowDrawList(), canvas, view);
  paint_issue_anchor(app, *ImGui::GetWindowDrawList(), canvas, view);
}

}  // namespace

void App::show_view_area(WindowCommands& window, const PanelRect& rect) {
  App& app = *this;
  if (!app.model) {
    // The start card: the touch layouts' start screen, and on the desktop
    // what shows while a first model loads (the status bar says how far).
    start_card_ui(app, rect);
    return;
  }
  begin_panel("view_area", rect, kAreaFill, {1, 1});
  ImGui::PushStyleColor(ImGuiCol_ChildBg, kTabStripFill);
  ImGui::BeginChild("tab_strip", {rect.width() - 2, kTabStripHeight}, false,
                    ImGuiWindowFlags_NoScrollbar);
  const std::optional<std::size_t> close = view_tab_strip(app);
  ImGui::EndChild();
  ImGui::PopStyleColor();
  if (close) close_tab(app, *close);

  const ImVec2 min{rect.min.x + 1, rect.min.y + 1 + kTabStripHeight};
  // A phone has no control bar: its view takes the whole height.
  const bool control_bar = app.layout.device_class != DeviceClass::Phone;
  const float bar_height = control_bar ? kControlBarHeight : 0;
  const ImVec2 size{rect.width() - 2, rect.max.y - 1 - bar_height - min.y};
  // What the tab shows hides what its view hides (cheap unless the view,
  // the model or the selection changed).
  app.refresh_hidden_elements();
  const std::optional<ViewRef> view = app.active_view();
  ImGui::SetCursorScreenPos(min);
  ImGui::BeginChild("view", size, false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  const ImVec2 canvas_origin = ImGui::GetCursorScreenPos();
  const ImVec2 canvas_size = ImGui::GetContentRegionAvail();
  if (!view) {
    switch (show_all_views_closed(size.x, size.y, app.view_tab_title(ViewRef::default_3d()))) {
      case AllViewsClosedAction::None: break;
      case AllViewsClosedAction::Open3dView:
        app.execute_command(Command::of(CommandId::Open3dView));
        break;
      case AllViewsClosedAction::OpenFloorPlan:
        app.execute_command(Command::of(CommandId::OpenFloorPlan));
        break;
      case AllViewsClosedAction::CloseProject:
        // The editor has no closing of a project yet: the start page comes
        // back with the project still open, as the Home button shows it.
        app.home.visible = true;
        break;
    }
  } else if (view->kind == ViewRef::Kind::Default3d || view->kind == ViewRef::Kind::SavedView) {
    show_3d(app, window, app.views->view3d);
    outline_anchor(app, *view, canvas_origin, canvas_size);
  } else if (CompassElevation* elevation = elevation_of(app, *view)) {
    show_3d(app, window, elevation->elevation.view);
    outline_anchor(app, *view, canvas_origin, canvas_size);
  } else if (view->kind == ViewRef::Kind::FloorPlan || view->kind == ViewRef::Kind::CeilingPlan) {
    show_plan(app, window, *view);
    outline_anchor(app, *view, canvas_origin, canvas_size);
  } else if (view->kind == ViewRef::Kind::CategorySchedule && app.scene) {
    schedule_view_ui(app, *view);
  } else if (view->kind == ViewRef::Kind::ModelLegend && app.scene) {
    legend_view_ui(app);
  } else if (view->kind == ViewRef::Kind::NativeSheet) {
    native_sheet_view_ui(app, view->value);
  } else if (view->kind == ViewRef::Kind::Sheet && view->value >= 0 &&
             static_cast<std::size_t>(view->value) < app.sheets.size()) {
    editor_sheet_view_ui(app, static_cast<std::size_t>(view->value));
  } else {
    ImGui::SetCursorPos({16, 16});
    ImGui::TextUnformatted(
        tr_format("«{0}»: этот вид пока показывается только в 3D.", app.view_tab_title(*view))
            .c_str());
  }
  ImGui::EndChild();
  // The active tool's options over the view's top edge, under the tabs: over
  // the tabs they would leave no other view to switch to while the tool is on.
  app.show_tool_options_popup({{rect.min.x + 1, rect.min.y}, {rect.max.x - 1, min.y}});
  if (!control_bar) {
    end_panel();
    return;
  }
  // The control bar under the view.
  const ImVec2 bar_min{rect.min.x + 1, rect.max.y - 1 - kControlBarHeight};
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(bar_min, {rect.max.x - 1, rect.max.y - 1}, kControlBarFill);
  draw->AddLine({bar_min.x, bar_min.y + 0.5f}, {rect.max.x - 1, bar_min.y + 0.5f}, kControlBarLine);
  ImGui::SetCursorScreenPos(bar_min);
  std::optional<Command> picked;
  ViewControlBarContext bar;
  if (view) bar.view = static_cast<ViewKind>(view->kind);
  if (view && view->is_3d()) {
    bar.visual_style = &app.views->view3d.visual_style;
    bar.orthographic = &app.views->view3d.orthographic;
  }
  bar.temporarily_hidden = app.views->hidden_elements.size();
  bar.slot = &picked;
  show_view_control_bar(bar);
  if (picked) app.execute_command(*picked);
  end_panel();
}

bool App::prepare_view_canvas(float width, float height, float pixels_per_point) {
  const std::pair<std::uint32_t, std::uint32_t> size{canvas_picture_side(width, pixels_per_point),
                                                     canvas_picture_side(height, pixels_per_point)};
  if (views->canvas3d && views->canvas_prepared_for == size) return true;
  if (!views->canvas3d) views->canvas3d = std::make_shared<Canvas3d>();
  const auto started = std::chrono::steady_clock::now();
  const Canvas3d::Preparation step =
      views->canvas3d->prepare_step({width, height}, pixels_per_point);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  if (step == Canvas3d::Preparation::Failed) return false;
  // The warm-up wakes the window when it ends; no frame until then.
  if (step == Canvas3d::Preparation::Waiting) return false;
  if (step == Canvas3d::Preparation::Pending) {
    // The loop may otherwise sleep until the load next reports progress.
    if (context.request_frame) context.request_frame();
    log_debug("3D canvas preparation step for {}x{}: {} ms", size.first, size.second, took.count());
    return false;
  }
  views->canvas_prepared_for = size;
  log_info("3D canvas prepared for {}x{} (last step {} ms)", size.first, size.second, took.count());
  return true;
}

void App::release_gpu() {
  // The canvas's GPU objects go while the window's context is current.
  views->canvas3d.reset();
  if (views->plan_views) views->plan_views->release_gpu();
}

}  // namespace dorvek
