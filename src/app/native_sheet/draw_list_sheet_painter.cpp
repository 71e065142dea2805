/*
 * Turns sheet shapes, texts and triangle meshes into vertices on a Dear ImGui draw list that
 * belongs to the caller. Coordinates arrive as doubles and are checked for being finite before
 * they are narrowed to float, so a bad point leaves its shape out and does not reach the vertex
 * buffer. Dashes are cut here and passed on as plain segments, and turned text is first set
 * upright and then rotated in the buffer. Clip rectangles are counted as they are pushed, so pops
 * stay matched even when the painter is destroyed with some still open.
 */
#include "src/app/native_sheet/draw_list_sheet_painter.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "src/i18n/unicode_text.hpp"

namespace dorvek::sheet_paint {
namespace {

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }
// A stroke of zero width or zero alpha is treated as no stroke.
bool drawable(const Stroke& s) { return std::isfinite(s.width) && s.width > 0 && s.colour.a > 0; }
ImVec2 vec(Point p) { return ImVec2(static_cast<float>(p.x), static_cast<float>(p.y)); }
ImU32 colour_of(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

}  // namespace

DrawListSheetPainter::DrawListSheetPainter(ImDrawList& list, ImFont& font,
                                           std::shared_ptr<const SheetFonts> fonts)
    : list_(list), font_(font), fonts_(std::move(fonts)) {}

// The list outlives the painter, so clips left open here would go on cutting whatever is drawn
// into it next.
DrawListSheetPainter::~DrawListSheetPainter() {
  while (clips_ > 0) pop_clip();
}

void DrawListSheetPainter::rectangle(Point min, Point max, std::optional<Rgba> fill,
                                     std::optional<Stroke> outline) {
  if (!finite(min) || !finite(max)) return;
  // The corners may come in any order: (50, 10) and (20, 40) become a = (20, 10) and b = (50, 40).
  const ImVec2 a(static_cast<float>(std::min(min.x, max.x)),
                 static_cast<float>(std::min(min.y, max.y)));
  const ImVec2 b(static_cast<float>(std::max(min.x, max.x)),
                 static_cast<float>(std::max(min.y, max.y)));
  // The fill goes in first so that the outline lies on top of it.
  if (fill && fill->a > 0) list_.AddRectFilled(a, b, colour_of(*fill));
  if (outline && drawable(*outline))
    list_.AddRect(a, b, colour_of(outline->colour), 0, 0, static_cast<float>(outline->width));
}

void DrawListSheetPainter::segment(Point a, Point b, const Stroke& stroke) {
  if (!finite(a) || !finite(b) || !drawable(stroke)) return;
  list_.AddLine(vec(a), vec(b), colour_of(stroke.colour), static_cast<float>(stroke.width));
}

// Even entries of `pattern` are drawn and odd ones skipped, with lengths in the same units as the
// points. One point that is not finite drops the whole line, including its good legs.
void DrawListSheetPainter::dashed_line(std::span<const Point> points, const Stroke& stroke,
                                       std::span<const double> pattern) {
  if (points.size() < 2 || !drawable(stroke)) return;
  for (const Point& p : points)
    if (!finite(p)) return;
  double period = 0;
  bool sound = !pattern.empty();
  for (const double length : pattern) {
    sound = sound && std::isfinite(length) && length >= 0;
    if (sound) period += length;
  }
  // An empty or all-zero pattern, or one with a negative or non-finite entry, gives a solid line.
  // The all-zero case must not reach the loop below, where no step would ever advance.
  if (!sound || period <= 0) {
    for (std::size_t i = 1; i < points.size(); ++i) segment(points[i - 1], points[i], stroke);
    return;
  }
  // The pattern runs on across the corners, as cairo's does.
  std::size_t entry = 0;
  // `entry` and `left` live outside the leg loop to carry the pattern over. With {3, 2} and a
  // first leg of 4, the dash takes 0-3 and the gap 3-4, so `left` is 1 and the next leg opens with
  // 1 more of gap.
  double left = pattern[0];
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Point a = points[i - 1], b = points[i];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    double at = 0;
    // A leg of zero length never enters this loop, which also keeps the divisions by `length`
    // below from dividing by zero.
    while (at < length) {
      const double step = std::min(left, length - at);
      if (entry % 2 == 0 && step > 0) {
        const double t0 = at / length, t1 = (at + step) / length;
        segment({a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0},
                {a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1}, stroke);
      }
      at += step;
      left -= step;
      // A zero entry passes through here without moving `at`; since the period is positive, a
      // later entry does move it.
      if (left <= 0) {
        entry = (entry + 1) % pattern.size();
        left = pattern[entry];
      }
    }
  }
}

