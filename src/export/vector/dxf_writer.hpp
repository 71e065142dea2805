#pragma once

// A vector drawing as a DXF R2007 ("AC1021") text in millimetres: a HEADER
// with $ACADVER, $INSUNITS 4, $MEASUREMENT 1 and $HANDSEED, then ENTITIES,
// and no tables, so layers exist by name on the entities alone:
//   PROJECTION / CUT  LINE per segment (by its cut flag)
//   DETAIL            LINE per detail line
//   DIMENSION         LINE per stroke, ARC for the arc, TEXT for the label
//   TEXT              TEXT per non-empty line of a note, 216 mm apart
//   GRID              LINE per axis, CIRCLE (r 250) and centred TEXT per end
// Handles count from 100 (hex) in writing order. Coordinates have three
// decimals, angles six (degrees), text heights one; lines end with a line
// feed. A text's control characters (line feeds, carriage returns, tabs and
// the others) become spaces, so every TEXT stays one line of the file. An
// item with a NaN or infinite coordinate is left out (count_non_finite_items
// tells how many), so no reader meets a number it cannot parse.

#include <span>
#include <string>

#include "src/export/vector/vector_drawing.hpp"

namespace dorvek {

std::string write_dxf(const VectorDrawing& drawing);

// A drawing of these segments alone.
std::string export_lines_dxf(std::span<const VectorSegment> segments);

}  // namespace dorvek
