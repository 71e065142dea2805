#pragma once

// What the 3D canvas paints over its picture, as plain shapes in interface
// points: the section box and its handles, the navigation cube with its
// compass and buttons, the level markers, the selection rectangle and the
// hover tooltip. The canvas builds the list without any GUI call, so tests
// can read it; a painter for the GUI toolkit draws it in order.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

namespace dorvek {

struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

enum class TextAnchor : std::uint8_t {
  Centre,      // the text's box centred on the point
  LeftBottom,  // the text starts at the point, its bottom on it
  LeftTop,     // the text starts at the point, its top on it
  LeftCentre,  // the text starts at the point, its middle on it
  RightBottom,
  RightTop,
};

struct OverlayShape {
  enum class Kind : std::uint8_t {
    Polyline,  // `points`, closed when `closed`; dashed when `dash` > 0
    Polygon,   // convex, filled with `fill`, outlined with `stroke` when `width` > 0
    Disc,      // centre points[0], `radius`, filled with `fill`, outlined when `width` > 0
    Text,      // at points[0] by `anchor`
    Tooltip,   // a tooltip box by the pointer at points[0]
    Icon,      // the glyph `icon` (35 home, 36 fit) in a 20-point button centred on points[0]
    Segments,  // separate lines, `points` taken two by two, one colour and width
  };
  Kind kind = Kind::Polyline;
  std::vector<glm::vec2> points;
  Rgba8 stroke;
  Rgba8 fill;
  float width = 1.0f;
  float radius = 0.0f;
  float dash = 0.0f, gap = 0.0f;
  bool closed = false;
  std::string text;
  float text_size = 12.0f;
  TextAnchor anchor = TextAnchor::Centre;
  // A text turned about points[0] by this much (screen y down: positive
  // turns clockwise), after its anchor placed it.
  float rotation_radians = 0.0f;
  std::uint32_t icon = 0;
  bool hot = false;  // an icon button under the pointer
};

enum class CanvasCursor : std::uint8_t { Default, Grab, Grabbing, Crosshair };

struct CanvasOverlay {
  std::vector<OverlayShape> shapes;
  CanvasCursor cursor = CanvasCursor::Default;

  void line(glm::vec2 a, glm::vec2 b, Rgba8 colour, float width);
  void dashed_line(glm::vec2 a, glm::vec2 b, Rgba8 colour, float width, float dash, float gap);
  void polyline(std::vector<glm::vec2> points, bool closed, Rgba8 colour, float width);
  // Many separate lines in one shape: points[2k] to points[2k + 1].
  void segments(std::vector<glm::vec2> points, Rgba8 colour, float width);
  void polygon(std::vector<glm::vec2> points, Rgba8 fill, Rgba8 stroke, float width);
  void disc(glm::vec2 centre, float radius, Rgba8 fill, Rgba8 stroke = {}, float width = 0.0f);
  void text(glm::vec2 at, std::string text, float size, Rgba8 colour, TextAnchor anchor);
  // A text centred on `centre` and turned about it (a dimension's label).
  void turned_text(glm::vec2 centre, std::string text, float size, Rgba8 colour,
                   float rotation_radians);
  void tooltip(glm::vec2 at, std::string text, float size);
  void icon(glm::vec2 centre, std::uint32_t icon, std::string tooltip_text, bool hot);
};

// Width in points of a text at a size; the GUI's own measure where one is
// at hand, else an estimate from the number of characters.
using TextMeasure = std::function<float(std::string_view text, float size)>;
float estimate_text_width(std::string_view text, float size);

}  // namespace dorvek
