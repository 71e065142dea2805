#pragma once

// "Экспорт SVG…" and "Экспорт PDF…" of an editor sheet's settings row: the
// floor plan of the sheet's level laid out on its paper at its scale
// (editor_sheet_page.hpp), written where the save dialog says as an export
// job. The plan is drawn as its tab draws it, on the interface thread that
// owns the views.

#include <cstddef>

#include "src/export/formats/export_format.hpp"

namespace dorvek {

struct App;

// SVG or PDF of the editor sheet at `index` of the window's list; any other
// format or a sheet past the list does nothing, and a level past the
// model's, a missing save dialog or a running export say why on the status
// line and write nothing.
void start_editor_sheet_export(App& app, std::size_t index, ExportFormat format);

}  // namespace dorvek
