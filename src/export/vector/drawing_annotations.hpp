#pragma once

// Dimension figures and grid lines as both SVG writers paint them, through
// the writer's own mapping of model points onto the page (y downward, the
// same scale on both axes).

#include <functional>

#include <cairo/cairo.h>

#include "src/export/vector/vector_drawing.hpp"

namespace dorvek {

using PageMapping = std::function<DrawingPoint(const DrawingPoint&)>;

// Strokes, arc and label (1 above its point, centred): #333, 0.2 wide.
void paint_dimension(cairo_t* cr, const DimensionFigure& figure, const PageMapping& map);

// The dashed axis (#a22, 0.18, dashes 3 1 0.6 1) and at each end a white
// bubble of radius 2.5 with the label centred 0.85 below its middle. A grid
// with an end that is not finite is left out whole.
void paint_grid(cairo_t* cr, const GridLine& grid, const PageMapping& map);

}  // namespace dorvek
