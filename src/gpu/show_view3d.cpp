/*
 * Runs one Dear ImGui frame of the 3D canvas. An invisible button claims the area, the frame's
 * input becomes a list of canvas events, the canvas's pointer turns that list into frame input,
 * and the canvas answers with a pick, a repaint delay and overlay shapes. The picture goes into
 * the window's draw list before the shapes, so the shapes lie on top of it. The helpers work in
 * the draw list's own screen points and keep nothing between frames.
 */
#include "src/gpu/show_view3d.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <glm/geometric.hpp>
#include <imgui.h>

namespace dorvek {

namespace {

// A mouse wheel notch scrolls this many points, as desktop toolkits count it.
constexpr float kPointsPerWheelNotch = 50.0f;

ImU32 colour(Rgba8 c) { return IM_COL32(c.r, c.g, c.b, c.a); }
ImVec2 im(glm::vec2 p) { return {p.x, p.y}; }

// Only the part inside the draw list's clip rectangle is laid out, at the
// line's own dash phase: a line running far off the canvas (a grid line at
// a high zoom) costs no more dashes than the canvas can show.
void dashed(ImDrawList& draw, glm::vec2 a, glm::vec2 b, ImU32 col, float width, float dash,
            float gap) {
  const glm::vec2 ab = b - a;
  const float len = glm::length(ab);
  // The negated comparisons also turn NaN away. A zero length would be divided by just below, and
  // a dash above zero keeps the period above zero, so the loop at the end moves on.
  if (!(len > 0.0f) || !std::isfinite(len) || !(dash > 0.0f)) return;
  const glm::vec2 dir = ab / len;
  const float period = dash + std::max(gap, 0.0f);
  const ImVec2 lo = draw.GetClipRectMin(), hi = draw.GetClipRectMax();
  // The clip range is widened by the line's width, so a line whose middle lies just outside still
  // shows its edge.
  const float margin = width + 1.0f;
  // t0 and t1 are distances from `a` along the line, in points. Each axis narrows them to the
  // stretch inside the widened rectangle.
  double t0 = 0.0, t1 = len;
  for (int k = 0; k < 2; ++k) {
    const double mn = (k ? lo.y : lo.x) - margin, mx = (k ? hi.y : hi.x) + margin;
    const double p = a[k], d = ab[k];
    // A line parallel to this axis's borders never crosses them: it lies wholly between them or
    // wholly outside, and the division below would be by zero.
    if (d == 0) {
      if (p < mn || p > mx) return;
      continue;
    }
    // With a.x = -100, b.x = 300, width 1 and a clip from 0 to 200, the borders are -2 and 202, so
    // e0 = 98 and e1 = 302 of the 400 points.
    double e0 = (mn - p) / d * len, e1 = (mx - p) / d * len;
    // A line running towards smaller coordinates meets the far border first.
    if (e0 > e1) std::swap(e0, e1);
    t0 = std::max(t0, e0), t1 = std::min(t1, e1);
  }
  if (!(t0 <= t1)) return;
  // Starting at a whole number of periods keeps the dashes where they would be had the line been
  // drawn from `a`: for t0 = 98 and a period of 8 the first dash starts at 96. The last dash is
  // cut at the line's end.
  for (double t = std::floor(t0 / period) * period; t < t1; t += period)
    draw.AddLine(im(a + dir * float(t)), im(a + dir * float(std::min<double>(t + dash, len))), col,
                 width);
}

void text_at(ImDrawList& draw, const OverlayShape& s) {
  ImFont* font = ImGui::GetFont();
  const ImVec2 size = font->CalcTextSizeA(s.text_size, 1e9f, 0.0f, s.text.c_str());
  // `p` starts as the anchor point and becomes the text's upper left corner, which is what ImGui
  // draws from. A 40 by 12 label anchored LeftBottom at (100, 50) starts at (100, 38).
  ImVec2 p = im(s.points[0]);
  switch (s.anchor) {
    case TextAnchor::Centre: p = {p.x - size.x / 2, p.y - size.y / 2}; break;
    case TextAnchor::LeftBottom: p.y -= size.y; break;
    case TextAnchor::LeftTop: break;
    case TextAnchor::LeftCentre: p.y -= size.y / 2; break;
    case TextAnchor::RightBottom: p = {p.x - size.x, p.y - size.y}; break;
    case TextAnchor::RightTop: p.x -= size.x; break;
  }
  // Upright text is snapped to whole points so that its glyphs stay sharp; turned text keeps its
  // exact place.
  if (s.rotation_radians == 0.0f) {
    draw.AddText(font, s.text_size, {std::round(p.x), std::round(p.y)}, colour(s.fill),
                 s.text.c_str());
    return;
  }
  // The glyphs' vertices are turned about the anchor point once laid out:
  // the font atlas holds only upright glyphs. They are laid out without the
  // draw list's culling, which judges a glyph by its upright place: a label
  // turned upright by the canvas's edge would lose the glyphs that reach
  // past it before turning. The scissor still clips what is drawn.
  const int first = draw.VtxBuffer.Size;
  const float unlimited = 1e9f;
  font->RenderText(&draw, s.text_size, p, colour(s.fill),
                   {-unlimited, -unlimited, unlimited, unlimited}, s.text.c_str(), nullptr);
  // With y pointing down, a positive angle turns clockwise on the screen: after a quarter turn a
  // vertex 10 right of the pivot lies 10 below it.
  const float c = std::cos(s.rotation_radians), sn = std::sin(s.rotation_radians);
  const ImVec2 pivot = im(s.points[0]);
  // Only vertices added since `first` belong to this label; what the draw list held before must
  // not turn with it.
  for (int i = first; i < draw.VtxBuffer.Size; ++i) {
    ImVec2& v = draw.VtxBuffer[i].pos;
    const float x = v.x - pivot.x, y = v.y - pivot.y;
    v = {pivot.x + c * x - sn * y, pivot.y + sn * x + c * y};
  }
}

// The two view buttons' glyphs: a house (35) and four frame corners (36).
void icon_button(ImDrawList& draw, const OverlayShape& s) {
  const ImVec2 c = im(s.points[0]);
  const ImU32 face = s.hot ? IM_COL32(210, 230, 245, 255) : IM_COL32(248, 248, 248, 235);
  draw.AddCircleFilled(c, 10.0f, face, 24);
  draw.AddCircle(c, 10.0f, IM_COL32(140, 140, 140, 255), 24, 1.0f);
  const ImU32 ink = IM_COL32(60, 60, 60, 255);
  // Any icon number other than 35 gets the frame corners.
  if (s.icon == 35) {
    draw.AddTriangle({c.x - 6, c.y - 0.5f}, {c.x, c.y - 6}, {c.x + 6, c.y - 0.5f}, ink, 1.3f);
    draw.AddRect({c.x - 4, c.y - 0.5f}, {c.x + 4, c.y + 5.5f}, ink, 0.0f, 0, 1.3f);
  } else {
    const float a = 5.5f, b = 2.5f;
    // The signs pick the corner, and both arms run back towards the centre: for -1, -1 the corner
    // is at -5.5, -5.5 and its arms end at -3.
    for (const float sx : {-1.0f, 1.0f})
      for (const float sy : {-1.0f, 1.0f}) {
        const ImVec2 corner{c.x + sx * a, c.y + sy * a};
        draw.AddLine(corner, {corner.x - sx * b, corner.y}, ink, 1.3f);
        draw.AddLine(corner, {corner.x, corner.y - sy * b}, ink, 1.3f);
      }
  }
  // The text goes through "%s" so that a percent sign in it is shown and not read as a format.
  if (s.hot && !s.text.empty()) ImGui::SetTooltip("%s", s.text.c_str());
}

// The order matters: presses, then the move, then releases, so a click that starts and ends within
// one frame still arrives as press, move, release. A press carries the place where the button went
// down, which may differ from the pointer's place now.
std::vector<CanvasEvent> events_of_frame(const ImGuiIO& io, bool hovered) {
  std::vector<CanvasEvent> events;
  const KeyModifiers mods{io.KeyShift, io.KeyAlt, io.KeyCtrl};
  const bool pointer_known = ImGui::IsMousePosValid(&io.MousePos);
  const glm::vec2 pos(io.MousePos.x, io.MousePos.y);
  // The order follows ImGui's button numbers: 0 left, 1 right, 2 middle.
  const MouseButton buttons[3] = {MouseButton::Primary, MouseButton::Secondary,
                                  MouseButton::Middle};
  for (int b = 0; b < 3; ++b)
    if (io.MouseClicked[b])
      events.push_back({CanvasEvent::Kind::Press,
                        {io.MouseClickedPos[b].x, io.MouseClickedPos[b].y},
                        buttons[b],
                        0,
                        mods,
                        io.MouseClickedCount[b]});
  if (pointer_known)
    events.push_back({CanvasEvent::Kind::Move, pos, MouseButton::Primary, 0, mods});
  else
    events.push_back({CanvasEvent::Kind::Leave, {}, MouseButton::Primary, 0, mods});
  // A release is sent even when the pointer's place is unknown, then at (0, 0), so that a press is
  // not left without its end.
  for (int b = 0; b < 3; ++b)
    if (io.MouseReleased[b])
      events.push_back(
          {CanvasEvent::Kind::Release, pointer_known ? pos : glm::vec2(0.0f), buttons[b], 0, mods});
  if (io.MouseWheel != 0.0f)
    events.push_back({CanvasEvent::Kind::Wheel, pos, MouseButton::Primary,
                      io.MouseWheel * kPointsPerWheelNotch, mods});
  // Tab counts only over the canvas and while no text field takes the typing; `false` turns key
  // repeat off, so holding the key gives one event.
  if (hovered && !io.WantTextInput && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab), false))
    events.push_back({CanvasEvent::Kind::Tab, pos, MouseButton::Primary, 0, mods});
  return events;
}

}  // namespace

