#pragma once

// A view's drawing on a drawing sheet as a one-page PDF: the layout and
// painting of the sheet SVG (drawing_sheet.hpp), the page the paper's size
// in points. Texts are glyph outlines, as in the SVG.

#include <string>
#include <string_view>

#include "src/export/vector/drawing_sheet.hpp"
#include "src/model/model.hpp"

namespace dorvek {

// Empty when cairo fails to finish the file.
std::string write_sheet_pdf(const Model& model, std::string_view title, std::string_view scale_text,
                            const VectorDrawing& drawing, const DrawingSheetOptions& options);

}  // namespace dorvek
