/*
 * Computes the sheet layout first, because it gives the page size, then has paint_pdf run the
 * sheet painting on a cairo context.
 */
#include "src/export/vector/sheet_pdf_writer.hpp"

namespace dorvek {

std::string write_sheet_pdf(const Model& model, std::string_view title, std::string_view scale_text,
                            const VectorDrawing& drawing, const DrawingSheetOptions& options) {
  const SheetLayout layout = sheet_layout(drawing, scale_text, options);
  const SheetTitle texts{model.name, model.elements.size(), std::string(title),
                         std::string(scale_text)};
  // The lambda captures by reference, so it must not outlive this call.
  return paint_pdf(layout.width, layout.height,
                   [&](cairo_t* cr) { paint_drawing_sheet(cr, texts, drawing, options); });
}

}  // namespace dorvek