void paint_canvas_overlay(ImDrawList& draw, const CanvasOverlay& overlay) {
  for (const OverlayShape& s : overlay.shapes) {
    // The cases below read the first point unchecked. A tooltip also needs a point to appear,
    // though ImGui places it by the mouse.
    if (s.points.empty()) continue;
    switch (s.kind) {
      case OverlayShape::Kind::Polyline: {
        const ImU32 col = colour(s.stroke);
        if (s.dash > 0.0f) {
          // Each segment is dashed on its own, so the pattern starts anew at every vertex.
          for (std::size_t i = 0; i + 1 < s.points.size(); ++i)
            dashed(draw, s.points[i], s.points[i + 1], col, s.width, s.dash, s.gap);
          // With two points the closing line would only retrace the first one.
          if (s.closed && s.points.size() > 2)
            dashed(draw, s.points.back(), s.points.front(), col, s.width, s.dash, s.gap);
          break;
        }
        std::vector<ImVec2> pts;
        for (const glm::vec2& p : s.points) pts.push_back(im(p));
        draw.AddPolyline(pts.data(), static_cast<int>(pts.size()), col,
                         s.closed ? ImDrawFlags_Closed : ImDrawFlags_None, s.width);
        break;
      }
      case OverlayShape::Kind::Polygon: {
        std::vector<ImVec2> pts;
        for (const glm::vec2& p : s.points) pts.push_back(im(p));
        // ImGui fills the outline as a fan of triangles, so the points must form a convex shape.
        draw.AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), colour(s.fill));
        if (s.width > 0.0f)
          draw.AddPolyline(pts.data(), static_cast<int>(pts.size()), colour(s.stroke),
                           ImDrawFlags_Closed, s.width);
        break;
      }
      case OverlayShape::Kind::Disc:
        draw.AddCircleFilled(im(s.points[0]), s.radius, colour(s.fill), 24);
        if (s.width > 0.0f)
          draw.AddCircle(im(s.points[0]), s.radius, colour(s.stroke), 24, s.width);
        break;
      case OverlayShape::Kind::Text: text_at(draw, s); break;
      case OverlayShape::Kind::Tooltip:
        ImGui::BeginTooltip();
        ImGui::TextUnformatted(s.text.c_str());
        ImGui::EndTooltip();
        break;
      case OverlayShape::Kind::Icon: icon_button(draw, s); break;
      case OverlayShape::Kind::Segments: {
        const ImU32 col = colour(s.stroke);
        // Points are taken in pairs, 0-1, 2-3 and so on; an odd last point is left out.
        for (std::size_t i = 0; i + 1 < s.points.size(); i += 2)
          draw.AddLine(im(s.points[i]), im(s.points[i + 1]), col, s.width);
        break;
      }
    }
  }
}

