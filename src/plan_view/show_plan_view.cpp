/*
 * Runs one frame of a plan canvas inside the current ImGui window. The mouse and keyboard state is
 * gathered into a PlanCanvasInput, plan_canvas_frame turns it into picks, boxes and hover text,
 * and the linework is then rendered to a texture and placed in the window's draw list.
 * Annotations, linked edges, markers and the selection box are collected in one CanvasOverlay and
 * painted over that texture, with the hover text last. Between frames the view lives in
 * PlanViewState; the result carries only what this frame produced.
 */
#include "src/plan_view/show_plan_view.hpp"

#include <cmath>
#include <cstdint>

#include <imgui.h>

#include "quelmar/base/units.hpp"
#include "src/gpu/show_view3d.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_linked_edges.hpp"

namespace dorvek {
namespace {

// A mouse wheel notch scrolls this many points, as desktop toolkits count it.
constexpr float kPointsPerWheelNotch = 50.0f;

// The fills in paint_selection_box repeat these two colours in decimal with alpha 30 (0x0B, 0x66,
// 0xC3 is 11, 102, 195), so change both places together.
constexpr Rgba8 kWindowBox{0x0B, 0x66, 0xC3, 255};
constexpr Rgba8 kCrossingBox{0x15, 0x80, 0x3D, 255};

ImVec2 im(std::array<float, 2> p) { return {p[0], p[1]}; }

// The text sits 14 points right of and below the pointer, pulled back at the right and bottom
// edges. With the canvas ending at x = 400, a text 100 wide and the pointer at 350, 364 becomes
// 292 and the background ends at 396, 4 points inside.
void paint_hover_text(ImDrawList& draw, const PlanCanvasRect& rect, const std::string& text,
                      std::array<float, 2> pointer) {
  const ImVec2 size = ImGui::GetFont()->CalcTextSizeA(12.0f, 1e9f, 0.0f, text.c_str());
  ImVec2 p{pointer[0] + 14, pointer[1] + 14};
  p.x = std::min(p.x, rect.max[0] - size.x - 8);
  p.y = std::min(p.y, rect.max[1] - size.y - 6);
  draw.AddRectFilled({p.x - 4, p.y - 2}, {p.x + size.x + 4, p.y + size.y + 2},
                     IM_COL32(255, 255, 240, 235), 2.0f);
  draw.AddRect({p.x - 4, p.y - 2}, {p.x + size.x + 4, p.y + size.y + 2},
               IM_COL32(120, 120, 120, 255), 2.0f);
  draw.AddText(ImGui::GetFont(), 12.0f, p, IM_COL32(20, 20, 20, 255), text.c_str());
}

void paint_selection_box(CanvasOverlay& out, const std::array<std::array<float, 2>, 2>& box,
                         bool window) {
  // The box may be dragged in any direction, so its corners are sorted first: (90, 20) to (30, 60)
  // gives lo (30, 20) and hi (90, 60).
  const glm::vec2 lo{std::min(box[0][0], box[1][0]), std::min(box[0][1], box[1][1])};
  const glm::vec2 hi{std::max(box[0][0], box[1][0]), std::max(box[0][1], box[1][1])};
  const std::vector<glm::vec2> corners{lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
  out.polygon(corners, window ? Rgba8{11, 102, 195, 30} : Rgba8{21, 128, 61, 30}, {}, 0.0f);
  if (window) {
    out.polyline(corners, true, kWindowBox, 1.0f);
    return;
  }
  // A crossing selection is outlined dashed, as CAD programs draw it.
  for (std::size_t k = 0; k < 4; ++k)
    out.dashed_line(corners[k], corners[(k + 1) % 4], kCrossingBox, 1.0f, 6.0f, 4.0f);
}

}  // namespace

// The end pointer is passed because a string_view need not end in a null character; a wrap width
// of 0 keeps the text on one line.
float imgui_text_width(std::string_view text, float size) {
  return ImGui::GetFont()
      ->CalcTextSizeA(size, 1e9f, 0.0f, text.data(), text.data() + text.size())
      .x;
}

void paint_plan_linked_edges(const PlanViewState& state, CanvasOverlay& overlay,
                             const PlanCanvasRect& rect, const LinkedEdges& edges) {
  using quelmar::kMillimetresPerFoot;
  // Linked points are in feet while the plan works in millimetres, so x = 10 becomes 3048 before
  // projection. The height p[2] plays no part here; the caller has already chosen the edges by
  // height.
  paint_linked_edges(overlay, edges, [&](const LinkedPoint& p) -> std::optional<glm::vec2> {
    const auto at =
        plan_model_to_screen(state, rect, {p[0] * kMillimetresPerFoot, p[1] * kMillimetresPerFoot});
    return glm::vec2(at[0], at[1]);
  });
}

ShowPlanViewResult show_plan_view(PlanViewState& state, const Model& model,
                                  const PlanEdgeCache& edges,
                                  const std::set<std::int64_t>& selection,
                                  const ElementIdSet& hidden, const PlanViewExtras& extras) {
  ShowPlanViewResult result;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImVec2 size = ImGui::GetContentRegionAvail();
  // ImGui asserts on an invisible button of zero size, and a collapsed or very small window can
  // leave no room.
  size.x = std::max(size.x, 1.0f);
  size.y = std::max(size.y, 1.0f);
  // An item over the whole canvas keeps the window from being dragged and
  // tells whether something else lies on top of it.
  ImGui::InvisibleButton("dorvek plan canvas", size,
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                             ImGuiButtonFlags_MouseButtonMiddle);
  // The active test keeps a drag that began on the canvas alive once the pointer leaves it. Both
  // tests refer to the last item submitted, so no other item may come between the button and these
  // queries.
  const bool hovered =
      ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) || ImGui::IsItemActive();
  const ImGuiIO& io = ImGui::GetIO();

