#pragma once

// An editor sheet's page as a file: its plan's drawing laid out on its
// paper at its scale, its number and title in the title block and the box
// of the schedule placed on it. Apart from the application object, whose
// headers name text anchors of their own.

#include <array>
#include <optional>
#include <string>

#include "src/export/vector/vector_drawing.hpp"
#include "src/model/model.hpp"
#include "src/model/project_data/schedule_config.hpp"

namespace dorvek {

struct EditorSheetPage {
  std::string number;
  std::string title;
  std::string scale_text;  // "1 : 100"
  SheetFormat format = SheetFormat::A4;
  std::optional<std::string> schedule;  // the category whose schedule is placed
};

// The paper of a format, landscape, millimetres; an unknown value is A4, as
// the row shows it.
std::array<double, 2> sheet_paper_mm(SheetFormat format);

// The SVG or (`pdf`) PDF file; empty when cairo could not finish it.
std::string editor_sheet_file(const Model& model, const EditorSheetPage& page,
                              const VectorDrawing& drawing, bool pdf);

}  // namespace dorvek
