#pragma once

// Which export formats draw the active view rather than write the whole
// model: their callers make the drawing from the view just before writing.

#include "src/export/formats/export_format.hpp"

namespace dorvek {

// DXF, SVG and PDF.
bool export_format_draws_view(ExportFormat format);

}  // namespace dorvek