  PlanCanvasInput in;
  in.rect = {{origin.x, origin.y}, {origin.x + size.x, origin.y + size.y}};
  in.hovered = hovered;
  // Without a valid mouse position the pointer stays empty, and everything below that needs it is
  // skipped.
  if (ImGui::IsMousePosValid(&io.MousePos))
    in.pointer = std::array<float, 2>{io.MousePos.x, io.MousePos.y};
  in.pointer_delta = {io.MouseDelta.x, io.MouseDelta.y};
  if (!std::isfinite(in.pointer_delta[0]) || !std::isfinite(in.pointer_delta[1]))
    in.pointer_delta = {0, 0};
  // Only the press has to be over the canvas. Down and release are passed on from anywhere, so a
  // drag let go outside still gets its end.
  in.primary_pressed = io.MouseClicked[ImGuiMouseButton_Left] && hovered;
  in.primary_down = io.MouseDown[ImGuiMouseButton_Left];
  in.primary_released = io.MouseReleased[ImGuiMouseButton_Left];
  in.primary_press_pos = {io.MouseClickedPos[ImGuiMouseButton_Left].x,
                          io.MouseClickedPos[ImGuiMouseButton_Left].y};
  // While the caller holds the primary button for itself, the canvas sees neither press nor
  // release, though primary_down still tells the real state.
  if (extras.primary_held) in.primary_pressed = in.primary_released = false;
  in.middle_down = io.MouseDown[ImGuiMouseButton_Middle] && ImGui::IsItemActive();
  in.middle_double_clicked = io.MouseDoubleClicked[ImGuiMouseButton_Middle];
  in.secondary_clicked = io.MouseClicked[ImGuiMouseButton_Right];
  // Half a notch from a smooth wheel gives 25 points; off the canvas the wheel counts as zero.
  in.wheel_points = hovered ? io.MouseWheel * kPointsPerWheelNotch : 0.0f;
  // The false turns key repeat off, so holding Tab counts once; a text field being typed in keeps
  // the key.
  in.tab = hovered && !io.WantTextInput && ImGui::IsKeyPressed(ImGuiKey_Tab, false);

