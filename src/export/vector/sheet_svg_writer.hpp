#pragma once

// A view's drawing on a drawing sheet as SVG (the layout of
// drawing_sheet.hpp), user units paper millimetres, through cairo's SVG
// surface; texts are glyph outlines. The model gives its name and element
// count to the title block.

#include <string>
#include <string_view>

#include "src/export/vector/drawing_sheet.hpp"
#include "src/model/model.hpp"

namespace dorvek {

std::string write_sheet_svg(const Model& model, std::string_view title, std::string_view scale_text,
                            const VectorDrawing& drawing, const DrawingSheetOptions& options);

}  // namespace dorvek
