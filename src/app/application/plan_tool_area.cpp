/*
 * Runs one frame of the active plan tool over a plan canvas. ImGui's pointer, modifier and key
 * state is gathered into a PlanToolInput and handed to plan_tool_frame with the model, tool,
 * selection and status; the outcome then becomes views, overlay painting and log lines. Model
 * revision and selection are noted before that call and compared after it, which decides whether
 * the scene is rebuilt and the selection revision raised. The code has to run while the ImGui
 * window holding the canvas is current, because hover state and draw list are taken from that
 * window.
 */
#include "src/app/application/plan_tool_area.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include "src/app/application/app.hpp"
#include "src/app/application/model_scene.hpp"
#include "src/app/plan_tools/opening_tools.hpp"
#include "src/app/plan_tools/plan_tool_frame.hpp"
#include "src/app/views/views_state.hpp"
#include "src/gpu/show_view3d.hpp"
#include "src/log/log.hpp"
#include "src/plan_view/drawn_plan_views.hpp"

namespace dorvek {
namespace {

// The keyboard events of the frame as the toolkit queued them: every
// character on its own, then Tab and Backspace.
std::vector<TypedKeyEvent> frame_key_events() {
  const ImGuiIO& io = ImGui::GetIO();
  std::vector<TypedKeyEvent> events;
  // Characters lead whatever order the keys were struck in: a Tab pressed before a digit within
  // one frame is still listed after it.
  for (int i = 0; i < io.InputQueueCharacters.Size; ++i) {
    const ImWchar c = io.InputQueueCharacters[i];
    std::string text;
    if (c < 0x80) {
      text.push_back(static_cast<char>(c));
    } else {
      // Never typeable here: kept as one unreadable byte so that it is dropped.
      text.push_back('\x7f');
    }
    events.push_back({TypedKeyEvent::Kind::Text, std::move(text)});
  }
  // Tab counts once per press because key repeat is turned off here; Backspace below repeats for
  // as long as it is held.
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab), false))
    events.push_back({TypedKeyEvent::Kind::Tab, {}});
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Backspace), true))
    events.push_back({TypedKeyEvent::Kind::Backspace, {}});
  return events;
}

// Where the plan shows what, once per change: the checks that drive the
// window with the pointer place it by this.
void log_plan_mapping(const PlanViewState& plan, const PlanCanvasRect& rect) {
  // Returns before any formatting, since this is called on each frame a tool runs.
  if (!log_enabled(LogLevel::Debug)) return;
  // Compared as printed text, so movement below the printed digits counts as none: centres
  // 1.0000001 and 1.0000002 both print as 1.000000 and log once.
  static std::string last;
  std::string line = fmt::format(
      "plan tools view: level {} centre {:.6f} {:.6f} mm scale {:.9f} "
      "canvas {:.1f} {:.1f} {:.1f} {:.1f}",
      plan.level_index, plan.center_mm[0], plan.center_mm[1], plan.scale, rect.min[0], rect.min[1],
      rect.max[0], rect.max[1]);
  if (line == last) return;
  log_debug("{}", line);
  last = std::move(line);
}

}  // namespace

