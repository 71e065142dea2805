#pragma once

// The sheet set window's body, "Комплект листов в PDF": the sheets to
// choose and order, the progress while the PDF is prepared, and the
// prepared PDF with the parts its pages leave out. It keeps nothing between
// frames; what the user asks of the host comes back as flags.

#include "src/app/native_sheet/publish/sheet_package.hpp"

namespace dorvek::native_sheet {

// What the user clicked this frame; the host acts on it after the body.
struct SheetPackageRequests {
  bool prepare = false;
  bool save = false;
  bool cancel = false;
};

// Draws the body into the current window. While a job prepares the PDF the
// host wakes the window as the job goes from sheet to sheet.
SheetPackageRequests sheet_pdf_set_ui(SheetPackageWindow& window);

}  // namespace dorvek::native_sheet