ShowView3dResult show_view3d(Canvas3d& canvas, View3dState& state, View3d& view,
                             const SceneModel& model, const PlanEdgeCache& plan_edges,
                             const std::set<std::int64_t>& selection, const HiddenSet& hidden) {
  // Read before the button is placed, since the button moves ImGui's cursor.
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImVec2 size = ImGui::GetContentRegionAvail();
  // ImGui asserts on an invisible button of zero size, which a squeezed window would otherwise ask
  // for.
  size.x = std::max(size.x, 1.0f);
  size.y = std::max(size.y, 1.0f);
  // An item over the whole canvas keeps the window from being dragged and
  // tells whether something else lies on top of it.
  ImGui::InvisibleButton("dorvek 3d canvas", size,
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                             ImGuiButtonFlags_MouseButtonMiddle);
  // An active item counts as hovered, so a drag goes on when the pointer leaves the canvas with
  // the button held.
  const bool hovered =
      ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) || ImGui::IsItemActive();
  const ScreenRect rect{{origin.x, origin.y}, {origin.x + size.x, origin.y + size.y}};
  const ImGuiIO& io = ImGui::GetIO();
  const CanvasFrameInput input =
      canvas.pointer().frame(rect, ImGui::GetTime(), events_of_frame(io, hovered), !hovered);

  CanvasFrameOptions options;
  options.pixels_per_point = io.DisplayFramebufferScale.x > 0 ? io.DisplayFramebufferScale.x : 1;
  // The view need not end in a null character, so both ends are passed. It measures with the same
  // current font that `text_at` paints with.
  options.measure = [](std::string_view text, float text_size) {
    return ImGui::GetFont()
        ->CalcTextSizeA(text_size, 1e9f, 0.0f, text.data(), text.data() + text.size())
        .x;
  };
  const CanvasFrame frame =
      canvas.frame(state, view, model, plan_edges, selection, hidden, rect, input, options);

  ImDrawList& draw = *ImGui::GetWindowDrawList();
  // Without a picture the handle is zero; the overlay is still painted.
  if (const std::uint64_t texture = canvas.picture_handle())
    // The picture's rows run bottom-up.
    draw.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)), im(rect.min),
                  im(rect.max), {0, 1}, {1, 0});
  paint_canvas_overlay(draw, frame.overlay);
  if (hovered) {
    // ImGui has no grab or crosshair cursor, so its nearest shapes stand in. Off the canvas the
    // cursor is left to whatever lies there.
    switch (frame.overlay.cursor) {
      case CanvasCursor::Grab:
      case CanvasCursor::Grabbing: ImGui::SetMouseCursor(ImGuiMouseCursor_Hand); break;
      case CanvasCursor::Crosshair: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll); break;
      case CanvasCursor::Default: break;
    }
  }
  return {frame.pick, frame.repaint_after};
}

}  // namespace dorvek