bool run_plan_tool(App& app, PlanViewState& plan, const PlanCanvasRect& rect, bool clicked) {
  // Asked apart from plan_tool_frame_runs because placing an opening depends on the tool's options
  // too, not on the tool alone.
  const bool opening = places_opening(app.command_state.tool, app.command_state.tool_options);
  if (!app.model || !(plan_tool_frame_runs(app.command_state.tool) || opening)) return false;
  const ImGuiIO& io = ImGui::GetIO();
  PlanToolInput in;
  in.rect = rect;
  // The flag keeps the canvas hovered while an item is held active by a pressed mouse button;
  // without it the hover would drop out in the middle of a press.
  in.hovered = ImGui::IsMouseHoveringRect({rect.min[0], rect.min[1]}, {rect.max[0], rect.max[1]}) &&
               ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  // The pointer stays unset when ImGui has no valid mouse position or the mouse is off the canvas,
  // so no stale coordinates reach the tool.
  if (ImGui::IsMousePosValid(&io.MousePos) && in.hovered)
    in.pointer = std::array<float, 2>{io.MousePos.x, io.MousePos.y};
  in.clicked = clicked;
  // ImGui sets WantTextInput while a text field is being edited. The keys are still collected
  // below, and this flag tells the tool whether they are its own.
  in.keyboard_free = !io.WantTextInput;
  in.escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  in.enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
             ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
  in.shift = io.KeyShift;
  in.ctrl = io.KeyCtrl;
  in.alt = io.KeyAlt;
  in.keys = frame_key_events();

  log_plan_mapping(plan, rect);
  const std::uint64_t revision = app.model->revision;
  // Noted now because Escape can change the active tool during the call; the log lines below name
  // the tool that received the input.
  const auto tool_number = app.command_state.tool.number();
  const std::set<std::int64_t> selection_before = app.selection;
  const PlanToolOutcome out =
      plan_tool_frame(plan, app.plan_tool_session, in,
                      {*app.model, app.command_state.tool, app.command_state.tool_options,
                       app.selection, app.status, app.views->hidden_elements});
  // A section or elevation the click drew becomes a view of the window.
  if (out.view_request && app.scene) {
    app.status = add_drawn_plan_view(app.views->elevation_views, app.views->view3d_state,
                                     *app.scene, out.view_request->line);
    // The new view is read back as the last element, so nothing may be appended to the list before
    // the log line.
    const SectionLine& line = out.view_request->line;
    log_info("plan view {} made: {} from {:.9f} {:.9f} to {:.9f} {:.9f} ft",
             app.views->elevation_views.back().number, line.is_section ? "section" : "elevation",
             line.line_start[0], line.line_start[1], line.line_end[0], line.line_end[1]);
  }
  // A camera's second click opens its perspective view.
  if (out.camera_request) {
    const CameraViewRequest& camera = *out.camera_request;
    app.status = add_camera_view(app.views->camera_views, camera.eye, camera.target);
    // Refers to an element inside camera_views, so the list must stay unchanged until open_view
    // has been given the id.
    const View3DDef& made = app.views->camera_views.back();
    log_info("camera view {} made: eye {:.9f} {:.9f} {:.9f} target {:.9f} {:.9f} {:.9f} ft",
             made.id, camera.eye[0], camera.eye[1], camera.eye[2], camera.target[0],
             camera.target[1], camera.target[2]);
    app.open_view(ViewRef::saved_view(made.id));
  }
  ImDrawList& draw = *ImGui::GetWindowDrawList();
  // Intersecting with the current clip rectangle keeps previews from spilling over neighbouring
  // panels.
  draw.PushClipRect({rect.min[0], rect.min[1]}, {rect.max[0], rect.max[1]}, true);
  paint_canvas_overlay(draw, out.overlay);
  draw.PopClipRect();
  if (out.click_taken && out.point)
    log_info("plan tool {}: click at {:.6f} {:.6f} mm, snap {}: {}", tool_number, (*out.point)[0],
             (*out.point)[1], static_cast<int>(out.snap), app.status);
  // Where a door or window went, as its wall's layout holds it: the checks
  // that place one at a typed distance read it here.
  if (opening && out.click_taken && app.selection.size() == 1 && app.selection != selection_before)
    if (const auto offset = opening_leaf_offset_mm(*app.model, *app.selection.begin()))
      log_info("opening leaf {}: centre {:.6f} mm from the wall start", *app.selection.begin(),
               *offset);
  if (out.escaped)
    log_info("plan tool {}: escape, now tool {}", tool_number, app.command_state.tool.number());
  // Goes by the revision and not by click_taken, so an edit made from the keyboard reaches the
  // scene as well.
  if (app.model->revision != revision) app.scene = scene_for_model(*app.model);
  if (app.selection != selection_before) ++app.selection_revision;
  // True on idle frames too: the tool owns the canvas for as long as it is active.
  return true;
}

}  // namespace dorvek