void DrawListSheetPainter::circle(Point centre, double radius, std::optional<Rgba> fill,
                                  std::optional<Stroke> outline) {
  if (!finite(centre) || !std::isfinite(radius) || radius <= 0) return;
  if (fill && fill->a > 0)
    list_.AddCircleFilled(vec(centre), static_cast<float>(radius), colour_of(*fill));
  // The 0 after the colour lets the toolkit pick the number of sides from the radius.
  if (outline && drawable(*outline))
    list_.AddCircle(vec(centre), static_cast<float>(radius), colour_of(outline->colour), 0,
                    static_cast<float>(outline->width));
}

void DrawListSheetPainter::text(const TextBlock& block, Point top_left, Rgba colour, double angle) {
  if (!finite(top_left) || !std::isfinite(angle) || block.size <= 0 || colour.a == 0) return;
  const float size = static_cast<float>(block.size);
  // The toolkit sets a text's top at the given point and its baseline one
  // ascent lower; each glyph is moved so that its baseline is the layout's.
  const float ascent = font_.Ascent * size / font_.FontSize;
  // Taken before any glyph is added, so the turn below moves this text's vertices and none drawn
  // earlier.
  const int first_vertex = list_.VtxBuffer.Size;
  std::string utf8;
  for (const TextLine& line : block.lines)
    for (const PlacedGlyph& glyph : line.glyphs) {
      // A space leaves no ink, and the gap it makes is already in the next glyph's `x`.
      if (glyph.character == U' ') continue;
      utf8.clear();
      append_utf8(utf8, glyph.character);
      const ImVec2 at(static_cast<float>(top_left.x + glyph.x),
                      static_cast<float>(top_left.y + line.baseline) - ascent);
      list_.AddText(&font_, size, at, colour_of(colour), utf8.data(), utf8.data() + utf8.size());
    }
  if (angle == 0) return;
  // Rotates about the text's top left corner. With y running down, a positive angle turns
  // clockwise on screen; at -pi/2 a vertex 10 to the right of the pivot lands 10 above it.
  const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
  const ImVec2 pivot = vec(top_left);
  for (int i = first_vertex; i < list_.VtxBuffer.Size; ++i) {
    ImVec2& p = list_.VtxBuffer[i].pos;
    const float dx = p.x - pivot.x, dy = p.y - pivot.y;
    p = ImVec2(pivot.x + dx * c - dy * s, pivot.y + dx * s + dy * c);
  }
}

void DrawListSheetPainter::mesh(std::span<const MeshVertex> vertices,
                                std::span<const std::uint32_t> indices) {
  // The atlas' white pixel leaves the vertex colours unchanged by the texture.
  const ImVec2 uv = list_._Data->TexUvWhitePixel;
  // One or two indices left over after the last full triangle are ignored.
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    const std::uint32_t i[3] = {indices[t], indices[t + 1], indices[t + 2]};
    // A bad index or point drops its own triangle and the rest are still drawn. This must come
    // before `PrimReserve`, since reserved room has to be filled.
    if (i[0] >= vertices.size() || i[1] >= vertices.size() || i[2] >= vertices.size()) continue;
    if (!finite(vertices[i[0]].at) || !finite(vertices[i[1]].at) || !finite(vertices[i[2]].at))
      continue;
    list_.PrimReserve(3, 3);
    // Read after `PrimReserve`, which may restart the numbering when indices are 16 bits wide, and
    // before the writes below, which advance it.
    const auto base = static_cast<ImDrawIdx>(list_._VtxCurrentIdx);
    for (const std::uint32_t k : i)
      list_.PrimWriteVtx(vec(vertices[k].at), uv, colour_of(vertices[k].colour));
    list_.PrimWriteIdx(base);
    list_.PrimWriteIdx(static_cast<ImDrawIdx>(base + 1));
    list_.PrimWriteIdx(static_cast<ImDrawIdx>(base + 2));
  }
}

void DrawListSheetPainter::push_clip(Point min, Point max) {
  ++clips_;
  if (!finite(min) || !finite(max)) {
    // An empty rectangle is still pushed, so that the caller's matching `pop_clip` does not remove
    // an outer clip.
    list_.PushClipRect(ImVec2(0, 0), ImVec2(0, 0), true);
    return;
  }
  list_.PushClipRect(ImVec2(static_cast<float>(std::min(min.x, max.x)),
                            static_cast<float>(std::min(min.y, max.y))),
                     ImVec2(static_cast<float>(std::max(min.x, max.x)),
                            static_cast<float>(std::max(min.y, max.y))),
                     true);
}

void DrawListSheetPainter::pop_clip() {
  // An extra pop is ignored, which protects clips that others pushed on the list.
  if (clips_ == 0) return;
  --clips_;
  list_.PopClipRect();
}

}  // namespace dorvek::sheet_paint
