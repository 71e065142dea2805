/*
 * Turns drawing requests into OverlayShape records. Each method fills the fields its kind needs
 * and appends one shape to `shapes`, so the order of calls is the order of the list. Fields a
 * method leaves alone keep the struct's defaults, and nothing here checks or clips the
 * coordinates. The width estimate at the end stands apart from the list.
 */
#include "src/view3d/canvas_overlay.hpp"

#include <utility>

namespace dorvek {

void CanvasOverlay::line(glm::vec2 a, glm::vec2 b, Rgba8 colour, float width) {
  polyline({a, b}, false, colour, width);
}

void CanvasOverlay::dashed_line(glm::vec2 a, glm::vec2 b, Rgba8 colour, float width, float dash,
                                float gap) {
  // Filled in directly because polyline() takes no dash lengths; a `dash` of 0 leaves a solid
  // line.
  OverlayShape s;
  s.kind = OverlayShape::Kind::Polyline;
  s.points = {a, b};
  s.stroke = colour;
  s.width = width;
  s.dash = dash;
  s.gap = gap;
  shapes.push_back(std::move(s));
}

void CanvasOverlay::polyline(std::vector<glm::vec2> points, bool closed, Rgba8 colour,
                             float width) {
  OverlayShape s;
  s.kind = OverlayShape::Kind::Polyline;
  s.points = std::move(points);
  s.closed = closed;
  s.stroke = colour;
  s.width = width;
  shapes.push_back(std::move(s));
}

void CanvasOverlay::segments(std::vector<glm::vec2> points, Rgba8 colour, float width) {
  OverlayShape s;
  s.kind = OverlayShape::Kind::Segments;
  // Pairing goes by position alone: four points make two lines, 0 to 1 and 2 to 3.
  s.points = std::move(points);
  s.stroke = colour;
  s.width = width;
  shapes.push_back(std::move(s));
}

void CanvasOverlay::polygon(std::vector<glm::vec2> points, Rgba8 fill, Rgba8 stroke, float width) {
  OverlayShape s;
  s.kind = OverlayShape::Kind::Polygon;
  s.points = std::move(points);
  s.fill = fill;
  s.stroke = stroke;
  s.width = width;
  shapes.push_back(std::move(s));
}

void CanvasOverlay::disc(glm::vec2 centre, float radius, Rgba8 fill, Rgba8 stroke, float width) {
  OverlayShape s;
  s.kind = OverlayShape::Kind::Disc;
  s.points = {centre};
  s.radius = radius;
  s.fill = fill;
  s.stroke = stroke;
  // Always written, because the struct's own default of 1 would outline a disc whose caller left
  // `width` at 0.
  s.width = width;
  shapes.push_back(std::move(s));
}

void CanvasOverlay::text(glm::vec2 at, std::string text, float size, Rgba8 colour,
                         TextAnchor anchor) {
  OverlayShape s;
  s.kind = OverlayShape::Kind::Text;
  s.points = {at};
  s.text = std::move(text);
  s.text_size = size;
  // A text's colour travels in `fill`; `stroke` keeps its default.
  s.fill = colour;
  s.anchor = anchor;
  shapes.push_back(std::move(s));
}

void CanvasOverlay::turned_text(glm::vec2 centre, std::string text, float size, Rgba8 colour,
                                float rotation_radians) {
  this->text(centre, std::move(text), size, colour, TextAnchor::Centre);
  // text() has just appended the shape, so back() is that one; nothing may be pushed between the
  // two calls.
  shapes.back().rotation_radians = rotation_radians;
}

void CanvasOverlay::tooltip(glm::vec2 at, std::string text, float size) {
  OverlayShape s;
  s.kind = OverlayShape::Kind::Tooltip;
  s.points = {at};
  s.text = std::move(text);
  s.text_size = size;
  shapes.push_back(std::move(s));
}

void CanvasOverlay::icon(glm::vec2 centre, std::uint32_t code, std::string tooltip_text, bool hot) {
  OverlayShape s;
  s.kind = OverlayShape::Kind::Icon;
  s.points = {centre};
  s.icon = code;
  // The hover text shares the `text` field with labels, while the glyph has its own field.
  s.text = std::move(tooltip_text);
  s.hot = hot;
  shapes.push_back(std::move(s));
}

float estimate_text_width(std::string_view text, float size) {
  std::size_t characters = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;  // UTF-8 lead bytes
  // An average of 0.55 of the size per code point: ten characters at size 12 give 66 points, and
  // an empty text gives 0.
  return 0.55f * size * static_cast<float>(characters);
}

}  // namespace dorvek