  // The factory captures result by reference, so it must not be kept beyond this call. A failed
  // creation returns null and leaves its reason in result.error.
  const PlanRendererFactory factory = [&result]() -> std::unique_ptr<PlanLineRenderer> {
    std::string error;
    auto renderer = create_gl_plan_line_renderer(GpuLimits{}, error);
    if (!renderer) result.error = error;
    return renderer;
  };
  const PlanCanvasOutcome out =
      plan_canvas_frame(state, in, model, edges, selection, hidden, factory);
  result.picked = out.picked;
  result.dimensions_overlap = out.dimensions_overlap;
  result.clicked_mm = out.clicked_mm;
  result.box_mm = out.box_mm;
  // A double click on a marker or a camera opens its view instead of
  // picking.
  if (hovered && in.pointer && io.MouseDoubleClicked[ImGuiMouseButton_Left]) {
    // A marker wins over a camera at the same spot. When either is hit, the pick, the click point
    // and the box are cleared so that the caller acts on one thing only.
    result.open_view = plan_view_marker_hit(state, in.rect, extras.markers, *in.pointer);
    if (!result.open_view)
      result.open_camera = plan_camera_hit(state, in.rect, extras.cameras, *in.pointer);
    if (result.open_view || result.open_camera) {
      result.picked.reset();
      result.clicked_mm.reset();
      result.box_mm.reset();
    }
  }

  ImDrawList& draw = *ImGui::GetWindowDrawList();
  draw.PushClipRect(im(in.rect.min), im(in.rect.max), true);
  const float ppp = io.DisplayFramebufferScale.x > 0 ? io.DisplayFramebufferScale.x : 1.0f;
  // This must precede picture_handle below, so that the texture placed in the window is this
  // frame's picture.
  render_plan_picture(state, {in.rect.width(), in.rect.height()}, ppp);
  if (state.line_renderer) {
    if (const std::uint64_t texture = state.line_renderer->picture_handle())
      // The picture's rows run bottom-up.
      draw.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)),
                    im(in.rect.min), im(in.rect.max), {0, 1}, {1, 0});
  } else {
    // With no renderer the canvas is plain white, and the overlay is still painted on it.
    draw.AddRectFilled(im(in.rect.min), im(in.rect.max), IM_COL32_WHITE);
  }
  CanvasOverlay overlay;
  const TextMeasure measure = imgui_text_width;
  std::vector<PlanDimensionLayout> drawn_dimensions;
  paint_plan_overlay(state, overlay, in.rect,
                     {model, selection, hidden, measure, &drawn_dimensions});
  // The caller's copy is taken before the move on the next line empties the local list.
  if (extras.dimension_layouts) *extras.dimension_layouts = drawn_dimensions;
  state.drawn_dimensions = std::move(drawn_dimensions);
  // Only the part of the links in the plan's own height band: a linked
  // building's other storeys would lie over this one.
  if (extras.linked_edges)
    paint_plan_linked_edges(state, overlay, in.rect,
                            plan_linked_edges(state, model, *extras.linked_edges));
  // The pointer is passed only while the canvas is hovered, so a marked box under another window
  // does not count as pointed at.
  const bool over_marked_box =
      extras.marked_box && paint_plan_marked_box(state, model, overlay, in.rect, *extras.marked_box,
                                                 hovered ? in.pointer : std::nullopt);
  paint_plan_view_markers(state, overlay, in.rect, extras.markers, measure);
  paint_plan_cameras(state, overlay, in.rect, extras.cameras, measure);
  if (extras.cursor_coordinates && hovered && in.pointer)
    paint_plan_cursor_readout(overlay, in.rect,
                              plan_cursor_text(state, in.rect, *in.pointer, model.unit), measure);
  if (out.selection_box) paint_selection_box(overlay, *out.selection_box, out.window_box);
  // As in 3D: the marked element is a linked model's, which the plan's own
  // hover does not know.
  if (over_marked_box && out.hover_text.empty() && in.pointer)
    overlay.tooltip({(*in.pointer)[0], (*in.pointer)[1]},
                    std::string(tr("Отмеченный элемент связи")), 12.0f);
  // The overlay reaches the draw list after the picture and so lies above it; the hover text
  // follows to lie above both.
  paint_canvas_overlay(draw, overlay);
  if (!out.hover_text.empty() && in.pointer)
    paint_hover_text(draw, in.rect, out.hover_text, *in.pointer);
  // Pairs with PushClipRect above: a return added between the two would leave the canvas clip on
  // the window's draw list.
  draw.PopClipRect();
  return result;
}

}  // namespace dorvek
