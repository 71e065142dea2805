#pragma once

// 3D lettering: glyph outlines drawn into closed contours and extruded into
// letters lying flat on a level. The contour pen receives a glyph outline
// as move, line, quadratic and cubic segments (curves flattened to 8 and 12
// points) and keeps each contour once, without repeated points.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/model/edits/mesh_faces_mm.hpp"
#include "src/model/glyph_contours.hpp"

namespace dorvek {

// The font model text is lettered in: Inter Light (Latin, Cyrillic, Greek),
// from the system's fonts-inter package.
inline constexpr const char* kModelTextFontPath = "/usr/share/fonts/opentype/inter/Inter-Light.otf";

struct OutlinePen {
  std::vector<GlyphContour> contours;

  void move_to(float x, float y);
  void line_to(float x, float y);
  void quad_to(float cx, float cy, float x, float y);
  void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
  // Ends the current contour: repeated points go, and a last point equal to
  // the first.
  void close();

 private:
  std::array<float, 2> at_{};
  bool open_ = false;
};

// One glyph's contours (millimetres from `origin_mm`, y along plan y)
// extruded from the origin's height up by `depth_mm`: a side on every edge
// facing out of the letter, and a cap at both ends over every outer contour
// with its holes (nesting decides which is which; a contour inside a hole
// is an outer one again). The translated refusal when a cap cannot be
// triangulated; contours of fewer than 3 points are left out.
std::optional<std::string> extrude_glyph_contours(MeshBuilder& mesh,
                                                  std::span<const GlyphContour> contours,
                                                  const PointMm& origin_mm, double depth_mm);

}  // namespace dorvek
